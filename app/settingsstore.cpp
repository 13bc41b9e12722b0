/*
 * Opens a new QSettings on each call, over the INI file last given to useFile() or, with an empty
 * path, the default store.
 */
#include "settingsstore.h"

namespace {
QString &overridePath()
{
    static QString path;
    return path;
}
} // namespace

std::unique_ptr<QSettings> SettingsStore::open()
{
    if (!overridePath().isEmpty())
        return std::make_unique<QSettings>(overridePath(), QSettings::IniFormat);
    return std::make_unique<QSettings>();
}

void SettingsStore::useFile(const QString &iniPath) { overridePath() = iniPath; }
