#ifndef PRICELISTMAPPING_H
#define PRICELISTMAPPING_H

#include "core/prices/pricelistsheet.h"

#include <QMap>
#include <QString>
#include <QStringList>

class AbstractTableModel;
class QSettings;

// Which columns of a price list go where in the goods table: the column
// that finds a goods record (its key) and the columns whose values go to
// goods fields. Guessed from the header's words, changed by the user, and
// remembered for the header's layout, so that the next file of the same
// supplier maps itself. The guess sets only the price: a supplier's names
// and other values change the goods only where the user maps them.
struct PriceListMapping
{
    enum class Key {
        Barcode, // the barcode, leading zeros aside
        Number,  // the record's number in the table, from 1
        Name     // the name, case and «ё»/«е» aside
    };

    // The header's row among the sheet's rows; -1 when the list has none
    // (every row is data).
    int headerRow = -1;
    Key key = Key::Barcode;
    int keyColumn = -1;
    // Goods column (the model's) -> the list's column.
    QMap<int, int> fields;
    // The list's column that names its goods (guessed; -1: none): shown for
    // rows the device lacks, and set as the name only when `fields` maps it.
    int nameColumn = -1;
    // The price: markup in percent, then rounded to this many kopecks (1, 10, 100).
    double markupPercent = 0;
    int roundKopecks = 1;

    // The row that looks most like a header among the first rows: the one
    // with the most cells naming a goods field; -1 when none does.
    static int findHeaderRow(const PriceListSheet &sheet);
    // The header's texts (empty when there is none).
    static QStringList headerOf(const PriceListSheet &sheet, int headerRow);
    // The mapping the header suggests for `goods`: the key and the price.
    static PriceListMapping guess(const PriceListSheet &sheet, const AbstractTableModel *goods);
    // The goods column a header names, or -1; `number` is set when it names
    // the record number (no column of the model).
    static int goodsColumnOf(const QString &header, const AbstractTableModel *goods, bool *number = nullptr);
    // The header as compared: case folded, «ё» as «е», punctuation as spaces.
    static QString normalized(const QString &text);

    // Remembered mappings, by the header's layout (its normalized cells).
    static QString layoutKey(const QStringList &header);
    void remember(QSettings &settings, const QStringList &header, const AbstractTableModel *goods) const;
    // The mapping remembered for this header, checked against the sheet's
    // columns and the goods table; false when none is (or it no longer fits).
    bool recall(QSettings &settings, const QStringList &header, int columnCount,
                const AbstractTableModel *goods);

    // The columns of the list, as the user knows them: the header's text, or
    // «Столбец N» where it has none.
    static QString columnTitle(const QStringList &header, int column);
    static QString keyName(Key key);
};

#endif // PRICELISTMAPPING_H
