#include "core/p25/korvel25texttable.h"

#include "driver/driverhelpers.h"

namespace Korvel25Raw {

namespace {

// Points the driver at one field; the order of the four is the device's.
void address(Kdrv &drv, int table, int row, int field, int valueKind)
{
    setDriverParam(drv, KDRV_PARAM_SETTING_TABLE, table);
    setDriverParam(drv, KDRV_PARAM_SETTING_ROW, row);
    setDriverParam(drv, KDRV_PARAM_SETTING_FIELD, field);
    setDriverParam(drv, KDRV_PARAM_SETTING_VALUE_KIND, valueKind);
}

} // namespace

bool readText(int table, int row, int field, int valueKind, QString &text)
{
    Kdrv &drv = driverInstance();
    address(drv, table, row, field, valueKind);
    // Only the read's own answer tells the end; the same code from a setter
    // or the getter is a failure like any other.
    try {
        driverReadSettingRaw(drv);
    } catch (const DriverException &e) {
        if (e.code() != endOfTable)
            throw;
        return false;
    }
    text = driverParamString(drv, KDRV_PARAM_SETTING_VALUE).trimmed();
    return true;
}

void writeText(int table, int row, int field, int valueKind, const QString &text)
{
    Kdrv &drv = driverInstance();
    address(drv, table, row, field, valueKind);
    setDriverParam(drv, KDRV_PARAM_SETTING_VALUE, text);
    driverWriteSettingRaw(drv);
}

} // namespace Korvel25Raw
