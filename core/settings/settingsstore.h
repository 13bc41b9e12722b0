#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QSettings>
#include <QString>
#include <memory>

// The per-user settings store. Keys: geometry, state, quantity, driverSettings,
// lastFolder (where the file dialogs start).
// The connection settings may hold a password, and no keyring is assumed: the
// store's file is readable by its owner only (0600), in a folder of its own
// that only the owner may enter (0700).
// Tests point it at a temporary file instead of the user's store.
class SettingsStore
{
public:
    static std::unique_ptr<QSettings> open();
    static void useFile(const QString &iniPath); // empty: back to the user's store

private:
    // Makes the store's file (and, for the user's store, its folder) the
    // owner's only, creating them so, before anything is written to them.
    static void keepPrivate(const QString &path, bool ownFolder);
};

#endif // SETTINGSSTORE_H
