#ifndef EMULATORSETTINGS_H
#define EMULATORSETTINGS_H

#include "devicedata.h"
#include "deviceerror.h"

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
    static const char *const keyFailAt;
    static const char *const keyFailFunction;
    static const char *const keyFailCode;
    static const char *const keyLinkLostAfter;
    static const char *const keyFailRate;
    static const char *const keyFailSeed;

    int modelCode = 72;
    QString modelName; // empty: the name that goes with the model code
    QString platform = QStringLiteral("5.0");
    QString serialNumber = QStringLiteral("0072000000123456");
    int recordLength = 157;                          // 2.5 goods record: 152 or 157 bytes
    QString dataFile;                                // empty: defaultDataFile()
    int delayMs = 1;                                 // per device call, imitating a serial link
    int defragmentAfter = 0;                         // text writes before 257 is answered; 0 never
    int goodsCapacity = DeviceLimits::goodsCapacity; // 5.0 goods records the device takes
    // Failures on cue (see ExchangeFaults); 0 turns each one off.
    int failAt = 0;             // this exchange since open fails once
    QString failFunction;       // count only this function's calls; empty: all
    int failCode = ErrorNoLink; // the error those failures answer
    int linkLostAfter = 0;      // after this many exchanges the link is down
    double failRate = 0;        // chance of each exchange to fail, 0 to 1
    int failSeed = 0;           // seed of the random failures (0 to 2147483647)
    QJsonObject extra;          // keys of other meaning, kept as given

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
