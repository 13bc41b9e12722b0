/*
 * Builds a two-decimal validator for the range and hands it to the base.
 */
#include "models/doubleitemdelegate.h"

#include "models/decimalvalidator.h"

DoubleItemDelegate::DoubleItemDelegate(double minimum, double maximum, QObject *parent)
    : NumericItemDelegate(DecimalValidator::fractions(minimum, maximum, 2), parent)
{
}
