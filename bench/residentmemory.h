#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

// The process's resident set in MB, as /proc/self/statm gives it (0 where
// there is no such file).
inline double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : 0;
}

#endif // RESIDENTMEMORY_H
