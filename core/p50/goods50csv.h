#ifndef GOODS50CSV_H
#define GOODS50CSV_H

#include "core/p50/commodity50row.h"
#include "core/table/idkeyedimport.h"
#include "core/table/overreadcolumns.h"

#include <QStringList>

// The goods section of the CSV file as a platform 5.0 device's goods table
// writes and reads it: title, header, one record's cells, and the import keyed
// by Id (which also takes the platform 2.5 goods section, whose columns are a
// subset). Barcodes and prices from a file pass the editor's rules.
class Goods50Csv
{
public:
    static QString title();
    static QStringList header();
    static QStringList cells(int id, const Commodity50Row &row);
    // The row as the file holds the cells (quoted, ";", CR LF) at `out`,
    // which has room for encodedBound(row) bytes: the end. Null when a
    // text holds a character Windows-1251 lacks (cells() then tell which).
    static char *encode(char *out, int id, const Commodity50Row &row);
    static qsizetype encodedBound(const Commodity50Row &row);
    static IdKeyedImport<Commodity50Row> import(int maxId);
    // The section's columns for an import over what was read.
    static OverReadColumns<Commodity50Row> overReadColumns();

    // What a column of the section holds, by its header text, for a reader
    // that takes plain cells straight from the file's bytes (as import's
    // setters take them); Ignored for a column the import does not take.
    struct ColumnKind
    {
        enum Kind { Ignored, Name, Barcode, Price, Flags, Number } kind = Ignored;
        int number = -1; // of a Number: which of the row's numbers
    };
    static ColumnKind columnKind(const QString &header);
};

#endif // GOODS50CSV_H
