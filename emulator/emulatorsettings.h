#ifndef EMULATORSETTINGS_H
#define EMULATORSETTINGS_H

#include "devicedata.h"

#include <QJsonObject>
#include <QString>

// The emulated device's connection settings: the JSON text the application
// stores, one key per field below. Keys the emulator does not know (such as
// "OfdChannel") are kept and given back as they were set.
struct EmulatorSettings
{
    static const char *const keyModelCode;
    static const char *const keyModelName;
    static const char *const keyPlatform;
    static const char *const keySerialNumber;
    static const char *const keyRecordLength;
    static const char *const keyDataFile;
    static const char *const keyDelay;
    static const char *const keyDefragmentAfter;
    static const char *const keyGoodsCapacity;

    int modelCode = 72;
    QString modelName; // empty: the name that goes with the model code
    QString platform = QStringLiteral("5.0");
    QString serialNumber = QStringLiteral("0072000000123456");
    int recordLength = 157;  // 2.5 goods record: 152 or 157 bytes
    QString dataFile;        // empty: defaultDataFile()
    int delayMs = 1;         // per device call, imitating a serial link
    int defragmentAfter = 0; // text writes before 257 is answered; 0 never
    int goodsCapacity = DeviceLimits::goodsCapacity; // 5.0 goods records the device takes
    QJsonObject extra;       // keys of other meaning, kept as given

    bool isPlatform50() const { return platform == QLatin1String("5.0"); }
    QString effectiveModelName() const;
    QString effectiveDataFile() const;
    QJsonObject toJson() const;
    QString toJsonText() const;

    // Parses a settings object over the defaults; false with a Russian
    // reason in *error when a key holds a value the device cannot take.
    static bool fromJson(const QJsonObject &object, EmulatorSettings *settings, QString *error);
    // Same for JSON text; an empty text gives the default device.
    static bool fromJsonText(const QString &text, EmulatorSettings *settings, QString *error);

    static QString modelNameFor(int code);
    static QString defaultDataFile();
};

#endif // EMULATORSETTINGS_H
