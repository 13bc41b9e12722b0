#ifndef VIEWDESCRIPTION_H
#define VIEWDESCRIPTION_H

#include "core/table/celleditor.h"

#include <QVector>

// How a table wants its grid: the editor of each column (or of each row, in a
// table of named values), the columns' widths and how the rest is sized. The
// grid layer builds delegates and sizes from it.
struct ViewDescription
{
    enum Sizing {
        AsIs,       // only the widths given
        Goods,      // the goods columns below, the rest fitted on the first rows
        ToContents, // every column to its contents, then the widths given
        StretchLast // the last column takes the rest of the width
    };

    // By column, or by row when byRow; a missing entry or Default: the grid's own.
    QVector<CellEditor> editors;
    bool byRow = false;
    // By column; 0 leaves a column as sizing makes it.
    QVector<int> widths;
    Sizing sizing = AsIs;
    // Goods sizing: the name, price and tax columns.
    int nameColumn = -1;
    int priceColumn = -1;
    int taxSystemColumn = -1;
    int taxNumberColumn = -1;
    // Plus and minus buttons at the current row, to add and remove records.
    bool rowButtons = false;
};

#endif // VIEWDESCRIPTION_H
