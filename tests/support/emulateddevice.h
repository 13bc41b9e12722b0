#ifndef EMULATEDDEVICE_H
#define EMULATEDDEVICE_H

#include "core/settings/settingsstore.h"

#include "driver/driverhelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Points the driver at an emulated 5.0 device (model 72) keeping its tables in
// `dataFile`, and stores the settings as the window stores them after a
// connection, so a window started now connects to it.
inline void useEmulatedDevice(Kdrv &kdrv, const QString &dataFile)
{
    const QJsonObject settings{{"modelCode", 72},
                               {"platform", "5.0"},
                               {"serialNumber", "0072000000000042"},
                               {"dataFile", dataFile},
                               {"delayMs", 0}};
    const QString json = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    driverApplySettings(kdrv, json);
    SettingsStore::open()->setValue("driverSettings", json);
}

#endif // EMULATEDDEVICE_H
