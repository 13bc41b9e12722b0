#ifndef DATAFILEWRITER_H
#define DATAFILEWRITER_H

#include "devicedata.h"

class QIODevice;

// Writes the emulator's data file by hand rather than through a
// QJsonDocument (a tree of a million goods records would take gigabytes):
// the small tables a line each, then the goods a record a line, handed to
// the device about a megabyte at a time.
class DataFileWriter
{
public:
    // False when the device did not take all of it.
    static bool write(QIODevice *device, const DeviceData &data);
};

#endif // DATAFILEWRITER_H
