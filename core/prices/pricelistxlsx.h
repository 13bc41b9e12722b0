#ifndef PRICELISTXLSX_H
#define PRICELISTXLSX_H

#include "core/prices/pricelistsheet.h"

#include <QString>
#include <QStringList>

class PriceListZip;

// An Office Open XML workbook (.xlsx): its sheets' names and the cells of
// one sheet as texts. Numbers come as numbers (sheetNumberText), strings
// from the shared table or the cell itself, booleans as 1 and 0; formulas
// as the value they last had.
class PriceListXlsx
{
public:
    // The workbook's sheets in order; false with `error` (Russian) when the
    // archive is no workbook.
    static bool sheetNames(const PriceListZip &zip, QStringList *names, QString *error);
    static bool readSheet(const PriceListZip &zip, int sheet, PriceListSheet *out, QString *error);
};

#endif // PRICELISTXLSX_H
