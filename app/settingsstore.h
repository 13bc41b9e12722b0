#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QSettings>
#include <QString>
#include <memory>

// The per-user settings store. Keys: geometry, state, quantity, driverSettings,
// lastFolder (where the file dialogs start).
// Tests point it at a temporary file instead of the user's store.
class SettingsStore
{
public:
    static std::unique_ptr<QSettings> open();
    static void useFile(const QString &iniPath); // empty: back to the user's store
};

#endif // SETTINGSSTORE_H
