#include "core/p50/korvel50modelusers.h"

#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "driver/driverhelpers.h"

namespace {
// The device's answer to a read past its last user.
const int noMoreUsers = 26;
// Shown in place of any password, whatever its length.
const char passwordMask[] = "********";
} // namespace

Korvel50ModelUsers::Korvel50ModelUsers(QObject *parent) : AbstractTableModel(parent) {}

QMap<qint64, QString> Korvel50ModelUsers::roles() const
{
    return {{0, tr("Не установлена")},
            {1, tr("Кассир")},
            {2, tr("Администратор")},
            {3, tr("Системный администратор")}};
}

bool Korvel50ModelUsers::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < rowCount() &&
           index.column() < columnCount();
}

int Korvel50ModelUsers::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.count();
}

int Korvel50ModelUsers::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

bool Korvel50ModelUsers::cellChanged(int row, int column) const
{
    const User50Row *known = rows.snapshotRow(row);
    if (!known)
        return true;
    const User50Row &current = rows.at(row);
    switch (column) {
    case Name:
        return current.name != known->name;
    case Inn:
        return current.inn != known->inn;
    case Password:
        return current.password != known->password;
    default:
        return current.role != known->role;
    }
}

QVariant Korvel50ModelUsers::data(const QModelIndex &index, int role) const
{
    if (!isCell(index))
        return QVariant();
    const User50Row &row = rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return row.name;
        case Inn:
            return row.inn;
        case Password:
            return row.password.isEmpty() ? QString() : QString::fromLatin1(passwordMask);
        default:
            return roles().value(row.role, tr("Неизвестно"));
        }
    case Qt::EditRole:
        switch (index.column()) {
        case Name:
            return row.name;
        case Inn:
            return row.inn;
        case Password:
            return row.password;
        default:
            return row.role;
        }
    case CellStateRole:
        return stateValue(cellChanged(index.row(), index.column()) ? Changed : Normal);
    default:
        return QVariant();
    }
}

bool Korvel50ModelUsers::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !isCell(index))
        return false;
    User50Row &row = rows.edit(index.row());
    switch (index.column()) {
    case Name:
        row.name = value.toString();
        break;
    case Inn:
        row.inn = value.toString();
        break;
    case Password:
        row.password = value.toString();
        break;
    default: {
        bool ok = false;
        const qint64 code = value.toLongLong(&ok);
        if (!ok)
            return false;
        row.role = code;
        break;
    }
    }
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags Korvel50ModelUsers::flags(const QModelIndex &index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    return AbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant Korvel50ModelUsers::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    switch (section) {
    case Name:
        return tr("Имя");
    case Inn:
        return tr("ИНН");
    case Password:
        return tr("Пароль");
    case Role:
        return tr("Роль");
    default:
        return QVariant();
    }
}

void Korvel50ModelUsers::clearTable()
{
    rows.clear();
}

QString Korvel50ModelUsers::tableName() const
{
    return tr("Пользователи");
}

int Korvel50ModelUsers::readStepCount()
{
    return maxUsers;
}

void Korvel50ModelUsers::readFromDevice()
{
    clearTable();
    Kdrv &drv = driverInstance();
    QVector<User50Row> pending;
    for (int n = 1; n <= maxUsers && !takeReadCancel(); ++n) {
        QVariantList answers;
        // Only the request's own answer marks the end of the users.
        if (!TableRequest::runUnless(drv, noMoreUsers, TableRequest::Tables, TableRequest::ReadUser, {n},
                                     {TableRequest::Skip, QMetaType::QString, QMetaType::QString,
                                      QMetaType::QString, QMetaType::Int},
                                     answers))
            break;
        User50Row row;
        row.name = answers.at(1).toString().trimmed();
        row.inn = answers.at(2).toString().trimmed();
        row.password = answers.at(3).toString();
        // The device sends the role as an unsigned 32-bit value.
        row.role = static_cast<quint32>(answers.at(4).toInt());
        pending.append(row);
        emit step();
    }
    rows.appendRead(std::move(pending));
}

bool Korvel50ModelUsers::writeToDevice()
{
    Kdrv &drv = driverInstance();
    const QVector<User50Row> &current = rows.rows();
    TableRows<User50Row>::Accepted accepted(rows);
    for (int i : rows.changedRows()) {
        const User50Row &row = current.at(i);
        // A stop ends the write here; this row and the rest stay changed.
        if (writeStopRequested())
            return false;
        try {
            TableRequest::run(drv, TableRequest::Tables, TableRequest::WriteUser,
                              {i + 1, row.name, row.inn, row.password, row.role});
        } catch (const DriverException &e) {
            // The operation reports it, once; rows not written stay changed.
            throw DriverException(e.code(), e.description() + tr(". Строка № ") + QString::number(i + 1));
        }
        accepted.row(i);
        emit step();
    }
    return true;
}

int Korvel50ModelUsers::writeStepCount()
{
    return rows.changedCount();
}

void Korvel50ModelUsers::acceptChanges()
{
    rows.acceptChanges();
}

void Korvel50ModelUsers::forgetSnapshot()
{
    rows.forgetSnapshot();
}

ViewDescription Korvel50ModelUsers::viewDescription() const
{
    ViewDescription view;
    view.editors.resize(columnCount());
    view.editors[Name] = CellEditor::text(64, QStringLiteral(".{1,64}"));
    view.editors[Inn] = CellEditor::text(12);
    view.editors[Password] = CellEditor::text(8, QStringLiteral(".{1,8}"), true);
    view.editors[Role] = CellEditor::list(roles());
    view.sizing = ViewDescription::ToContents;
    view.widths.resize(columnCount());
    view.widths[Name] = 200;
    view.widths[Inn] = 200;
    view.widths[Role] = 200;
    return view;
}
