#ifndef SHAREDSETTINGS_H
#define SHAREDSETTINGS_H

#include <QString>

// The settings the window and the command line share, each read from or
// written to the settings store (SettingsStore) at once: the driver's
// connection settings as the driver last gave them (a password among them:
// the store is the owner's only), how many goods records a 5.0 read takes,
// and the folder the file dialogs start in.
class SharedSettings
{
public:
    // The goods quantity when none is set: every record the device holds.
    static constexpr int allGoods = 0;

    // Empty when none is stored: the driver keeps its own.
    static QString driverSettings();
    static void setDriverSettings(const QString &json);
    static int goodsQuantity();
    static void setGoodsQuantity(int quantity);
    // Empty when none is stored.
    static QString lastFolder();
    static void setLastFolder(const QString &folder);
};

#endif // SHAREDSETTINGS_H
