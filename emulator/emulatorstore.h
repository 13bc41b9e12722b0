#ifndef EMULATORSTORE_H
#define EMULATORSTORE_H

#include "devicedata.h"

#include <QString>

// The data file of an emulated device: JSON text holding the tables of both
// platforms, keyed by platform ("5.0", "2.5"), replaced atomically on save.
namespace EmulatorStore {

// What the file says it is; a file of another name or version is not taken.
constexpr char formatName[] = "lemris-emulator-data";
constexpr int formatVersion = 1;

// Loads the tables. A missing file is created with demo content. A file that
// cannot be read or understood is renamed to "<name>.corrupt-<time>" (never
// overwritten), a new one with demo content takes its place, and a
// DeviceError tells where the old one went. Throws DeviceError as well when
// the file can be neither read nor put aside, or the new one not written.
DeviceData load(const QString &path);

// Replaces the file atomically; throws DeviceError on failure.
void save(const QString &path, const DeviceData &data);

} // namespace EmulatorStore

#endif // EMULATORSTORE_H
