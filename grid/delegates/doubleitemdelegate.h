#ifndef DOUBLEITEMDELEGATE_H
#define DOUBLEITEMDELEGATE_H

#include "grid/delegates/numericitemdelegate.h"

// Decimal values in minimum..maximum with up to two decimals, shown and typed
// as the user's locale writes them ("96,50" in Russian); "." is taken too.
class DoubleItemDelegate : public NumericItemDelegate
{
    Q_OBJECT

public:
    DoubleItemDelegate(double minimum, double maximum, QObject *parent = nullptr);
};

#endif // DOUBLEITEMDELEGATE_H
