#ifndef EXCHANGEFAULTS_H
#define EXCHANGEFAULTS_H

#include "deviceerror.h"

#include <QLatin1String>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <optional>

struct EmulatorSettings;

// Failures of the link to the emulated device, produced on cue so that the
// application's handling of every failing call can be tried: the n-th
// exchange fails once, the link goes down after n exchanges until the
// connection is reopened, or exchanges fail at random with a fixed seed.
// An exchange is any call on an open connection but the error queries and
// the properties dialog; they are counted from the last open.
class ExchangeFaults
{
public:
    // The calls that count as exchanges, without the "libkdrv_" prefix.
    static const QStringList &exchangeFunctions();
    // The name without the "libkdrv_" prefix, if it has one.
    static QString withoutPrefix(const QString &name);
    // Whether `name` (with or without the prefix) is one of them.
    static bool isExchangeFunction(const QString &name);
    // The description a device gives with the error code.
    static QString describe(int code);

    // Takes the plan of the settings: a failAt that already fired is due
    // again and the random failures start over.
    void configure(const EmulatorSettings &settings);
    // A new connection: counting starts again, the link is up.
    void opened();

    // Counts one exchange of `function` (no prefix) and answers the error it
    // is to fail with, if any.
    std::optional<DeviceError> exchange(QLatin1String function);

    // Exchanges since the last open.
    qint64 count() const { return total; }

private:
    int failAt = 0;
    QString failFunction; // without the prefix; empty: every exchange
    int failCode = ErrorNoLink;
    int linkLostAfter = 0;
    double failRate = 0;
    quint32 failSeed = 0;

    qint64 total = 0;
    qint64 matching = 0;
    bool fired = false;
    bool linkLost = false;
    QRandomGenerator random;
};

#endif // EXCHANGEFAULTS_H
