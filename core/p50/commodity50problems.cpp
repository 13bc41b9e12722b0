/*
 * Turns the validity checks of a goods record into translated messages. The functions for a single
 * value return an empty string when it passes, and of() gathers their results with those of the
 * numeric columns into one text joined by semicolons. For most values the row itself decides
 * whether they are valid, and the limits given here only word the message.
 */
#include "core/p50/commodity50problems.h"

#include "core/p50/commodity50row.h"
#include "core/table/controlcharacters.h"
#include "core/table/localenumber.h"

#include <QStringList>

QString Commodity50Problems::incomplete()
{
    return tr("Запись не была прочитана с устройства полностью и не записывается, "
              "чтобы не затереть её значения на устройстве. Прочитайте таблицу заново");
}

QString Commodity50Problems::barcode(const Commodity50Row &row)
{
    if (row.barcodeValid())
        return QString();
    return tr("Штрихкод «%1» должен состоять только из цифр, не более %2")
        .arg(row.barcode.toString())
        .arg(Commodity50Row::maxBarcodeLength);
}

QString Commodity50Problems::price(const Commodity50Row &row)
{
    if (row.priceValid())
        return QString();
    return tr("Цена %1 вне допустимого диапазона: от 0 до %2")
        .arg(LocaleNumber::price(row.price), LocaleNumber::price(Commodity50Row::maxPrice));
}

QString Commodity50Problems::name(const Commodity50Row &row)
{
    // Length is tested first and ends the function, so a name that is both too long and holds
    // control characters is reported for its length only.
    if (row.name.size() > Commodity50Row::maxNameLength)
        return tr("Название длиннее %1 символов").arg(Commodity50Row::maxNameLength);
    if (row.name.anyOf(isControlCharacter))
        return tr("Название должно быть %1").arg(controlCharacterRule());
    return QString();
}

QString Commodity50Problems::of(const Commodity50Row &row, const Title &title)
{
    using M = Commodity50Columns;
    QStringList problems;
    if (row.incomplete())
        problems << incomplete();
    // Valid values add empty strings here; they are removed before the join.
    problems << name(row) << barcode(row) << price(row);
    // The maximum is only printed, never compared, so it has to match the limit the row applies. A
    // refused department of 7 is reported as outside 0 to 5.
    const auto range = [&](bool valid, int column, qint64 value, int maximum) {
        if (!valid) {
            problems << tr("Значение %1 в столбце «%2» вне допустимого диапазона: от 0 до %3")
                            .arg(value)
                            .arg(title(column))
                            .arg(maximum);
        }
    };
    range(row.departmentValid(), M::Department, row.department(), 5);
    range(row.supplierNumberValid(), M::SupplierNumber, row.supplierNumber(), 16);
    range(row.unitNumberValid(), M::UnitNumber, row.unitNumber(), 16);
    // The allowed codes are not one continuous range, so the shared wording does not fit.
    if (!row.plannedStatusValid()) {
        problems << tr("Значение %1 в столбце «%2» не из списка: допустимы 1, 2, 3, 4 и 255")
                        .arg(row.plannedStatus())
                        .arg(title(M::PlannedStatus));
    }
    range(row.quantityMeasureValid(), M::QuantityMeasure, row.quantityMeasure(), 255);
    if (!row.fractionValid()) {
        problems << tr("Значение %1 в столбце «%2» должно быть меньше значения %3 в столбце «%4»")
                        .arg(row.fractionNumerator())
                        .arg(title(M::FractionNumerator))
                        .arg(row.fractionDenominator())
                        .arg(title(M::FractionDenominator));
    }
    range(row.agentNumberValid(), M::AgentNumber, row.agentNumber(), 16);
    // Without this, each valid text would leave a stray separator, and a valid row would not give
    // an empty result.
    problems.removeAll(QString());
    return problems.join(QStringLiteral("; "));
}
