#ifndef SHORTREADDEVICE_H
#define SHORTREADDEVICE_H

#include <QByteArray>
#include <QIODevice>
#include <QVector>

// A read-only device over bytes that gives each read at most the next of a
// list of sizes (cycling; a size of 0 counts as 1), as a pipe or a slow
// network file does, so that a reader must cope with short reads anywhere.
class ShortReadDevice : public QIODevice
{
public:
    ShortReadDevice(const QByteArray &bytes, const QVector<int> &sizes);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QByteArray bytes;
    QVector<int> sizes;
    int next = 0;
    qint64 pos = 0;
};

#endif // SHORTREADDEVICE_H
