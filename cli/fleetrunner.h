#ifndef FLEETRUNNER_H
#define FLEETRUNNER_H

#include "cli/fleetfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>
#include <QVector>

#include <cstdio>

class QEventLoop;
class QObject;
class QProcess;
class QTimer;

// A command run on every device of a fleet file.
struct FleetRequest
{
    QString program;            // the command-line executable
    QStringList childArguments; // the command and its options, less the fleet's own
    QString fleetFile;
    int jobs = 1; // devices served at once
    bool json = false;
};

// Runs the command once per device of the fleet file, each in its own process
// given that device's settings through a pipe (`--driver-settings @-
// --result-json`), at most `jobs` at once. The children's stderr is passed on
// to `err` once each ends, every line prefixed with its device; `out` gets the
// summary table or, with `json`, the array of the children's results. Ctrl+C,
// SIGTERM or SIGHUP starts no further device, passes the signal on to the
// running children, waits for them and ends with the summary (exit code 128 +
// the signal's number). A child never outlives the fleet.
class FleetRunner
{
    Q_DECLARE_TR_FUNCTIONS(FleetRunner)

public:
    FleetRunner(FILE *out, FILE *err);
    FleetRunner(const FleetRunner &) = delete;
    FleetRunner &operator=(const FleetRunner &) = delete;
    ~FleetRunner();

    // The run on stdout and stderr. Returns the exit code: 0 all done, 1 a
    // device failed, 2 a bad fleet file or a child's bad usage, 3 done with
    // warnings, 130 cancelled (143 SIGTERM, 129 SIGHUP); the worst of the
    // devices' codes in the order 130 > 2 > 1 > 3 > 0.
    static int run(const FleetRequest &request);
    int execute(const FleetRequest &request);

    // A child that runs longer is stopped and counts as failed.
    void setChildTimeout(int milliseconds) { childTimeoutMs = milliseconds; }
    // The worse of two exit codes; codes of no known meaning count as 1.
    static int worseExitCode(int a, int b);

private:
    struct Child
    {
        int device = -1;
        QProcess *process = nullptr;
        QTimer *timer = nullptr;
        QElapsedTimer clock;
        bool timedOut = false;
    };

    void interrupt(int signalNumber);
    void startNext();
    void finish(Child *child, bool started);
    void passOn(const QString &label, const QList<QByteArray> &lines);
    void write(FILE *stream, const QString &text);

    FILE *const out;
    FILE *const err;
    int childTimeoutMs = 3600 * 1000;
    FleetRequest request;
    QVector<FleetDevice> devices;
    QVector<QJsonObject> outcomes;
    QVector<Child *> running;
    int nextDevice = 0;
    bool cancelled = false;   // no further device starts
    bool interrupted = false; // by Ctrl+C, SIGTERM or SIGHUP
    int stopSignal = 0;       // the signal that stopped the fleet, or 0
    QEventLoop *loop = nullptr;
    QObject *processOwner = nullptr;
};

#endif // FLEETRUNNER_H
