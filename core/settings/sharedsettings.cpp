/*
 * Reads and writes single values of the settings store. Each call opens its own QSettings, uses it
 * for one value and destroys it at the end of the statement, which also writes a changed value
 * out, so nothing is cached between calls.
 */
#include "core/settings/sharedsettings.h"

#include "core/settings/settingsstore.h"

namespace {

// The keys, as the store has held them from the start.
const char driverSettingsKey[] = "driverSettings";
const char quantityKey[] = "quantity";
const char lastFolderKey[] = "lastFolder";

} // namespace

QString SharedSettings::driverSettings()
{
    return SettingsStore::open()->value(QLatin1String(driverSettingsKey)).toString();
}

void SharedSettings::setDriverSettings(const QString &json)
{
    SettingsStore::open()->setValue(QLatin1String(driverSettingsKey), json);
}

int SharedSettings::goodsQuantity()
{
    // A missing key gives allGoods, and a stored value that is no integer gives 0 through toInt,
    // which is the same number.
    return SettingsStore::open()->value(QLatin1String(quantityKey), allGoods).toInt();
}

void SharedSettings::setGoodsQuantity(int quantity)
{
    SettingsStore::open()->setValue(QLatin1String(quantityKey), quantity);
}

QString SharedSettings::lastFolder()
{
    return SettingsStore::open()->value(QLatin1String(lastFolderKey)).toString();
}

void SharedSettings::setLastFolder(const QString &folder)
{
    SettingsStore::open()->setValue(QLatin1String(lastFolderKey), folder);
}
