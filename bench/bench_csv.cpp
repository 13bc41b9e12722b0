// Times readCsvFile and writeCsvFile on one file; run_csv_bench.sh compares the
// figures with Python's csv module (csv_python.py prints the same line).
//
// Usage: bench_csv read IN | reread IN | write IN OUT | fresh MIB
// Prints "<op> <wall seconds> <CPU seconds> <rows> <peak RSS KiB>" for the timed
// step alone: the read; a second read after the first one's rows are freed, so
// that the memory is already mapped (the parsing cost without the cost of fresh
// pages); the write (rewrite mode) of the rows read before; or, for scale, the
// cost of MIB mebibytes of fresh memory in blocks of the sizes a read allocates,
// with no parsing at all.

#include "core/csv/csvfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

rusage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString op = args.value(1);
    const bool reread = op == QLatin1String("reread") && args.size() == 3;
    const bool read = (op == QLatin1String("read") && args.size() == 3) || reread;
    const bool write = op == QLatin1String("write") && args.size() == 4;
    const bool fresh = op == QLatin1String("fresh") && args.size() == 3;
    if (!read && !write && !fresh) {
        std::fprintf(stderr, "usage: bench_csv read IN | reread IN | write IN OUT | fresh MIB\n");
        return 2;
    }
    if (fresh) {
        // Block sizes of one goods row: the row's list, id, name, barcode.
        const size_t sizes[] = {160, 40, 120, 52};
        const size_t total = args.at(2).toULongLong() << 20;
        QElapsedTimer timer;
        const rusage before = usageNow();
        timer.start();
        size_t done = 0;
        int blocks = 0;
        for (; done < total; ++blocks) {
            const size_t size = sizes[blocks % 4];
            void *block = std::malloc(size);
            std::memset(block, 1, size);
            done += (size + 8 + 15) & ~size_t(15); // with the allocator's header and alignment
        }
        const double wall = double(timer.nsecsElapsed()) / 1e9;
        const rusage after = usageNow();
        std::printf("fresh %.3f %.3f %d %ld\n", wall, cpuSeconds(after) - cpuSeconds(before), blocks,
                    after.ru_maxrss);
        std::fflush(stdout);
        std::_Exit(0);
    }

    QList<QStringList> rows;
    if (write || reread)
        rows = readCsvFile(args.at(2));
    if (reread)
        rows.clear();
    QElapsedTimer timer;
    const rusage before = usageNow();
    timer.start();
    if (read) {
        rows = readCsvFile(args.at(2));
    } else {
        QString error;
        if (!writeCsvFile(args.at(3), rows, false, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    const rusage after = usageNow();
    std::printf("%s %.3f %.3f %d %ld\n", qPrintable(op), wall, cpuSeconds(after) - cpuSeconds(before),
                int(rows.size()), after.ru_maxrss);
    std::fflush(stdout);
    // Freeing a million rows is not part of the figures; skip it, as the Python side does.
    std::_Exit(rows.isEmpty() ? 1 : 0);
}
