/*
 * Keeps a device's settings as two parallel lists, where row r stands for setting number r + 1:
 * the values shown and edited, and a snapshot of what the device is known to hold. A row counts as
 * changed when the two differ, and that test alone decides what a write sends. A read fills both
 * lists alike, an edit touches only the values, and a write copies what the device took into the
 * snapshot. Opening a file parses and checks its lines first, then lays the values over the
 * snapshot or, with nothing read, over an empty table. List changes other than a single edit go
 * through applyReset.
 */
#include "core/p25/korvel25modelsettings.h"

#include "core/p25/settingconverters.h"
#include "core/p25/settingdefinitions.h"
#include "core/table/cellstate.h"
#include "core/table/edithistory.h"
#include "core/table/idkeyedimport.h"
#include "driver/driverhelpers.h"

namespace {

// Carries the value both ways: a raw read leaves it in this parameter, and a raw write takes it
// from there.
const uint32_t valueParam = 65621;

// Same type and same content: a text "5" is not the integer 5.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The types are compared first because QVariant's own comparison may convert one side to the
    // other's type.
    return a.userType() == b.userType() && a == b;
}

// Takes the 1-based setting number, not the row. A definition with its own reader bypasses the raw
// call; otherwise the setting is addressed first, then read, and only then is the value fetched.
QVariant readSetting(int n, const SettingDefinition25 &definition)
{
    if (definition.readValue)
        return definition.readValue(n);
    Kdrv &drv = driverInstance();
    SettingConverters::addressSetting(drv, n, definition.valueKind);
    driverReadSettingRaw(drv);
    if (definition.isText())
        return driverParamString(drv, valueParam);
    // Going through 32 unsigned bits keeps large values positive: a driver result of -1 becomes
    // 4294967295. The 64-bit type is the one accepted() gives an edit, so retyping the device's
    // number compares as unchanged.
    return static_cast<qint64>(static_cast<quint32>(driverParamInt(drv, valueParam)));
}

// Returns nothing, and the caller counts the value as taken once this returns, so only an
// exception tells it of a failure.
void writeSetting(int n, const SettingDefinition25 &definition, const QVariant &value)
{
    if (definition.writeValue) {
        definition.writeValue(n, value);
        return;
    }
    Kdrv &drv = driverInstance();
    SettingConverters::addressSetting(drv, n, definition.valueKind);
    setDriverParam(drv, valueParam, value);
    driverWriteSettingRaw(drv);
}

} // namespace

Korvel25ModelSettings::Korvel25ModelSettings(QObject *parent)
    : AbstractTableModel(parent), definitions(settingDefinitions25())
{
}

int Korvel25ModelSettings::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : definitions.size();
}

int Korvel25ModelSettings::columnCount(const QModelIndex &parent) const
{
    // The rows exist from the start, but the value column appears only after a read that did not
    // fail, or after a file was opened.
    return parent.isValid() || !valuesShown ? 0 : 1;
}

QVariant Korvel25ModelSettings::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != ValueColumn || index.row() >= definitions.size())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        // A read that stopped early leaves fewer values than definitions, so rows past its end
        // stay blank.
        return isHeld(row) ? displayValue(row) : QVariant();
    case Qt::EditRole:
        return isHeld(row) ? values.at(row) : QVariant();
    case CellStateRole:
        return stateValue(cellState(row));
    case Qt::ToolTipRole:
        if (definitions.at(row).ipv4)
            return tr("Четыре числа от 0 до 255 через точку");
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant Korvel25ModelSettings::displayValue(int row) const
{
    const SettingDefinition25 &definition = definitions.at(row);
    const QVariant &value = values.at(row);
    // A fixed mask: not even the length of a secret shows.
    if (definition.secret)
        return value.toString().isEmpty() ? QString() : QStringLiteral("********");
    // Only the shown text comes from the list; edits, writes and the file section work with the
    // code itself.
    if (!definition.options.isEmpty())
        return definition.options.value(static_cast<qint64>(value.toULongLong()));
    return value;
}

QVariant Korvel25ModelSettings::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section == ValueColumn ? tr("Значение") : QVariant();
    if (section < 0 || section >= definitions.size())
        return QVariant();
    // The number shown is the device's setting number and also the Id in the file section.
    return QStringLiteral("%1. %2").arg(section + 1).arg(definitions.at(section).name);
}

Qt::ItemFlags Korvel25ModelSettings::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (!isHeld(index.row()))
        return result;
    const SettingDefinition25 &definition = definitions.at(index.row());
    if (definition.disabled)
        result &= ~Qt::ItemIsEnabled;
    if (!definition.reserved)
        result |= Qt::ItemIsEditable;
    return result;
}

bool Korvel25ModelSettings::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != ValueColumn || !isHeld(index.row()))
        return false;
    const SettingDefinition25 &definition = definitions.at(index.row());
    // Neither is editable, and a reserved setting is never written.
    if (definition.reserved || definition.disabled)
        return false;
    // The normalised form is stored, not the editor's raw value. The snapshot stays as it was, so
    // typing the device's value back makes the row unchanged again.
    const QVariant held = accepted(definition, value);
    if (!held.isValid())
        return false;
    values[index.row()] = held;
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

// Gives the value in the form the table holds, text or a 64-bit integer, or an invalid QVariant to
// refuse it.
QVariant Korvel25ModelSettings::accepted(const SettingDefinition25 &definition, const QVariant &value) const
{
    if (definition.isText()) {
        const QString text = value.toString();
        if (definition.ipv4) {
            // A part above 255 would reach the device as another byte.
            bool ok = false;
            SettingConverters::ipv4FromText(text, &ok);
            if (!ok)
                return QVariant();
        }
        return text;
    }
    // Integers are held as 64-bit integers whatever the editor gives (the
    // view's default editor gives text), and the driver takes 32 bits.
    bool ok = false;
    // Text is trimmed before parsing, so " 42 " gives 42, while "abc" or an empty text clears ok
    // and is refused.
    const qint64 number = value.userType() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                 : value.toLongLong(&ok);
    if (!ok || number < 0 || number > 4294967295LL)
        return QVariant();
    return number;
}

bool Korvel25ModelSettings::isChanged(int row) const
{
    // A held value beyond the snapshot's end has no known device value and counts as changed. That
    // is how a file opened with nothing read gets written in full.
    return isHeld(row) && (row >= snapshot.size() || !sameValue(values.at(row), snapshot.at(row)));
}

int Korvel25ModelSettings::cellState(int row) const
{
    const SettingDefinition25 &definition = definitions.at(row);
    // The order matters: a reserved or disabled row never shows as changed, even when its value
    // differs from the snapshot.
    if (definition.reserved || !isHeld(row))
        return ReadOnly;
    if (definition.disabled)
        return Disabled;
    return isChanged(row) ? Changed : Normal;
}

QString Korvel25ModelSettings::tableName() const
{
    return tr("Тип и режим ККТ");
}

void Korvel25ModelSettings::readFromDevice()
{
    // The old values go before the first device call, and the edit history with them, since its
    // entries belong to those values.
    applyReset([this] {
        editHistory()->clear();
        values.clear();
        snapshot.clear();
    });
    QVector<QVariant> read;
    read.reserve(definitions.size());
    try {
        // A cancel is looked at before each setting and ends the loop normally, with the settings
        // read so far in hand.
        for (int n = 1; n <= definitions.size() && !takeReadCancel(); ++n) {
            read.append(readSetting(n, definitions.at(n - 1)));
            emit step();
        }
    } catch (...) {
        // What was read stays; the column does not appear for a failed read.
        publish(read, false);
        throw;
    }
    // A cancelled read arrives here too and counts as complete: stopped after 10 settings, it
    // shows the column with 10 values and leaves row 10 onwards without any.
    publish(read, true);
}

void Korvel25ModelSettings::publish(const QVector<QVariant> &read, bool complete)
{
    applyReset([this, read, complete] {
        // Both lists get the same content, so no row is changed right after a read.
        values = read;
        snapshot = read;
        if (complete)
            valuesShown = true;
    });
}

ViewDescription Korvel25ModelSettings::viewDescription() const
{
    ViewDescription view;
    view.byRow = true;
    // One editor per definition, in row order, as a by-row view needs.
    for (const SettingDefinition25 &definition : definitions)
        view.editors.append(definition.editor);
    view.sizing = ViewDescription::StretchLast;
    return view;
}

int Korvel25ModelSettings::readStepCount()
{
    return definitions.size();
}

bool Korvel25ModelSettings::writeToDevice()
{
    QVector<int> changed;
    for (int row = 0; row < values.size(); ++row) {
        if (isChanged(row))
            changed.append(row);
    }
    // However the write ends, the settings the device took are its values
    // from then on: a stopped or failed write leaves only the rest changed.
    QVector<std::pair<int, QVariant>> written;
    // The destructor does the recording, so it runs on a full write, a stop and an exception
    // alike. It refers to the list of written rows, which must therefore be declared before the
    // guard to outlive it.
    struct Accept
    {
        Korvel25ModelSettings *model;
        QVector<std::pair<int, QVariant>> &written;
        ~Accept()
        {
            if (written.isEmpty())
                return;
            // Entries added by the resize are invalid, so their type differs from that of any
            // valid value: rows not yet written still count as changed.
            model->applyReset([model = model, written = written] {
                // Settings an open gave with nothing read become known as written.
                if (model->snapshot.size() < model->values.size())
                    model->snapshot.resize(model->values.size());
                for (const auto &entry : written) {
                    if (entry.first < model->snapshot.size())
                        model->snapshot[entry.first] = entry.second;
                }
            });
        }
    } accept{this, written};
    for (int row : qAsConst(changed)) {
        // A stop ends the write here; this row and the rest stay changed.
        if (writeStopRequested())
            return false;
        writeSetting(row + 1, definitions.at(row), values.at(row));
        // Noted only after the write call returned. If rows 4, 7 and 9 are changed and row 9
        // throws, rows 4 and 7 become the device's values and row 9 stays changed.
        written.append({row, values.at(row)});
        emit step();
    }
    return true;
}

int Korvel25ModelSettings::writeStepCount()
{
    int count = 0;
    // Uses the same test as the write itself, so the step count matches the steps a full write
    // emits.
    for (int row = 0; row < values.size(); ++row)
        count += isChanged(row) ? 1 : 0;
    return count;
}

void Korvel25ModelSettings::acceptChanges()
{
    applyReset([this] { snapshot = values; });
}

namespace {

// Export writes this title and import looks for it, so both must go on using the same text.
const char sectionTitle[] = "Таблица настроек. 1.1";

// One line of the file section: the value's text, when the line gives one.
struct SettingText
{
    QString text;
    // Tells a missing value from an empty one, which a text setting may well have.
    bool given = false;
};

} // namespace

bool Korvel25ModelSettings::inFile(const SettingDefinition25 &definition)
{
    // Export and import share this filter, so a setting left out of the file is not taken from one
    // either.
    return !definition.secret && !definition.reserved && !definition.disabled;
}

void Korvel25ModelSettings::exportRows(QList<QStringList> &csv)
{
    csv.clear();
    QList<QStringList> lines;
    for (int row = 0; row < definitions.size(); ++row) {
        if (!isHeld(row) || !inFile(definitions.at(row)))
            continue;
        // The held value is written, not the displayed one: a setting with an option list gives
        // its code.
        lines << QStringList{QString::number(row + 1), definitions.at(row).name, values.at(row).toString()};
        emit step();
    }
    // Nothing read or opened: nothing of the device's to keep.
    if (lines.isEmpty())
        return;
    csv << QStringList{QString::fromUtf8(sectionTitle)}
        << QStringList{QStringLiteral("Id"), QStringLiteral("Название"), QStringLiteral("Значение")} << lines;
}

QVariant Korvel25ModelSettings::fileValue(const SettingDefinition25 &definition, const QString &text,
                                          QString *why) const
{
    if (definition.ipv4) {
        bool ok = false;
        if (SettingConverters::ipv4FromText(text, &ok).size() != 4 || !ok) {
            *why = tr("ожидается IP-адрес: четыре числа от 0 до 255 через точку");
            return QVariant();
        }
        return text;
    }
    if (definition.date) {
        // Zero comes back both for unreadable text and for the zero date, so only the exact text
        // of the zero date is let through with it.
        if (SettingConverters::dateFromText(text) == 0 && text != SettingConverters::dateToText(0)) {
            *why = tr("ожидается дата ДДММГГ");
            return QVariant();
        }
        return text;
    }
    if (definition.isText()) {
        // A maximum length of zero means no limit.
        if (definition.maxLength > 0 && text.size() > definition.maxLength) {
            *why = tr("не более %n символов", nullptr, definition.maxLength);
            return QVariant();
        }
        return text;
    }
    // A number as the setting holds it (as an edit takes it): a code the
    // grid's list lacks is still the device's own value.
    const QVariant number = accepted(definition, text);
    if (!number.isValid())
        *why = tr("ожидается целое число от 0 до 4294967295");
    return number;
}

Korvel25ModelSettings::FileValues Korvel25ModelSettings::fromFile(const QList<QStringList> &file) const
{
    IdKeyedImport<SettingText> import;
    import.titles = QStringList{QString::fromUtf8(sectionTitle)};
    import.maxId = definitions.size();
    import.columns.insert(QStringLiteral("Значение"), [](SettingText &row, const QString &cell) {
        // The cell alone does not say which setting it belongs to, so any text is taken here and
        // judged in checkRow, where the id is known.
        row.text = cell;
    row.given = true;
    return true;
});
import.checkRow = [this](qint64 id, const SettingText &row) {
    // An id of 0 would index the definitions at -1 below; the upper end relies on maxId.
    if (id < 1)
            return tr("настройки с таким номером в ККТ нет");
const SettingDefinition25 &definition = definitions.at(int(id) - 1);
// A secret never comes from a file: passed over, whatever it holds.
if (definition.secret)
    return QString();
if (!inFile(definition))
    return tr("настройка «%1» не записывается в ККТ").arg(definition.name);
if (!row.given)
    return tr("нет значения");
QString why;
if (!fileValue(definition, row.text, &why).isValid())
    return tr("значение «%1» не подходит настройке «%2»: %3").arg(row.text, definition.name, why);
return QString();
}
;
const auto result = import.run(file);
FileValues taken;
taken.found = result.found;
taken.badLines = result.badLines;
taken.problem = result.problem;
for (int row = 0; row < result.rows.size(); ++row) {
    const SettingDefinition25 &definition = definitions.at(row);
    if (!result.rows.at(row).given || !inFile(definition))
        continue;
    QString why;
    // The check only judged the text; this call yields the value to store, keyed by row rather
    // than by id.
    taken.values.insert(row, fileValue(definition, result.rows.at(row).text, &why));
}
return taken;
}

AbstractTableModel::FileCheck Korvel25ModelSettings::checkFile(const QList<QStringList> &file) const
{
    const FileValues taken = fromFile(file);
    return {taken.values.size(), taken.badLines, taken.found};
}

void Korvel25ModelSettings::importRows(const QList<QStringList> &file)
{
    FileValues taken = fromFile(file);
    QString problem = taken.problem;
    // With nothing to take, only the problem is reported; the values and the edit history stay as
    // they are.
    if (taken.values.isEmpty()) {
        setImportProblem(problem);
        return;
    }
    const bool overRead = importsOverRead();
    if (overRead) {
        // Over a read, a setting the read did not reach has no device value to
        // go over: it stays out.
        QStringList unread;
        for (auto it = taken.values.begin(); it != taken.values.end();) {
            // The snapshot can be too short after a stopped read, or hold invalid entries after a
            // partial write of a file opened with nothing read; both mean the device's value is
            // unknown. After a read of 10 settings, a file's setting 12 is dropped and named in
            // the message.
            if (it.key() < snapshot.size() && snapshot.at(it.key()).isValid()) {
                ++it;
                continue;
            }
            unread << QString::number(it.key() + 1);
            it = taken.values.erase(it);
        }
        if (!unread.isEmpty()) {
            if (!problem.isEmpty())
                problem += QStringLiteral("\n\n");
            problem += tr("Настройки, не прочитанные из ККТ, из файла не взяты: %1.")
                           .arg(unread.join(QStringLiteral(", ")));
        }
    }
    setImportProblem(problem);
    for (int i = 0; i < taken.values.size(); ++i)
        emit step();
    applyReset([this, given = taken.values, overRead] {
        editHistory()->clear();
        if (overRead) {
            // The file's values go over the device's, not over earlier edits.
            values = snapshot;
        } else {
            // Nothing of the device is known: every value given is to be written.
            values = QVector<QVariant>(definitions.size());
            snapshot.clear();
        }
        // The keys are in range either way: over a read, those past the snapshot were erased
        // above, and otherwise the list has an entry for each definition.
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            values[it.key()] = it.value();
        valuesShown = true;
    });
}
