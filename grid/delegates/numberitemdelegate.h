#ifndef NUMBERITEMDELEGATE_H
#define NUMBERITEMDELEGATE_H

#include "grid/delegates/numericitemdelegate.h"

// Whole numbers in minimum..maximum. A fractional model value is shown and
// stored cut toward zero (12.9 -> 12), but only once the user typed a value.
class NumberItemDelegate : public NumericItemDelegate
{
    Q_OBJECT

public:
    NumberItemDelegate(qint64 minimum, qint64 maximum, QObject *parent = nullptr);
};

#endif // NUMBERITEMDELEGATE_H
