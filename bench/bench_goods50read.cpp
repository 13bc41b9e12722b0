// Reading the platform 5.0 goods base from the emulator with no link delay.
//
//   bench_goods50read <emulator dir> <data file> gen <records>
//       writes a data file holding <records> goods (in the emulator's format)
//   bench_goods50read <emulator dir> <data file> bare <records>
//       the driver calls of the read in a bare loop: 49, then per record 65
//       with 17 answers and 66 for the name when the record has one
//   bench_goods50read <emulator dir> <data file> model <records>
//       Korvel50ModelCommodities::readFromDevice on a worker thread
//       (QtConcurrent), a shown QTableView on the model and a progress dialog
//       taking every step, the GUI thread processing events meanwhile
//
// Diagnostics (environment): NO_STEPS leaves the progress dialog unconnected,
// NO_VIEW keeps the table view hidden, BARE_WORKER runs the bare loop on a
// QtConcurrent worker as the model's read runs.
//
// Prints one line of key=value figures; times in ms, memory (ru_maxrss) in MB.
// Run each mode in its own process so that the peak memory is that mode's.

#include "editlatency.h"
#include "grid/viewsetup.h"
#include "residentmemory.h"

#include "core/p50/korvel50modelcommodities.h"
#include "driver/driverhelpers.h"
#include "driver/kdrv.h"
#include "grid/groupprogressdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QTextStream>
#include <QtConcurrent>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>

namespace {

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Goods as the emulator stores them, every key written as its own save does.
// One record in 50 is empty (flags 255, no name), one in 20 has no name.
bool writeDataFile(const QString &path, int records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray out;
    out.reserve(1 << 20);
    out += "{\"format\":\"lemris-emulator-data\",\"version\":1,\"platforms\":{\"5.0\":{\"goods\":[";
    static const char *const words[] = {"Молоко", "Хлеб", "Сыр", "Кефир", "Масло", "Чай", "Кофе", "Сахар"};
    for (int i = 1; i <= records; ++i) {
        const bool empty = i % 50 == 0;
        const bool named = !empty && i % 20 != 0;
        const QByteArray name =
            named ? QByteArray(words[i % 8]) + " весовой, упаковка № " + QByteArray::number(i) : QByteArray();
        const QByteArray barcode = empty ? QByteArray() : "46" + QByteArray::number(1000000000LL + i);
        out += i > 1 ? ",{" : "{";
        out += "\"name\":\"" + name + "\",\"barcode\":\"" + barcode + "\",\"price\":\"" +
               QByteArray::number(empty ? 0 : 100 + (i * 37) % 100000) + "\"";
        out += ",\"taxSystem\":" + QByteArray::number(empty ? 0 : 1) +
               ",\"taxNumber\":" + QByteArray::number(1 + i % 6) +
               ",\"department\":1,\"paymentSubject\":1,\"paymentMethod\":4";
        out += ",\"supplier\":" + QByteArray::number(i % 17) + ",\"unit\":" + QByteArray::number(i % 17) +
               ",\"marking\":0,\"flags\":" + QByteArray::number(empty ? 255 : (i % 7 == 0 ? 1 : 0));
        out += ",\"plannedStatus\":" + QByteArray::number(empty ? 0 : 1) +
               ",\"quantityMeasure\":0,\"fractionNumerator\":0,\"fractionDenominator\":0,\"agent\":0}";
        if (out.size() > (1 << 20) - 1024) {
            if (file.write(out) != out.size())
                return false;
            out.clear();
        }
    }
    out += "]}}}";
    return file.write(out) == out.size() && file.flush();
}

QString settingsJson(const QString &dataFile, int records)
{
    const QJsonObject settings{
        {"dataFile", dataFile}, {"platform", "5.0"}, {"delayMs", 0}, {"goodsCapacity", qMax(records, 1)}};
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

void request(Kdrv &drv, int command, const QVariantList &arguments)
{
    DriverParams params{{65668, 11u}, {65646, 201u}, {65843, 41u}, {65666, command}};
    for (const QVariant &argument : arguments)
        params.append({65557, argument});
    setDriverParams(drv, params);
    driverBeginReadRecords(drv);
}

// The model's request sequence with nothing kept but a checksum.
int bareLoop(Kdrv &drv, int limit, qint64 *checksum)
{
    request(drv, 49, {0});
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        driverReadNextRecord(drv);
        count = driverParamInt(drv, 65558);
    }
    driverEndReadRecords(drv);
    count = qMin(count, limit);
    qint64 sum = 0;
    for (int n = 1; n <= count; ++n) {
        request(drv, 65, {n});
        bool hasName = false;
        for (int a = 0; a < 17; ++a) {
            driverReadNextRecord(drv);
            if (a == 0)
                sum += driverParamString(drv, 65558).size();
            else if (a == 1)
                sum += qint64(driverParamDouble(drv, 65558));
            else if (a == 11)
                hasName = driverParamInt(drv, 65558) == 1;
            else
                sum += driverParamInt(drv, 65558);
        }
        driverEndReadRecords(drv);
        if (hasName) {
            request(drv, 66, {0, n, 1030});
            driverReadNextRecord(drv);
            sum += driverParamString(drv, 65558).size();
            driverEndReadRecords(drv);
        }
    }
    *checksum = sum;
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: %s <emulator dir> <data file> gen|bare|model <records>\n", argv[0]);
        return 2;
    }
    const QString emulatorDir = args.at(1);
    const QString dataFile = args.at(2);
    const QString mode = args.at(3);
    const int records = args.at(4).toInt();

    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("gen")) {
        if (!writeDataFile(dataFile, records)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dataFile));
            return 1;
        }
        std::printf("mode=gen records=%d ms=%lld bytes=%lld\n", records, timer.elapsed(),
                    QFile(dataFile).size());
        return 0;
    }

    try {
        Kdrv drv(emulatorDir);
        setDriverInstanceOverride(&drv);
        driverApplySettings(drv, settingsJson(dataFile, records));
        timer.restart();
        driverOpen(drv);
        const qint64 openMs = timer.elapsed();
        const double openPeak = peakMb();

        if (mode == QLatin1String("bare")) {
            qint64 checksum = 0;
            timer.restart();
            const int count =
                qEnvironmentVariableIsSet("BARE_WORKER")
                    ? QtConcurrent::run([&] { return bareLoop(drv, records, &checksum); }).result()
                    : bareLoop(drv, records, &checksum);
            const qint64 ms = timer.elapsed();
            std::printf(
                "mode=bare records=%d open_ms=%lld open_peak_mb=%.0f read_ms=%lld peak_mb=%.0f sum=%lld\n",
                count, openMs, openPeak, ms, peakMb(), checksum);
        } else if (mode == QLatin1String("model")) {
            const double residentBefore = heldMb();
            Korvel50ModelCommodities model;
            model.setCommodityQuantity(records);
            QTableView view;
            view.setModel(&model);
            setupView(&view, &model);
            view.resize(1200, 700);
            if (!qEnvironmentVariableIsSet("NO_VIEW"))
                view.show();
            // The progress dialog of the read command, as the window shows it.
            GroupProgressDialog dialog(QStringLiteral("Чтение таблиц"), &view);
            dialog.setTables({{model.readStepCount(), model.tableName()}});
            if (!qEnvironmentVariableIsSet("NO_STEPS"))
                dialog.followSteps(&model);
            dialog.show();
            QCoreApplication::processEvents();

            std::atomic<qint64> workerMs{0};
            qint64 guiMs = 0;
            QFutureWatcher<void> watcher;
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &app, [&] {
                // Queued behind every step and batch the worker posted.
                guiMs = timer.elapsed();
                app.quit();
            });
            timer.restart();
            watcher.setFuture(QtConcurrent::run([&] {
                model.readFromDevice();
                workerMs = timer.elapsed();
            }));
            app.exec();
            QCoreApplication::processEvents();
            const qint64 shownMs = timer.elapsed();
            // The rows as read, before an edit copies them into the snapshot.
            const double modelMb = heldMb() - residentBefore;
            const EditLatency edits = timeEdits(model, Korvel50ModelCommodities::Price, 12.34);
            std::printf(
                "mode=model records=%d open_ms=%lld open_peak_mb=%.0f worker_ms=%lld gui_done_ms=%lld "
                "gui_lag_ms=%lld shown_ms=%lld rows=%d peak_mb=%.0f first_edit_ms=%.3f "
                "later_edit_median_ms=%.3f held_mb=%.0f\n",
                model.rowCount(), openMs, openPeak, workerMs.load(), guiMs, guiMs - workerMs.load(), shownMs,
                model.rowCount(), peakMb(), edits.firstMs, edits.laterMedianMs, modelMb);
        } else {
            std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
            return 2;
        }
        driverClose(drv);
        setDriverInstanceOverride(nullptr);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
