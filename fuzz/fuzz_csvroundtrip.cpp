// The CSV reader on arbitrary bytes: no crash, and what it reads, written with
// encodeCsv and read again, gives the same rows (when Windows-1251 holds every
// value), and writing those rows again gives the same bytes.
#include "fuzzapplication.h"

#include "core/csv/csvfile.h"

#include <cstddef>
#include <cstdint>

namespace {

// Windows-1251 bytes whose first letter past ASCII opens a well-formed UTF-8
// sequence: text that was UTF-8 read as Windows-1251 ("РўР°Р±"). Without a
// mark the reader cannot tell such a file from UTF-8, so it may read it back
// as UTF-8: a known limit (README.md, crashes-open/), left out of the
// property. Real Windows-1251 text fails UTF-8 at its first letters.
bool looksLikeUtf8(const QByteArray &bytes)
{
    const auto *at = reinterpret_cast<const uchar *>(bytes.constData());
    const auto *end = at + bytes.size();
    while (at < end && *at < 0x80)
        ++at;
    if (at == end)
        return false;
    const int continuations = *at >= 0xC2 && *at <= 0xDF   ? 1
                              : *at >= 0xE0 && *at <= 0xEF ? 2
                              : *at >= 0xF0 && *at <= 0xF4 ? 3
                                                           : -1;
    if (continuations < 0 || end - at <= continuations)
        return false;
    for (int i = 1; i <= continuations; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return false;
    }
    return true;
}

} // namespace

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
    if (!ok || looksLikeUtf8(written))
        return 0;
    const QList<QStringList> again = FuzzApplication::readRows(written);
    if (again != rows)
        FuzzApplication::fail("rows read, written and read again differ", rows, again);
    bool okAgain = false;
    if (encodeCsv(again, &okAgain) != written || !okAgain)
        FuzzApplication::fail("rows written twice give other bytes", rows, again);
    return 0;
}
