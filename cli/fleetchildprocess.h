#ifndef FLEETCHILDPROCESS_H
#define FLEETCHILDPROCESS_H

#include <QProcess>

#include <sys/types.h>

// The process of one device of a fleet: it gets SIGTERM when the fleet's
// process ends, however that ends, so that no child goes on writing to a
// device with no one left to report it.
class FleetChildProcess : public QProcess
{
    Q_OBJECT

public:
    explicit FleetChildProcess(QObject *parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    const pid_t parent;
};

#endif // FLEETCHILDPROCESS_H
