// The CSV reader on arbitrary bytes: no crash, and what it reads, written with
// encodeCsv and read again, gives the same rows (when Windows-1251 holds every
// value), and writing those rows again gives the same bytes.
#include "fuzzapplication.h"

#include "models/csvfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QStringList> rows =
        FuzzApplication::readRows(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    bool ok = false;
    const QByteArray written = encodeCsv(rows, &ok);
    if (!ok)
        return 0;
    const QList<QStringList> again = FuzzApplication::readRows(written);
    if (again != rows)
        FuzzApplication::fail("rows read, written and read again differ", rows, again);
    bool okAgain = false;
    if (encodeCsv(again, &okAgain) != written || !okAgain)
        FuzzApplication::fail("rows written twice give other bytes", rows, again);
    return 0;
}
