#ifndef CELLSTATE_H
#define CELLSTATE_H

#include <QColor>
#include <QVariant>

// State of one grid cell; decides its background colour. The values are
// stable: models keep them as plain ints.
enum CellState {
    Normal = 0,   // unchanged
    Changed = 1,  // differs from what the device holds, or nothing read yet
    ReadOnly = 2, // cannot be edited
    Disabled = 3, // a disabled entry
    Invalid = 4   // out of its allowed range
};

// Background for Qt::BackgroundRole: a QColor for Changed..Invalid, an invalid
// QVariant (no background) for Normal and unknown values.
QVariant stateColor(int state);

// Black or white, whichever reads better on the background; an invalid
// QVariant for an invalid colour (no background: keep the default text colour).
QVariant contrastTextColor(const QColor &background);

#endif // CELLSTATE_H
