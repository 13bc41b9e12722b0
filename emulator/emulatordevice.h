#ifndef EMULATORDEVICE_H
#define EMULATORDEVICE_H

#include "devicedata.h"
#include "deviceerror.h"
#include "emulatorsettings.h"
#include "exchangefaults.h"
#include "parameterstore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVector>

// One driver handle: its connection settings, parameter store, last error and,
// while open, the emulated device with its tables. Operations throw
// DeviceError; the C entry points turn it into the last error. The C layer
// holds `mutex` around every call but the properties dialog.
class EmulatorDevice
{
public:
    explicit EmulatorDevice(const QString &id = QString());
    ~EmulatorDevice();

    EmulatorDevice(const EmulatorDevice &) = delete;
    EmulatorDevice &operator=(const EmulatorDevice &) = delete;

    QMutex mutex;

    // Last error
    int errorCode() const { return lastError.code; }
    QString errorDescription() const;
    void setError(const DeviceError &error) { lastError = error; }
    void resetError() { lastError = DeviceError{ErrorNone, QString()}; }

    // Counts a call on an open connection as an exchange with the device
    // and throws the failure due on cue; nothing while closed.
    void exchange(QLatin1String function);
    // Exchanges since the last open, read as the single setting
    // exchangeCount (which is no exchange itself).
    static const char *const exchangeCountKey;

    // Connection settings
    void setSettings(const QString &json);
    QString settingsJson() const;
    EmulatorSettings settings() const { return current; }
    void replaceSettings(const EmulatorSettings &settings);
    void setSingleSetting(const QString &key, const QString &value);
    QString singleSetting(const QString &key) const;
    void applySingleSettings();

    ParameterStore params;
    ParameterStore userParams;

    // Device operations
    bool isOpened() const { return opened; }
    void open();
    void close();
    void queryData();
    void readModelFlags();
    void commitSettings();
    void readSettingRaw();
    void writeSettingRaw();
    void beginReadRecords();
    void readNextRecord();
    void endReadRecords();

    // Stores pending changes of the tables; quietly, for the destructor.
    void flushQuietly();

private:
    void requireOpened() const;
    void imitateLink() const;
    uint32_t requiredInt(uint32_t id, const char *what) const;
    void tablesChanged(bool keepNow);
    void flush();

    QString id;
    EmulatorSettings current;
    ExchangeFaults faults;
    QHash<QString, QString> pendingSingle;
    DeviceError lastError{ErrorNone, QString()};

    bool opened = false;
    QString dataPath;
    DeviceData data;
    bool dirty = false;
    QElapsedTimer sinceSave;
    qint64 lastSaveMs = 0;
    int textWrites = 0;

    bool reading = false;
    QVector<ParamValue> answers;
    int nextAnswer = 0;
};

#endif // EMULATORDEVICE_H
