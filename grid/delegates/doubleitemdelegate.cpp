/*
 * Passes the numeric base a parentless validator limited to two decimals, which the base adopts.
 */
#include "grid/delegates/doubleitemdelegate.h"

#include "grid/delegates/decimalvalidator.h"

DoubleItemDelegate::DoubleItemDelegate(double minimum, double maximum, QObject *parent)
    : NumericItemDelegate(DecimalValidator::fractions(minimum, maximum, 2), parent)
{
}
