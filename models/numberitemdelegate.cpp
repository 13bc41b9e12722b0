/*
 * Builds a whole-number validator for the range and hands it to the base.
 */
#include "models/numberitemdelegate.h"

#include "models/decimalvalidator.h"

NumberItemDelegate::NumberItemDelegate(qint64 minimum, qint64 maximum, QObject *parent)
    : NumericItemDelegate(DecimalValidator::wholeNumbers(minimum, maximum), parent)
{
}
