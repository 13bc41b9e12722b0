#ifndef DEVICEERROR_H
#define DEVICEERROR_H

#include <QString>

// Error codes the emulated device and its driver answer. The last four are the
// ones callers give a meaning of their own (see driver/kdrv10.h).
enum EmulatorErrorCode {
    ErrorNone = 0,
    ErrorNotOpened = 1,      // a device call while the connection is closed
    ErrorBadSettings = 2,    // connection settings that cannot be taken
    ErrorNoLink = 3,         // the device does not answer (failures on cue)
    ErrorDataFile = 4,       // the data file cannot be read or written
    ErrorBadParameter = 7,   // a missing, ill-typed or out-of-range parameter or argument
    ErrorNotSupported = 8,   // a command or table this device does not know
    ErrorNoAnswer = 9,       // no further answer value to step to
    ErrorInternal = 14,      // anything unexpected inside the emulator
    ErrorNoMoreUsers = 26,   // 5.0 user read past the last user
    ErrorNoMoreRecords = 75, // 2.5 raw access past the last row
    ErrorNoSuchRecord = 256, // 5.0 read of a record or text that does not exist
    ErrorDefragment = 257    // 5.0 text write: the text memory must be defragmented first
};

// A failed call; thrown inside the library and turned into the handle's last
// error at the C boundary, never across it.
struct DeviceError
{
    int code;
    QString description;
};

#endif // DEVICEERROR_H
