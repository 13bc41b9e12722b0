/*
 * Passes the numeric base a parentless whole-number validator, which the base adopts.
 */
#include "grid/delegates/numberitemdelegate.h"

#include "grid/delegates/decimalvalidator.h"

NumberItemDelegate::NumberItemDelegate(qint64 minimum, qint64 maximum, QObject *parent)
    : NumericItemDelegate(DecimalValidator::wholeNumbers(minimum, maximum), parent)
{
}
