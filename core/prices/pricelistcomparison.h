#ifndef PRICELISTCOMPARISON_H
#define PRICELISTCOMPARISON_H

#include "core/prices/pricelistmapping.h"
#include "core/prices/pricelistpreview.h"
#include "core/prices/pricelistsheet.h"

#include <QString>

class AbstractTableModel;

// Compares a price list with the goods table and says what applying it
// would do (a PriceListPreview), changing nothing. One pass over the goods
// (their keys into a hash) and one over the list: a list of a hundred
// thousand rows against a million goods takes about a second.
//
// A free place is a goods record with no name, no barcode and a zero price:
// the list's new goods go there, and no list is expected to mention it.
class PriceListComparison
{
public:
    struct Options
    {
        // Put the list's rows that match no goods at free places.
        bool addNew = false;
    };

    static PriceListPreview compute(const AbstractTableModel *goods, const PriceListSheet &sheet,
                                    const PriceListMapping &mapping, const Options &options);

    // Keys as records are found by them.
    static QString barcodeKey(const QString &barcode); // without leading zeros
    static QString nameKey(const QString &name);       // case folded, «ё» as «е», spaces simplified
};

#endif // PRICELISTCOMPARISON_H
