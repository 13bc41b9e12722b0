/*
 * Keeps the device's users as editable grid rows and moves them to and from the device, one
 * request per user. The rows live in a TableRows store, whose snapshot decides what counts as
 * changed, while the GridColumn list built in the constructor says how each cell is shown, edited
 * and compared. A read replaces the rows; a write sends only the changed ones and marks each as
 * accepted once its command was carried out.
 */
#include "core/p50/korvel50modelusers.h"

#include "core/p50/commanddone.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "driver/driverhelpers.h"

namespace {
// The device's answer to a read past its last user.
const int noMoreUsers = 26;

using Column = GridColumn<User50Row>;

// Shown in place of any password, whatever its length.
QVariant maskedPassword(const User50Row &row)
{
    // An empty password shows as an empty cell, so a user without one can be told from a user who
    // has one.
    return row.password.isEmpty() ? QString() : QStringLiteral("********");
}

QVariant password(const User50Row &row)
{
    return row.password;
}

// Takes the text as it comes and refuses nothing; the range of 1 to 8 characters is given to the
// column's CellEditor instead.
bool takePassword(User50Row &row, const QVariant &value)
{
    row.password = value.toString();
    return true;
}

bool samePassword(const User50Row &a, const User50Row &b)
{
    return a.password == b.password;
}

// The columns in Korvel50ModelUsers::Column order.
QVector<Column> userColumns(const QMap<qint64, QString> &roles)
{
    Column name = Column::textColumn(QT_TRANSLATE_NOOP("Korvel50ModelUsers", "Имя"), &User50Row::name,
                                     CellEditor::text(64, QStringLiteral(".{1,64}")));
    name.width = 200;
    Column inn = Column::textColumn(QT_TRANSLATE_NOOP("Korvel50ModelUsers", "ИНН"), &User50Row::inn,
                                    CellEditor::text(12));
    inn.width = 200;
    const Column secret = Column::customColumn(QT_TRANSLATE_NOOP("Korvel50ModelUsers", "Пароль"),
                                               {maskedPassword, password, takePassword}, samePassword,
                                               CellEditor::text(8, QStringLiteral(".{1,8}"), true));
    Column role =
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel50ModelUsers", "Роль"), &User50Row::role, roles);
    role.width = 200;
    // Cells find their column here by the view's column number, so this order and the Column enum
    // must change together.
    return {name, inn, secret, role};
}
} // namespace

// The column list is built from `roles`, which works because `roles` is declared before
// `gridColumns` in the class and members are initialised in declaration order.
Korvel50ModelUsers::Korvel50ModelUsers(QObject *parent)
    : AbstractTableModel(parent), roles({{0, tr("Не установлена")},
                                         {1, tr("Кассир")},
                                         {2, tr("Администратор")},
                                         {3, tr("Системный администратор")}}),
      unknownText(tr("Неизвестно")), gridColumns(userColumns(roles))
{
}

// Guards the cell methods: an invalid index, one of another model (such as a proxy) or one past
// the present rows or columns is turned away before `rows` or `gridColumns` is indexed.
bool Korvel50ModelUsers::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < rowCount() &&
           index.column() < columnCount();
}

int Korvel50ModelUsers::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell was asked for its children; a flat table has none.
    return parent.isValid() ? 0 : rows.count();
}

int Korvel50ModelUsers::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool Korvel50ModelUsers::cellChanged(int row, int column) const
{
    const User50Row *known = rows.snapshotRow(row);
    // With no snapshot row to compare with, every cell of the row counts as changed.
    if (!known)
        return true;
    return !gridColumns.at(column).sameIn(rows.at(row), *known);
}

QVariant Korvel50ModelUsers::data(const QModelIndex &index, int role) const
{
    if (!isCell(index))
        return QVariant();
    if (role == CellStateRole)
        return stateValue(cellChanged(index.row(), index.column()) ? Changed : Normal);
    return gridColumns.at(index.column()).data(rows.at(index.row()), role, unknownText);
}

bool Korvel50ModelUsers::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isCell(index))
        return false;
    QString refusal;
    // The row is passed counted from 1, as the user sees it: index row 0 goes in as 1.
    if (!gridColumns.at(index.column()).set(rows.edit(index.row()), value, role, index.row() + 1, refusal))
        return false;
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags Korvel50ModelUsers::flags(const QModelIndex &index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    return AbstractTableModel::flags(index) | gridColumns.at(index.column()).editFlag();
}

QVariant Korvel50ModelUsers::headerData(int section, Qt::Orientation orientation, int role) const
{
    return GridColumn<User50Row>::header(gridColumns, this, section, orientation, role);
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
    // An upper bound: a read emits one step per user found, so a device with 3 users gives 3 steps
    // out of 30.
    return maxUsers;
}

void Korvel50ModelUsers::readFromDevice()
{
    // The old rows go first, and the new ones are added only after the loop. A driver failure in
    // between therefore leaves the table empty, while a cancel keeps the users read so far.
    clearTable();
    Kdrv &drv = driverInstance();
    QVector<User50Row> pending;
    // User numbers start at 1. With 3 users on the device, the request for n = 4 answers 26 and
    // ends the loop with three rows pending.
    for (int n = 1; n <= maxUsers && !takeReadCancel(); ++n) {
        QVariantList answers;
        // Only the request's own answer marks the end of the users.
        if (!TableRequest::runUnless(drv, noMoreUsers, TableRequest::Tables, TableRequest::ReadUser, {n},
                                     {TableRequest::Skip, QMetaType::QString, QMetaType::QString,
                                      QMetaType::QString, QMetaType::Int},
                                     answers))
            break;
        // Answer 0 was skipped, so the fields start at index 1. The name and INN lose their
        // surrounding spaces, but the password is kept exactly as read, since a space may belong
        // to it.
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
    // Walks the changed rows in turn, and the first failure or stop ends the write. Rows accepted
    // before that point are not sent again by the next write.
    for (int i : rows.changedRows()) {
        const User50Row &row = current.at(i);
        // A stop ends the write here; this row and the rest stay changed.
        if (writeStopRequested())
            return false;
        try {
            // The device counts users from 1, so row 0 is written as user 1. The whole record goes
            // out even when a single cell was changed.
            TableRequest::run(drv, TableRequest::Tables, TableRequest::WriteUser,
                              {i + 1, row.name, row.inn, row.password, row.role});
        } catch (const DriverException &e) {
            // The operation reports it, once; rows not written stay changed,
            // but a record the device carried out is written.
            if (dynamic_cast<const CommandDone *>(&e)) {
                // CommandDone means the failure came after the device had carried out the command,
                // so the row is accepted and its step counted before the error goes on.
                accepted.row(i);
                emit step();
            }
            // Throws a plain DriverException with the same code and the row number added to the
            // text. The CommandDone type ends here, so callers cannot tell from it that this row
            // was written.
            throw DriverException(e.code(), e.description() + tr(". Строка № ") + QString::number(i + 1));
        }
        accepted.row(i);
        emit step();
    }
    return true;
}

int Korvel50ModelUsers::writeStepCount()
{
    // Matches writeToDevice, which emits one step for each changed row it gets written.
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
    ViewDescription view = GridColumn<User50Row>::view(gridColumns);
    view.sizing = ViewDescription::ToContents;
    return view;
}
