// The emulator's connection settings on arbitrary JSON text: refused with a
// reason or taken, never a crash; settings taken, written as JSON text and
// parsed again, give the same JSON.
#include "fuzzapplication.h"

#include "emulatorsettings.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    EmulatorSettings settings;
    QString error;
    if (!EmulatorSettings::fromJsonText(text, &settings, &error)) {
        if (error.isEmpty()) {
            std::fprintf(stderr, "Property failed: settings refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    EmulatorSettings again;
    if (!EmulatorSettings::fromJsonText(settings.toJsonText(), &again, &error) ||
        again.toJson() != settings.toJson()) {
        std::fprintf(stderr, "Property failed: settings written and parsed again differ: %s\n%s\n%s\n",
                     qPrintable(error), qPrintable(settings.toJsonText()), qPrintable(again.toJsonText()));
        std::abort();
    }
    return 0;
}
