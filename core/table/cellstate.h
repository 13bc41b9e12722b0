#ifndef CELLSTATE_H
#define CELLSTATE_H

#include <QVariant>

// State of one grid cell; the grid colours its background by it. The values
// are stable: models keep them as plain ints.
enum CellState {
    Normal = 0,   // unchanged
    Changed = 1,  // differs from what the device holds, or nothing read yet
    ReadOnly = 2, // cannot be edited
    Disabled = 3, // a disabled entry
    Invalid = 4   // out of its allowed range
};

// Roles of the cells beyond Qt's own: the tables say what a cell is, the grid
// decides how that looks.
enum CellRole {
    // A CellState as an int; an invalid QVariant for Normal.
    CellStateRole = Qt::UserRole + 0x100,
    // true on the cell that shows a row's problems (its tool tip names them);
    // an invalid QVariant elsewhere.
    CellProblemRole
};

// The value of CellStateRole for `state`: invalid for Normal and unknown values.
QVariant stateValue(int state);

#endif // CELLSTATE_H
