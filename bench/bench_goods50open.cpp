// Opening a CSV file of platform 5.0 goods into the goods table.
//
//   bench_goods50open <csv file> gen <records>
//       writes the file through the model's own export of a generated table
//   bench_goods50open <csv file> read
//       times readCsvFile alone
//   bench_goods50open <csv file> open
//       times the open command's task (TableTasks::openTask: read,
//       clearTable, importRows) on a worker thread until the GUI thread has
//       applied the rows
//   bench_goods50open <csv file> save <out file>
//       opens as above, then times the save command's task
//       (TableTasks::saveTask) writing the table to <out file>
//   bench_goods50open <csv file> edit
//       opens as above, then times single price edits (setData on the GUI
//       thread, as the grid makes them): the first one and the later ones
//
// Prints one line of key=value figures; times in ms, memory (ru_maxrss) in MB.
// Run each mode in a fresh process: on a machine where fresh memory is dear,
// a step repeated in one process runs in memory its first run already mapped,
// and the two modes would not be compared alike.

#include "editlatency.h"
#include "residentmemory.h"

#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/tasks/tabletasks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <sys/resource.h>

#include <cstdio>
#include <limits>

namespace {

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QList<QStringList> generatedSection(int records)
{
    static const char *const words[] = {"Молоко", "Хлеб", "Сыр", "Кефир", "Масло", "Чай", "Кофе", "Сахар"};
    Korvel50ModelCommodities model;
    QList<QStringList> empty;
    model.exportRows(empty); // title and header
    QList<QStringList> rows = empty.mid(0, 2);
    rows.reserve(records + 2);
    for (int i = 1; i <= records; ++i) {
        const QString name =
            i % 20 == 0
                ? QString()
                : QStringLiteral("%1 весовой, упаковка № %2").arg(QString::fromUtf8(words[i % 8])).arg(i);
        rows.append({QString::number(i), name, QString::number(4600000000000LL + i),
                     QString::number(100 + (i * 37) % 100000), QStringLiteral("1"),
                     QString::number(1 + i % 6), QStringLiteral("1"), QStringLiteral("1"),
                     QStringLiteral("4"), QString::number(i % 17), QString::number(i % 17),
                     QStringLiteral("0"), QString::number(i % 7 == 0 ? 1 : 0), QStringLiteral("1"),
                     QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    }
    // Through the model and its export, so the file is what a save writes.
    model.importRows(rows);
    QList<QStringList> out;
    model.exportRows(out);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <csv file> gen <records> | read | open | save <out file> | edit\n",
                     argv[0]);
        return 2;
    }
    const QString path = args.at(1);
    const QString mode = args.at(2);
    QElapsedTimer timer;

    if (mode == QLatin1String("gen")) {
        const int records = args.value(3).toInt();
        timer.start();
        const QList<QStringList> rows = generatedSection(records);
        QString error;
        if (!writeCsvFile(path, rows, false, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("mode=gen rows=%d ms=%lld\n", rows.size() - 2, timer.elapsed());
        return 0;
    }

    if (mode == QLatin1String("read")) {
        timer.start();
        const QList<QStringList> rows = readCsvFile(path);
        const qint64 ms = timer.elapsed();
        std::printf("mode=read file_rows=%d read_ms=%lld peak_mb=%.0f\n", rows.size(), ms, peakMb());
        return rows.isEmpty() ? 1 : 0;
    }
    if (mode != QLatin1String("open") && mode != QLatin1String("edit") && mode != QLatin1String("save")) {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }

    // The open command's task as the window runs it.
    const double residentBefore = heldMb();
    Korvel50ModelCommodities model;
    QFutureWatcher<OperationResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &app, &QCoreApplication::quit);
    timer.start();
    watcher.setFuture(QtConcurrent::run([&] { return TableTasks::openTask({&model}, path); }));
    app.exec();
    const qint64 ms = timer.elapsed();
    if (watcher.result().code != 0) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(watcher.result().message));
        return 1;
    }
    if (mode == QLatin1String("open")) {
        std::printf("mode=open table_rows=%d open_ms=%lld peak_mb=%.0f held_mb=%.0f\n", model.rowCount(), ms,
                    peakMb(), heldMb() - residentBefore);
        return 0;
    }

    if (mode == QLatin1String("save")) {
        timer.restart();
        const OperationResult saved = TableTasks::saveTask({&model}, args.value(3));
        const qint64 saveMs = timer.elapsed();
        if (saved.code != 0) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.message));
            return 1;
        }
        std::printf("mode=save table_rows=%d save_ms=%lld peak_mb=%.0f\n", model.rowCount(), saveMs,
                    peakMb());
        return 0;
    }

    const EditLatency edits = timeEdits(model, Korvel50ModelCommodities::Price, 12.34);
    std::printf(
        "mode=edit table_rows=%d first_edit_ms=%.3f later_edit_median_ms=%.3f later_edit_max_ms=%.3f\n",
        model.rowCount(), edits.firstMs, edits.laterMedianMs, edits.laterMaxMs);
    return 0;
}
