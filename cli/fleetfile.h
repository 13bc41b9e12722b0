#ifndef FLEETFILE_H
#define FLEETFILE_H

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <QVector>

// One device of a fleet: its connection settings and where the file gives them.
struct FleetDevice
{
    int line = 0; // the line of a line-per-device file; the place in the array of an array file
    QJsonObject settings;
};

// The list of devices a command runs on: one JSON object of connection
// settings a line (blank lines and lines starting with # are skipped), or the
// whole file one JSON array of such objects.
class FleetFile
{
    Q_DECLARE_TR_FUNCTIONS(FleetFile)

public:
    // False, with a Russian `error`, when the file cannot be read, is not one
    // of the two forms or names no device.
    static bool read(const QString &path, QVector<FleetDevice> *devices, QString *error);
    static bool parse(const QByteArray &text, QVector<FleetDevice> *devices, QString *error);

private:
    static bool parseArray(const QByteArray &text, QVector<FleetDevice> *devices, QString *error);
    static bool parseLines(const QByteArray &text, QVector<FleetDevice> *devices, QString *error);
};

#endif // FLEETFILE_H
