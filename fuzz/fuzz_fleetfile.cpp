// The fleet's list of devices on arbitrary input: refused with a reason, or
// taken: every device's settings pass the rules of a single run, in the
// file's order, and no device is named twice.
#include "fuzzapplication.h"

#include "cli/fleetfile.h"
#include "cli/settingstext.h"

#include <QJsonObject>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The abort is what makes the fuzzer record the current input as a failure.
[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "Property failed: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    return 0;
}

// Parses the list once, then walks the devices, carrying the last line and the connections seen so
// far from one to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    QVector<FleetDevice> devices;
    QString error;
    if (!FleetFile::parse(text, &devices, &error)) {
        if (error.isEmpty())
            fail("a list refused without a reason", QString());
        if (!devices.isEmpty())
            fail("a refused list left devices", error);
        return 0;
    }
    if (devices.isEmpty())
        fail("a list taken without a device", QString());
    // Starting at 0 with a strict comparison demands lines from 1 upwards, each above the last: 2
    // then 5 passes, 5 then 5 fails.
    int line = 0;
    QSet<QString> connections;
    for (const FleetDevice &device : qAsConst(devices)) {
        if (device.line <= line)
            fail("devices out of the file's order", QString::number(device.line));
        line = device.line;
        QJsonObject settings;
        QString problem;
        // The raw text is parsed again on its own, so the text and the settings stored beside it
        // must agree.
        if (!SettingsText::check(device.text, &settings, &problem))
            fail("a device's settings a single run refuses", problem);
        if (settings != device.settings)
            fail("a device's settings differ from the text handed on", QString::fromUtf8(device.text));
        const QString connection = FleetFile::connectionOf(device.settings);
        // An empty connection is not compared, so several devices may have one.
        if (!connection.isEmpty() && connections.contains(connection))
            fail("one connection named twice", connection);
        connections.insert(connection);
    }
    return 0;
}
