#ifndef CELLCOLORS_H
#define CELLCOLORS_H

#include <QColor>
#include <QVariant>

// Background of a cell in a CellState: a QColor for Changed..Invalid, an
// invalid QVariant (no background) for Normal and unknown values.
QVariant stateColor(int state);

// Black or white, whichever reads better on the background; an invalid
// QVariant for an invalid colour (no background: keep the default text colour).
QVariant contrastTextColor(const QColor &background);

#endif // CELLCOLORS_H
