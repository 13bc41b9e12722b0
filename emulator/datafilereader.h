#ifndef DATAFILEREADER_H
#define DATAFILEREADER_H

#include "devicedata.h"

#include <QString>

// Reads the emulator's data file a chunk at a time: the goods arrays go
// straight into records, the small tables through JSON values, every value
// checked. Parts missing from the file (a platform, a table) come from the
// demo content.
class DataFileReader
{
public:
    // Why the file cannot be taken; empty when `data` holds its tables.
    static QString read(const QString &path, DeviceData *data);
};

#endif // DATAFILEREADER_H
