#ifndef PRICELISTFILE_H
#define PRICELISTFILE_H

#include "core/prices/pricelistcsv.h"
#include "core/prices/pricelistsheet.h"

#include <QChar>
#include <QString>
#include <QStringList>

// A price list file as the user gives it: CSV or TSV text, an .xlsx
// workbook or an .ods spreadsheet, told apart by their bytes, not the name.
// Only a regular file is read (a pipe or a device would never end), and
// only as much of it as PriceListLimits allows.
class PriceListFile
{
public:
    enum class Kind { Text, Xlsx, Ods };

    struct Options
    {
        // Text files: what to read them as; Auto and a null separator detect.
        PriceListCsv::Encoding encoding = PriceListCsv::Encoding::Auto;
        QChar separator;
        // Spreadsheets: the sheet, from 0; -1: the first whose rows have a
        // header a price list has (the first sheet when none has).
        int sheet = -1;
    };

    struct Result
    {
        bool ok = false;
        // Why the file was not read, a whole Russian sentence naming the file.
        QString error;
        Kind kind = Kind::Text;
        // Text: what was used (detected, or as given).
        PriceListCsv::Encoding encoding = PriceListCsv::Encoding::Auto;
        QChar separator;
        // Spreadsheets: every sheet's name, and the one read.
        QStringList sheetNames;
        int sheetIndex = 0;
        PriceListSheet sheet;
    };

    static Result read(const QString &path, const Options &options);
    static Result read(const QString &path) { return read(path, Options()); }
    // The file's bytes, for a regular file of at most PriceListLimits::maxFileBytes;
    // false with the reason (Russian, without the file's name) otherwise.
    static bool readBytes(const QString &path, QByteArray *bytes, QString *reason);
};

#endif // PRICELISTFILE_H
