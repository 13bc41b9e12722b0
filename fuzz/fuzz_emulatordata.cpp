// The emulator's data file parser on arbitrary bytes: a file it cannot take is
// put aside with a DeviceError, never a crash. A file it takes is saved, loaded
// and saved again: both saves give the same bytes.
#include "fuzzapplication.h"

#include "deviceerror.h"
#include "emulatorstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *folder = nullptr;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDir dir(folder->path());
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
    const QString path = dir.filePath(QStringLiteral("device.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    DeviceData loaded;
    try {
        loaded = EmulatorStore::load(path);
    } catch (const DeviceError &) {
        return 0; // refused and put aside, as the emulator reports it
    }
    const QString first = dir.filePath(QStringLiteral("first.json"));
    const QString second = dir.filePath(QStringLiteral("second.json"));
    EmulatorStore::save(first, loaded);
    EmulatorStore::save(second, EmulatorStore::load(first));
    if (fileBytes(first) != fileBytes(second)) {
        std::fprintf(stderr, "Property failed: a data file saved, loaded and saved again differs\n");
        std::abort();
    }
    return 0;
}
