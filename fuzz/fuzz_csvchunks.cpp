// The CSV reader fed through short reads of any sizes gives the rows it gives
// when the whole file comes in one read. The input's first byte tells how many
// read sizes follow (1 to 8), each one byte (1 to 256); the rest is the file.
#include "fuzzapplication.h"
#include "shortreaddevice.h"

#include "core/csv/csvfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t count = 1 + data[0] % 8;
    if (size < 1 + count)
        return 0;
    QVector<int> sizes;
    for (size_t i = 0; i < count; ++i)
        sizes << 1 + data[1 + i];
    const QByteArray file(reinterpret_cast<const char *>(data + 1 + count), int(size - 1 - count));

    const QList<QStringList> whole = FuzzApplication::readRows(file);
    ShortReadDevice device(file, sizes);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QList<QStringList> pieces;
    if (!readCsv(device, pieces))
        FuzzApplication::fail("short reads fail the reader", whole, pieces);
    if (pieces != whole)
        FuzzApplication::fail("short reads give other rows than one read", whole, pieces);
    return 0;
}
