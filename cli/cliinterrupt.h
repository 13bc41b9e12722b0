#ifndef CLIINTERRUPT_H
#define CLIINTERRUPT_H

#include <QObject>

#include <atomic>

class QSocketNotifier;

// Ctrl+C (SIGINT) for the command line: the signal handler only writes a byte
// to a socket pair, and the event loop of the command's thread turns it into
// interrupted(), where cancelling the running operation is safe.
class CliInterrupt : public QObject
{
    Q_OBJECT

public:
    explicit CliInterrupt(QObject *parent = nullptr);
    ~CliInterrupt() override;

    // A Ctrl+C has come since the start.
    bool happened() const { return seen; }

signals:
    void interrupted();

private:
    void takeSignal();

    QSocketNotifier *notifier = nullptr;
    std::atomic_bool seen{false};
};

#endif // CLIINTERRUPT_H
