// The import of every 5.0 table (goods, users, default commodity, suppliers,
// units, agents) from the rows of a fuzzed file, as the open command reads it.
#include "fuzztableimport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    importIntoTables(true, QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
