#ifndef DEVICECONNECTION_H
#define DEVICECONNECTION_H

#include "core/device/deviceinfo.h"
#include "core/table/operationresult.h"

#include <QCoreApplication>
#include <QString>

#include <atomic>

// The connection to the device through the driver, made the same way by the
// window and the command line: the driver settings applied, the device
// opened and asked what it is (a supported model, and its platform), closed.
// Only open() exchanges with the device, so the front ends run it on a
// worker; the other calls talk to the driver alone, on the caller's thread.
class DeviceConnection
{
    Q_DECLARE_TR_FUNCTIONS(DeviceConnection)

public:
    // What to do when the driver refuses a settings text.
    enum class Refusal {
        // The driver goes on with the settings in force (the window: the
        // user sees and changes them in the driver's dialog).
        KeepCurrent,
        // The settings fail: going on would reach another device than the
        // one meant (the command line).
        Fail,
    };
    enum class Applied { Yes, Refused, NoDriver };

    // Loads the driver library if it is not loaded yet; throws when it cannot be.
    static void loadDriver();
    // Hands `json` to the driver (empty: the driver keeps its own) and has it
    // take the settings. Other than Yes with a Russian `error`: the driver
    // refused them, or could not be loaded at all.
    static Applied applySettings(const QString &json, Refusal refusal, QString *error = nullptr);
    // Opens the connection set in the driver and learns the device; a model
    // this program does not serve fails. A cancel is honoured between
    // exchanges (the result then says nothing of the device).
    static OperationResult open(DeviceInfo *device, const std::atomic_bool *canceled);
    // Closes the connection; throws what the driver says when that fails.
    static void close();
    // Closes the connection, if the driver can be had at all; a failure
    // changes nothing done.
    static void closeQuietly();
    // Closes the connection the driver holds open, if any; failures ignored.
    static void closeIfOpened();
    // The driver's connection settings now, as its JSON text; throws.
    static QString settings();
    // The driver's own settings dialog, on the GUI thread: `parentWindow` is
    // the native handle of the window it belongs to. True when the user
    // accepted it; throws when the driver shows none.
    static bool showProperties(void *parentWindow);
};

#endif // DEVICECONNECTION_H
