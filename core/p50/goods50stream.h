#ifndef GOODS50STREAM_H
#define GOODS50STREAM_H

#include "core/p50/commodity50row.h"
#include "core/table/idkeyedimport.h"

#include <QIODevice>
#include <QList>
#include <QStringList>

// Reads a table file whose platform 5.0 goods section may hold a million
// rows: the section's data rows go from the file's bytes straight into goods
// rows (the header resolved once to each column's conversion, plain numbers
// and barcodes parsed from the bytes, no string per cell), the rest of the
// file through the usual reader (readTableFile). The result is what the
// usual reading and Goods50Csv::import give for the same bytes.
//
// The fast way takes the goods rows as the program or a spreadsheet writes
// them: every field quoted, or not quoted and free of quotes and control
// characters (the spaces around it dropped, as the usual reader drops them);
// nothing between a closing quote and the next ";" or line end; as many
// fields as the header; the title quoted or not, with a spreadsheet's empty
// cells after it or without. A cell it cannot convert at once
// (a cell refused, a number with a sign) is decoded and goes through the
// import's own rules, so its report is the usual one. A file whose goods
// section is written otherwise is left to the usual reading (read answers
// false).
class Goods50Stream
{
public:
    struct File
    {
        // The file's rows as readTableFile gives them, each goods data row
        // replaced by one shared placeholder row (so other sections keep
        // their file lines and the goods rows are not held twice).
        QList<QStringList> rows;
        IdKeyedImport<Commodity50Row>::Result goods;
    };

    // How much of the file is held at once: a row longer than that, or the
    // part before the goods section, widens it. Small enough for the bytes
    // read to be parsed while they are still in the processor's cache.
    static constexpr qsizetype defaultWindow = 256 << 10;

    // Reads a file (a device that can seek, read from its start). False
    // when it is not a file this reads (file is then empty).
    static bool read(QIODevice &device, const IdKeyedImport<Commodity50Row> &import, File &file,
                     qsizetype windowBytes = defaultWindow);
    // The same for bytes in memory.
    static bool read(const char *data, qsizetype size, const IdKeyedImport<Commodity50Row> &import,
                     File &file, qsizetype windowBytes = defaultWindow);
};

#endif // GOODS50STREAM_H
