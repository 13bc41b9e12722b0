#ifndef DRIVERHELPERS_H
#define DRIVERHELPERS_H

#include "driver/driverexception.h"
#include "driver/driverparam.h"
#include "driver/kdrv.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

using Korvel::Kdrv::Kdrv;

// The process-wide driver wrapper, created on first use. If creating it
// throws, nothing is kept and the next call tries again.
Kdrv &driverInstance();
// Test hook: while set, driverInstance() answers this object (not owned).
void setDriverInstanceOverride(Kdrv *instance);

// Throwing helpers: a negative driver result becomes a DriverException.
void driverOpen(Kdrv &drv);
void driverClose(Kdrv &drv);
void driverQueryData(Kdrv &drv);
void driverReadModelFlags(Kdrv &drv);
void driverReadSettingRaw(Kdrv &drv);
void driverWriteSettingRaw(Kdrv &drv);
void driverCommitSettings(Kdrv &drv);
void driverBeginReadRecords(Kdrv &drv);
void driverReadNextRecord(Kdrv &drv);
void driverEndReadRecords(Kdrv &drv);
void driverApplySettings(Kdrv &drv, const QString &json);

// Sets one parameter by the variant's type; DriverException code 7 for a value
// or type the driver cannot take.
void setDriverParam(Kdrv &drv, uint32_t id, const QVariant &value);
void setDriverParams(Kdrv &drv, const DriverParams &params);

// Getters throw as the calls above do: a failed getter has no value.
int driverParamInt(Kdrv &drv, uint32_t id);
bool driverParamBool(Kdrv &drv, uint32_t id);
double driverParamDouble(Kdrv &drv, uint32_t id);
QString driverParamString(Kdrv &drv, uint32_t id);
QByteArray driverParamBytes(Kdrv &drv, uint32_t id);
QString driverSettingsJson(Kdrv &drv);
// 0 when the user accepted the driver's properties dialog, positive when not;
// a negative result (no dialog at all) throws. `parentWindow`: the native
// handle of the window the dialog belongs to (a widget's winId()), or null.
int driverShowProperties(Kdrv &drv, void *parentWindow);
bool driverIsOpened(Kdrv &drv);

#endif // DRIVERHELPERS_H
