#ifndef CLIINTERRUPT_H
#define CLIINTERRUPT_H

#include <QObject>

#include <atomic>

class QSocketNotifier;

// Ctrl+C (SIGINT), SIGTERM and SIGHUP for the command line: the signal
// handler only writes the signal's number to a socket pair, and the event loop
// of the command's thread turns it into interrupted(), where cancelling the
// running operation is safe. A scheduler's stop or a closed terminal thus
// ends a command as Ctrl+C does.
class CliInterrupt : public QObject
{
    Q_OBJECT

public:
    explicit CliInterrupt(QObject *parent = nullptr);
    ~CliInterrupt() override;

    // A signal has come since the start.
    bool happened() const { return seen != 0; }
    // The first signal that came (SIGINT, SIGTERM or SIGHUP), or 0.
    int signalNumber() const { return seen; }
    // The exit code of a command the signal stopped: 128 + its number.
    int exitCode() const { return 128 + seen; }

signals:
    void interrupted(int signalNumber);

private:
    void takeSignal();

    QSocketNotifier *notifier = nullptr;
    std::atomic_int seen{0};
};

#endif // CLIINTERRUPT_H
