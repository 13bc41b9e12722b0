// The goods section read straight from a file's bytes (Goods50Stream): for
// every input it takes, it gives what the usual reading gives for the same
// bytes (CSV reader, spreadsheet padding dropped, Goods50Csv's import): the
// same goods rows, the same lines left out with the same reports, and the
// same rows of the other sections at the same file lines.
#include "fuzzapplication.h"

#include "core/csv/csvfile.h"
#include "core/csv/csvsections.h"
#include "core/p50/goods50csv.h"
#include "core/p50/goods50stream.h"
#include "core/p50/korvel50modelcommodities.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "streamed goods differ from the usual reading: %s\n", what);
        std::abort();
    }
}

bool sameRow(const Commodity50Row &a, const Commodity50Row &b)
{
    return a == b && a.deviceFlags() == b.deviceFlags() && a.incomplete() == b.incomplete();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    // Few records: a fuzzed Id far beyond them costs a report, not a million rows.
    const IdKeyedImport<Commodity50Row> import = Goods50Csv::import(1000);
    Goods50Stream::File file;
    const bool taken = Goods50Stream::read(bytes, qsizetype(size), import, file);
    // A small window, cutting the file at other places, takes the same.
    Goods50Stream::File windowed;
    require(Goods50Stream::read(bytes, qsizetype(size), import, windowed, 16 + qsizetype(size % 61)) == taken,
            "a window takes the file otherwise");
    require(windowed.rows == file.rows && windowed.goods.badLines == file.goods.badLines &&
                windowed.goods.rows.size() == file.goods.rows.size(),
            "a window reads otherwise");
    for (int i = 0; i < file.goods.rows.size(); ++i)
        require(sameRow(windowed.goods.rows.at(i), file.goods.rows.at(i)), "a window's row");
    if (!taken) {
        require(file.rows.isEmpty() && file.goods.rows.isEmpty(), "a file not taken leaves rows");
        return 0;
    }
    QByteArray copy = QByteArray::fromRawData(bytes, int(size));
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QList<QStringList> rows;
    require(readCsv(buffer, rows), "the usual reading failed");
    dropSpreadsheetPadding(rows);
    const IdKeyedImport<Commodity50Row>::Result usual = import.run(rows);

    require(file.goods.found && usual.found, "section found");
    require(file.goods.taken == usual.taken, "rows taken");
    require(file.goods.badLines == usual.badLines, "lines left out");
    require(file.goods.problem == usual.problem, "problem");
    require(file.goods.rows.size() == usual.rows.size(), "row count");
    for (int i = 0; i < usual.rows.size(); ++i)
        require(sameRow(file.goods.rows.at(i), usual.rows.at(i)), "row");
    require(file.rows.size() == rows.size(), "file rows");
    const int title = import.titleRow(rows);
    const int goodsEnd = title + 2 + file.goods.taken + file.goods.badLines.size();
    for (int i = 0; i < rows.size(); ++i)
        require((i >= title + 2 && i < goodsEnd) || file.rows.at(i) == rows.at(i), "other rows");
    require(tableFilePlatform(file.rows) == tableFilePlatform(rows), "platform");
    return 0;
}
