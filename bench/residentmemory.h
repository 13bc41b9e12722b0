#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

#include <QByteArray>
#include <QFile>
#include <QList>

#include <malloc.h>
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

// The resident set once the allocator has given back the memory it holds
// free (in every thread's arena): what the process's data takes.
inline double heldMb()
{
    malloc_trim(0);
    return residentMb();
}

#endif // RESIDENTMEMORY_H
