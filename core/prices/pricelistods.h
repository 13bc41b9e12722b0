#ifndef PRICELISTODS_H
#define PRICELISTODS_H

#include "core/prices/pricelistsheet.h"

#include <QString>
#include <QStringList>

class PriceListZip;

// An OpenDocument spreadsheet (.ods): its sheets' names and the cells of one
// sheet as texts. Numbers come from the value a cell stores, not the text it
// shows (a barcode shown as «4,60785E+12» reads as its digits); repeated
// rows and cells are expanded only where they hold text, within the limits.
class PriceListOds
{
public:
    static bool sheetNames(const PriceListZip &zip, QStringList *names, QString *error);
    static bool readSheet(const PriceListZip &zip, int sheet, PriceListSheet *out, QString *error);
};

#endif // PRICELISTODS_H
