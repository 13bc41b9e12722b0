/*
 * Describes each column of the goods grid: a translatable title, a place in the row, an editor
 * and, for some, rules of its own. Two kinds of rule are set here: `allowed` looks at a text,
 * while `valid` looks at a whole row and so can judge a value the row already holds. The price has
 * its own functions for showing, editing, taking and comparing, because the row keeps it as a
 * double in rubles. Nothing passed to a column names its place in the grid, so the order of the
 * returned list alone ties it to Commodity50Columns.
 */
#include "core/p50/goods50columns.h"

#include "core/table/controlcharacters.h"
#include "core/table/textcheck.h"

namespace {

// Two decimals and a point in any locale: 5 is shown as "5.00".
QVariant shownPrice(const Commodity50Row &row)
{
    return QString::number(row.price, 'f', 2);
}

// The number itself, not the shown text, so digits past the second decimal are not lost on the way
// to the editor.
QVariant editedPrice(const Commodity50Row &row)
{
    return row.price;
}

bool takePrice(Commodity50Row &row, const QVariant &value)
{
    bool ok = false;
    const double price = value.toDouble(&ok);
    // `ok` is tested as well as the range, because a failed conversion gives 0, which is a price
    // within the range. A refused value leaves the row as it was.
    if (!ok || !Commodity50Row::priceAllowed(price))
        return false;
    row.price = price;
    return true;
}

// Compares whole kopecks, so two doubles that come to the same kopeck count as one price;
// sameWholeRow() is the stricter test. NaN counts as 0 here, so validity has to be asked of
// priceValid().
bool samePrice(const Commodity50Row &a, const Commodity50Row &b)
{
    return a.priceKopecks() == b.priceKopecks();
}

using Column = GridColumn<Commodity50Row>;

// A whole-number column of the record with its range rule.
Column wholeNumber(const char *title, int number, qint64 maximum, bool (*valid)(const Commodity50Row &))
{
    // `number` is a Commodity50Row::Number, not a grid column. The maximum bounds the editor, but
    // setNumber() takes any 32-bit value, so a row can hold more, and `valid` is what judges it.
    Column column = Column::numberColumn(title, number, CellEditor::wholeNumber(0, maximum));
    column.valid = valid;
    return column;
}

} // namespace

// The columns built ahead of the list are those that get a rule after their factory call, or need
// an editor wholeNumber() does not give; their order here means nothing.
QVector<GridColumn<Commodity50Row>> Goods50Columns::make(const GoodsCodes50::CodeList &taxSystems,
                                                         const GoodsCodes50::CodeList &taxRates,
                                                         const GoodsCodes50::CodeList &paymentSubjects,
                                                         const GoodsCodes50::CodeList &paymentMethods,
                                                         const GoodsCodes50::CodeList &markings,
                                                         const GoodsCodes50::CodeList &plannedStatuses,
                                                         const GoodsCodes50::CodeList &quantityMeasures)
{
    using R = Commodity50Row;
    Column name = Column::textColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Название"), &R::name,
                                     CellEditor::text(R::maxNameLength));
    // Typing's rule is the import's: no control characters.
    name.allowed = [](const QString &text) { return !hasControlCharacter(text); };
    // The rule a file's barcode meets, for typing and pasting too.
    Column barcode = Column::textColumn(
        QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Штрихкод"), &R::barcode,
        CellEditor::checkedText(R::maxBarcodeLength, [](const QString &text) {
            // barcodeAllowed() alone decides. TextCheck::barcode() is called just for a text
            // already refused, and its result becomes the answer.
            return R::barcodeAllowed(text) ? QString() : TextCheck::barcode(text, R::maxBarcodeLength);
        }));
    barcode.allowed = R::barcodeAllowed;
    barcode.valid = [](const R &row) { return row.barcodeValid(); };
    // The three functions stand in the order shown, edited, taken. The editor's bounds are the
    // ones priceAllowed() tests again in takePrice().
    Column price = Column::customColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Цена"),
                                        {shownPrice, editedPrice, takePrice}, samePrice,
                                        CellEditor::money(0, R::maxPrice));
    price.valid = [](const R &row) { return row.priceValid(); };
    // Not made by wholeNumber(), whose editors start at 0. departmentValid() also accepts 0, so a
    // row that holds 0 does not fail the rule although the editor starts at 1.
    Column department = Column::numberColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Номер отдела"),
                                             R::Department, CellEditor::wholeNumber(1, 5));
    department.valid = [](const R &row) { return row.departmentValid(); };
    Column plannedStatus = Column::codeColumn(
        QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Планируемый статус маркированного товара"),
        R::PlannedStatus, plannedStatuses);
    // The rule is fixed, 1 to 4 or 255, and does not consult the list of codes passed in.
    plannedStatus.valid = [](const R &row) { return row.plannedStatusValid(); };
    Column quantityMeasure =
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Мера количества предмета расчета"),
                           R::QuantityMeasure, quantityMeasures);
    quantityMeasure.valid = [](const R &row) { return row.quantityMeasureValid(); };
    // This order is the grid's, and Number has another: payment method is 3 and payment subject 4
    // there, while here the subject comes sixth and the method seventh, counting from 0. In the
    // fraction's rule 1 of 2 passes and 2 of 2 fails, and a 0 in either part passes.
    return {
        name,
        barcode,
        price,
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Система налогообложения"),
                           R::TaxSystem, taxSystems),
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Ставка налога"), R::TaxNumber,
                           taxRates),
        department,
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Признак предмета расчёта"),
                           R::PaymentSubject, paymentSubjects),
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Признак способа расчёта"),
                           R::PaymentMethod, paymentMethods),
        wholeNumber(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Номер поставщика"), R::SupplierNumber, 16,
                    [](const R &row) { return row.supplierNumberValid(); }),
        wholeNumber(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Номер единиц измерения"), R::UnitNumber,
                    16, [](const R &row) { return row.unitNumberValid(); }),
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Тип маркировки"), R::Marking,
                           markings),
        Column::checkColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Запрашивать цену"), &R::askPrice),
        Column::checkColumn(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Использовать товар"), &R::used),
        plannedStatus,
        quantityMeasure,
        // The numerator carries the fraction's rule: the denominator is the bound.
        wholeNumber(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Числитель дробной части предмета расчета"),
                    R::FractionNumerator, 16, [](const R &row) { return row.fractionValid(); }),
        wholeNumber(
            QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Знаменатель дробной части предмета расчета"),
            R::FractionDenominator, 16, nullptr),
        wholeNumber(QT_TRANSLATE_NOOP("Korvel50ModelCommodities", "Номер агента"), R::AgentNumber, 16,
                    [](const R &row) { return row.agentNumberValid(); }),
    };
}
