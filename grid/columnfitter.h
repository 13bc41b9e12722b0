#ifndef COLUMNFITTER_H
#define COLUMNFITTER_H

#include <QList>
#include <QVector>

class QTableView;

// Fits the columns of a view that have no fixed width to their contents each
// time its model goes from no rows to some (a read or an import), once, rather
// than keeping them fitted through the header: a ResizeToContents section
// measures the rows again on every batch a read publishes. Before the first
// rows only the titles can be measured, and a value is often wider than its
// title (a 13-digit barcode). The columns stay resizable by the user, and a
// column the view lists in its userSizedColumnsProperty (a QVariantList of
// column numbers: widths the user chose and the program remembers) is left
// as it is. A column fitted never gets narrower than its entry in
// `leastWidths` (0 or none: its contents alone).
void fitColumnsOnFirstRows(QTableView *view, const QList<int> &fixedColumns,
                           const QVector<int> &leastWidths = {});

// The goods tables' first widths: every column to its title, the name, price,
// taxation system and tax columns at fixed widths, then fitted on the first
// rows as above.
void sizeGoodsColumns(QTableView *view, int name, int price, int taxSystem, int taxNumber);

extern const char userSizedColumnsProperty[];

#endif // COLUMNFITTER_H
