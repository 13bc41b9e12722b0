/*
 * Keeps the device's default goods values as one integer code per row in a single value column. A
 * read fetches them in one table request and replaces the edited values and the last known ones
 * together. Edits change only the edited copy, and comparing it with the known one decides the
 * cell color and whether a write is due. A write sends the whole set in one request. The lists
 * loaded in the constructor serve both the displayed text and the choices in the editors.
 */
#include "models/p50/korvel50modeldefaultcommodity.h"

#include "driver/driverhelpers.h"
#include "models/cellstate.h"
#include "models/edithistory.h"
#include "models/listitemdelegate.h"
#include "models/numberitemdelegate.h"
#include "models/p50/tablerequest.h"

#include <QHeaderView>
#include <QTableView>

namespace {

// Passed to the GoodsCodes50 functions in the constructor, and the same name as the class whose
// tr() is used below.
const char context[] = "AbstractTableModel";

// The order of the values in the device's read answer and write arguments.
const Korvel50ModelDefaultCommodity::Field deviceOrder[] = {
    Korvel50ModelDefaultCommodity::TaxSystem, Korvel50ModelDefaultCommodity::TaxNumber,
    Korvel50ModelDefaultCommodity::Department, Korvel50ModelDefaultCommodity::PaymentSubject,
    Korvel50ModelDefaultCommodity::PaymentMethod};

} // namespace

// Both copies start out equal, and the view gets no column until a read has set loadedFlag, so
// these starting values are not shown as device data.
Korvel50ModelDefaultCommodity::Korvel50ModelDefaultCommodity(QObject *parent)
    : AbstractTableModel(parent), taxSystemList(GoodsCodes50::taxSystems(context)),
      taxRateList(GoodsCodes50::taxRates(context)),
      paymentSubjectList(GoodsCodes50::defaultPaymentSubjects(context)),
      paymentMethodList(GoodsCodes50::defaultPaymentMethods(context)),
      unknownText(GoodsCodes50::unknownCode(context))
{
    current.fill(1);
    known.fill(1);
}

int Korvel50ModelDefaultCommodity::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FieldCount;
}

int Korvel50ModelDefaultCommodity::columnCount(const QModelIndex &parent) const
{
    // The rows exist from the start, but the value column appears only after a complete read. The
    // condition groups as (parent valid or not loaded) ? 0 : ColumnCount.
    return parent.isValid() || !loadedFlag ? 0 : ColumnCount;
}

QVariant Korvel50ModelDefaultCommodity::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FieldCount || index.column() != Value)
        return QVariant();
    const int field = index.row();
    // A row number is the field number, so it indexes the values directly.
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
        default:
            // The department has no code list and shows its plain number. Leaving here also keeps
            // `list` from being null at the lookup below.
            return value;
        }
        // A code outside the list shows as unknownText, while EditRole still gives the real
        // number, so an unfamiliar code is kept and not replaced.
        const auto it = list->constFind(value);
        return it != list->constEnd() ? *it : unknownText;
    }
    case Qt::EditRole:
        return value;
    case Qt::BackgroundRole:
        return stateColor(isChanged(field) ? Changed : Normal);
    case Qt::ForegroundRole:
        // Asks for this cell's own background first, so the text stays readable on both the
        // changed and the normal color.
        return contrastTextColor(data(index, Qt::BackgroundRole).value<QColor>());
    default:
        return QVariant();
    }
}

bool Korvel50ModelDefaultCommodity::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= FieldCount || index.column() != Value)
        return false;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        return false;
    // Any value that converts to an integer is stored. Ranges and lists are applied by the
    // delegates from setupView, so a caller that bypasses them must check the value itself.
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
    // Answer position i goes to field deviceOrder[i], so the first answer lands in TaxSystem
    // wherever that row stands in the grid. The order array must name every field once, or an
    // entry of `read` stays unset.
    Values read;
    // Going through quint32 keeps a code with the top bit set from turning negative: an answer of
    // -1 becomes 4294967295.
    for (int i = 0; i < FieldCount; ++i)
        read[deviceOrder[i]] = qint64(quint32(answers.at(i).toInt()));
    emit step();
    applyReset([this, read] {
        // The recorded edits belong to the values being replaced, so they go in the same reset.
        editHistory()->clear();
        current = read;
        known = read;
        snapshotKnown = true;
        loadedFlag = true;
    });
}

void Korvel50ModelDefaultCommodity::setupView(QTableView *view)
{
    // Row delegates are not owned by the view, so each takes the view as its parent and is deleted
    // with it.
    view->setItemDelegateForRow(Department, new NumberItemDelegate(1, 5, view));
    view->setItemDelegateForRow(TaxSystem, new ListItemDelegate(taxSystemList, view));
    view->setItemDelegateForRow(TaxNumber, new ListItemDelegate(taxRateList, view));
    view->setItemDelegateForRow(PaymentSubject, new ListItemDelegate(paymentSubjectList, view));
    view->setItemDelegateForRow(PaymentMethod, new ListItemDelegate(paymentMethodList, view));
    view->horizontalHeader()->setStretchLastSection(true);
}

bool Korvel50ModelDefaultCommodity::writeToDevice()
{
    // Nothing changed means no request and no step, which still counts as success.
    if (writeStepCount() == 0)
        return true;
    QVariantList arguments;
    // All the values go out even when one was edited, in the same order as the read answer. The
    // known copy is not touched here; acceptChanges updates it.
    for (Field field : deviceOrder)
        arguments.append(current[field]);
    // A failure propagates: the operation reports it, once.
    TableRequest::run(driverInstance(), TableRequest::DefaultCommodity, TableRequest::WriteUser, arguments);
    emit step();
    return true;
}

// One request carries all the fields, so the count is 1 whether one field or five changed. It must
// match the single step emitted by writeToDevice.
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
        // The edited values become the new base for comparison, and they count as known again even
        // after forgetSnapshot.
        known = current;
        snapshotKnown = true;
    });
}

void Korvel50ModelDefaultCommodity::forgetSnapshot()
{
    // Only the flag drops: the edited values and the old known ones stay in place until the next
    // read or acceptChanges.
    applyReset([this] { snapshotKnown = false; });
}
