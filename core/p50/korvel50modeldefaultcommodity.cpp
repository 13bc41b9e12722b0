/*
 * Holds a device's default commodity as one record of five values, shown with one row per value
 * and a single value column. Two arrays carry the state: current is what the user sees and edits,
 * known is the snapshot of the device's values, and snapshotKnown tells whether that snapshot
 * counts. Nothing is shown or exported until a read or an import sets loadedFlag. A read fills
 * both arrays, an import replaces current and may drop the snapshot, and a write sends all five
 * values when at least one is changed. File checks and imports share fromFile, so both judge a
 * file by the same rules.
 */
#include "core/p50/korvel50modeldefaultcommodity.h"

#include "core/p50/commanddone.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "core/table/edithistory.h"
#include "core/table/idkeyedimport.h"
#include "driver/driverhelpers.h"

#include <QCoreApplication>

namespace {

// The translation context for texts looked up outside tr(). It must equal the class name behind
// AbstractTableModel::tr, or these texts would be searched for under another context and stay
// untranslated.
const char context[] = "AbstractTableModel";

// The order of the values in the device's read answer and write arguments.
const Korvel50ModelDefaultCommodity::Field deviceOrder[] = {
    Korvel50ModelDefaultCommodity::TaxSystem, Korvel50ModelDefaultCommodity::TaxNumber,
    Korvel50ModelDefaultCommodity::Department, Korvel50ModelDefaultCommodity::PaymentSubject,
    Korvel50ModelDefaultCommodity::PaymentMethod};

// Both the title looked for on import and the one written on export, so a changed text would stop
// earlier exported files from being recognised.
const char sectionTitle[] = "Товар по умолчанию. 5.1";

// The values' columns in the file, named as in the goods section.
const std::pair<Korvel50ModelDefaultCommodity::Field, const char *> fileColumns[] = {
    {Korvel50ModelDefaultCommodity::Department, "Секция"},
    {Korvel50ModelDefaultCommodity::TaxSystem, "Система налогообложения"},
    {Korvel50ModelDefaultCommodity::TaxNumber, "Номер налога"},
    {Korvel50ModelDefaultCommodity::PaymentSubject, "Предмет расчета"},
    {Korvel50ModelDefaultCommodity::PaymentMethod, "Способ расчета"}};

// Marks a value the file's row does not give.
const qint64 notGiven = -1;

} // namespace

Korvel50ModelDefaultCommodity::Korvel50ModelDefaultCommodity(QObject *parent)
    : AbstractTableModel(parent), taxSystemList(GoodsCodes50::taxSystems(context)),
      taxRateList(GoodsCodes50::taxRates(context)),
      paymentSubjectList(GoodsCodes50::defaultPaymentSubjects(context)),
      paymentMethodList(GoodsCodes50::defaultPaymentMethods(context)),
      unknownText(GoodsCodes50::unknownCode(context))
{
    // Placeholders only: columnCount reports no columns while loadedFlag is false, and exportRows
    // writes nothing then.
    current.fill(1);
    known.fill(1);
}

int Korvel50ModelDefaultCommodity::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FieldCount;
}

int Korvel50ModelDefaultCommodity::columnCount(const QModelIndex &parent) const
{
    // The rows exist from the start, but the value column appears only once values are loaded,
    // which keeps the constructor's placeholders out of the view.
    return parent.isValid() || !loadedFlag ? 0 : ColumnCount;
}

QVariant Korvel50ModelDefaultCommodity::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FieldCount || index.column() != Value)
        return QVariant();
    const int field = index.row();
    const qint64 value = current[field];
    switch (role) {
    case Qt::DisplayRole: {
        const GoodsCodes50::CodeList *list = nullptr;
        switch (field) {
        case TaxSystem:
            list = &taxSystemList;
            break;
        case TaxNumber:
            list = &taxRateList;
            break;
        case PaymentSubject:
            list = &paymentSubjectList;
            break;
        case PaymentMethod:
            list = &paymentMethodList;
            break;
        // Department is the one field without a code list, so its number is shown as it is.
        default:
            return value;
        }
        // A code the list lacks is shown as the unknown text, while EditRole still returns the raw
        // number, so an unfamiliar device value is kept and not replaced.
        const auto it = list->constFind(value);
        return it != list->constEnd() ? *it : unknownText;
    }
    case Qt::EditRole:
        return value;
    case CellStateRole:
        return stateValue(isChanged(field) ? Changed : Normal);
    default:
        return QVariant();
    }
}

bool Korvel50ModelDefaultCommodity::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= FieldCount || index.column() != Value)
        return false;
    bool ok = false;
    // Only the conversion to a whole number decides here; the ranges and lists belong to the
    // editors in viewDescription and, for files, to allowed.
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        return false;
    current[index.row()] = number;
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags Korvel50ModelDefaultCommodity::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant Korvel50ModelDefaultCommodity::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section == Value ? AbstractTableModel::tr("Значение") : QVariant();
    switch (section) {
    case Department:
        return AbstractTableModel::tr("Номер отдела");
    case TaxSystem:
        return AbstractTableModel::tr("Система налогообложения");
    case TaxNumber:
        return AbstractTableModel::tr("Ставка налога");
    case PaymentSubject:
        return AbstractTableModel::tr("Признак предмета расчёта");
    case PaymentMethod:
        return AbstractTableModel::tr("Признак способа расчёта");
    default:
        return QVariant();
    }
}

QString Korvel50ModelDefaultCommodity::tableName() const
{
    return AbstractTableModel::tr("Товар по умолчанию");
}

void Korvel50ModelDefaultCommodity::readFromDevice()
{
    // The values are applied only once the whole answer is in: half an answer
    // mixed with the old values would be written back as if the user saw it.
    const QVariantList answers = TableRequest::run(
        driverInstance(), TableRequest::DefaultCommodity, TableRequest::ReadUser, QVariantList(),
        TableRequest::AnswerTypes{QMetaType::Int, QMetaType::Int, QMetaType::Int, QMetaType::Int,
                                  QMetaType::Int});
    Values read;
    // Answer i belongs to field deviceOrder[i], not to row i: the third answer, for example, is
    // the department. Going through quint32 keeps a value with the top bit set positive, so -1
    // becomes 4294967295 and can't be mistaken for notGiven.
    for (int i = 0; i < FieldCount; ++i)
        read[deviceOrder[i]] = qint64(quint32(answers.at(i).toInt()));
    emit step();
    applyReset([this, read] {
        // The edit history refers to the values being replaced, so it goes together with them.
        editHistory()->clear();
        current = read;
        known = read;
        snapshotKnown = true;
        loadedFlag = true;
    });
}

ViewDescription Korvel50ModelDefaultCommodity::viewDescription() const
{
    ViewDescription view;
    view.byRow = true;
    // Editors are indexed by field because the view is described by row; the vector needs its full
    // size before the assignments below.
    view.editors.resize(rowCount());
    view.editors[Department] = CellEditor::wholeNumber(1, 5);
    view.editors[TaxSystem] = CellEditor::list(taxSystemList);
    view.editors[TaxNumber] = CellEditor::list(taxRateList);
    view.editors[PaymentSubject] = CellEditor::list(paymentSubjectList);
    view.editors[PaymentMethod] = CellEditor::list(paymentMethodList);
    view.sizing = ViewDescription::StretchLast;
    return view;
}

bool Korvel50ModelDefaultCommodity::writeToDevice()
{
    // With nothing changed no request is sent, and the write still counts as done.
    if (writeStepCount() == 0)
        return true;
    QVariantList arguments;
    // One request carries the whole record, so unchanged values are sent too, in the order the
    // read answer uses.
    for (Field field : deviceOrder)
        arguments.append(current[field]);
    // A failure propagates: the operation reports it, once. Values the
    // device took before a later call of the exchange failed are its own.
    try {
        TableRequest::run(driverInstance(), TableRequest::DefaultCommodity, TableRequest::WriteUser,
                          arguments);
    } catch (const CommandDone &) {
        // CommandDone means the device has already taken the values, so they become the snapshot
        // before the exception goes on to the caller. Without this they would still be compared
        // with the old ones.
        acceptChanges();
        emit step();
        throw;
    }
    emit step();
    return true;
}

// The whole record is one step however many fields changed, matching the single request of
// writeToDevice.
int Korvel50ModelDefaultCommodity::writeStepCount()
{
    for (int field = 0; field < FieldCount; ++field) {
        if (isChanged(field))
            return 1;
    }
    return 0;
}

void Korvel50ModelDefaultCommodity::acceptChanges()
{
    applyReset([this] {
        known = current;
        snapshotKnown = true;
    });
}

void Korvel50ModelDefaultCommodity::forgetSnapshot()
{
    applyReset([this] { snapshotKnown = false; });
}

bool Korvel50ModelDefaultCommodity::allowed(int field, qint64 value) const
{
    switch (field) {
    case Department:
        return value >= 1 && value <= 5; // as its number editor
    case TaxSystem:
        return taxSystemList.contains(value);
    case TaxNumber:
        return taxRateList.contains(value);
    case PaymentSubject:
        return paymentSubjectList.contains(value);
    case PaymentMethod:
        return paymentMethodList.contains(value);
    default:
        return false;
    }
}

Korvel50ModelDefaultCommodity::FileValues
Korvel50ModelDefaultCommodity::fromFile(const QList<QStringList> &file) const
{
    // The section is read as a table with a single permitted record, Id 1. Every field starts as
    // notGiven, so after the run a field still at -1 shows that its column was absent.
    IdKeyedImport<Values> import;
    import.titles = QStringList{QString::fromUtf8(sectionTitle)};
    import.maxId = 1;
    import.defaultRow.fill(notGiven);
    for (const auto &column : fileColumns) {
        const int field = column.first;
        import.columns.insert(QString::fromUtf8(column.second), [this, field](Values &row, const QString &cell) {
            bool ok = false;
        const qint64 value = cellToLongLong(cell, &ok);
        // Refusing the cell leaves the field at notGiven; a department of 6 is refused just like a
        // code outside its list.
        if (!ok || !allowed(field, value))
            return false;
        row[field] = value;
        return true;
    });
}
import.formats.insert(QStringLiteral("Секция"), QCoreApplication::translate(context, "число от 1 до 5"));
const QString listed = QCoreApplication::translate(context, "код из списка");
for (const char *name : {"Система налогообложения", "Номер налога", "Предмет расчета", "Способ расчета"})
    import.formats.insert(QString::fromUtf8(name), listed);
// Half a default commodity is none: every value must be given, unless the
// device's values are known (read), which the columns the file lacks keep.
const bool deviceKnown = loadedFlag && snapshotKnown;
import.checkRow = [deviceKnown](qint64, const Values &row) { if (deviceKnown) return QString();
// Names every absent column in one message, so the user can complete the file in one go.
QStringList missing;
for (const auto &column : fileColumns) {
    if (row[column.first] == notGiven)
        missing << QString::fromUtf8(column.second);
}
return missing.isEmpty()
           ? QString()
           : QCoreApplication::translate(context, "нет столбцов: %1").arg(missing.join(QStringLiteral(", ")));
}
;
const auto result = import.run(file);
FileValues values;
values.found = result.found;
values.badLines = result.badLines;
values.problem = result.problem;
if (!result.rows.isEmpty()) {
    Values taken = result.rows.constFirst();
    // Gaps are filled from known, not current: if the device holds tax number 2, the user has
    // edited it to 4 and the file lacks that column, the result is 2.
    for (const auto &column : fileColumns) {
        if (taken[column.first] == notGiven)
            taken[column.first] = known[column.first];
    }
    values.values = taken;
}
return values;
}

AbstractTableModel::FileCheck Korvel50ModelDefaultCommodity::checkFile(const QList<QStringList> &file) const
{
    const FileValues values = fromFile(file);
    return {values.values ? 1 : 0, values.badLines, values.found};
}

void Korvel50ModelDefaultCommodity::importRows(const QList<QStringList> &file)
{
    const FileValues taken = fromFile(file);
    setImportProblem(taken.problem);
    // Without usable values the table, its history and its snapshot stay as they were; only the
    // import problem is set.
    if (!taken.values)
        return;
    const Values values = *taken.values;
    const bool overRead = importsOverRead();
    emit step();
    applyReset([this, values, overRead] {
        editHistory()->clear();
        current = values;
        // Over a read the device's values stay the snapshot; otherwise
        // nothing of the device is known and every value is to be written.
        if (!overRead || !loadedFlag)
            snapshotKnown = false;
        // Set last, since the condition above needs to see whether anything was loaded before this
        // import.
        loadedFlag = true;
    });
}

void Korvel50ModelDefaultCommodity::exportRows(QList<QStringList> &csv)
{
    // Cleared before the check, so a caller gets an empty list and not its old content when
    // nothing is loaded.
    csv.clear();
    // Before a read (or an open) the values are placeholders nobody saw.
    if (!loadedFlag)
        return;
    QStringList header{QStringLiteral("Id")};
    QStringList cells{QStringLiteral("1")};
    // Header and cells grow in the same pass, which keeps each number under its title; the raw
    // codes are written, as fromFile expects, not the display texts.
    for (const auto &column : fileColumns) {
        header << QString::fromUtf8(column.second);
        cells << QString::number(current[column.first]);
    }
    csv << QStringList{QString::fromUtf8(sectionTitle)} << header << cells;
    emit step();
}
