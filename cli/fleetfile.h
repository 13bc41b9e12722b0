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
    QByteArray text; // the settings as the device's command gets them
};

// The list of devices a command runs on: one JSON object of connection
// settings a line (blank lines and lines starting with # are skipped), or the
// whole file one JSON array of such objects.
class FleetFile
{
    Q_DECLARE_TR_FUNCTIONS(FleetFile)

public:
    // A fleet file is read whole; a larger one is refused.
    static const qint64 maxSize = 64 * 1024 * 1024;

    // False, with a Russian `error`, when the file cannot be read (or is no
    // regular file), is not one of the two forms, names no device, holds
    // settings a single run would refuse, or names one device twice.
    static bool read(const QString &path, QVector<FleetDevice> *devices, QString *error);
    static bool parse(const QByteArray &text, QVector<FleetDevice> *devices, QString *error);

    // What names where a device is reached (its port, address or file, the
    // files made absolute), sorted; two entries alike are one device.
    static QString connectionOf(const QJsonObject &settings);

private:
    static bool refuseRepeats(const QVector<FleetDevice> &devices, QString *error);
    static bool parseArray(const QByteArray &text, QVector<FleetDevice> *devices, QString *error);
    static bool parseLines(const QByteArray &text, QVector<FleetDevice> *devices, QString *error);
};

#endif // FLEETFILE_H
