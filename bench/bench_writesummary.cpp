// The summary a write looks at before it starts, on a large 5.0 goods base.
//
//   bench_writesummary [records]     (default 1,000,000)
//
// The table is made in memory through the model's import: one row in 50 out
// of range, one barcode in 100 held by a second row. Times WriteSummary (the
// GUI thread's work before the write's dialog, the texts of the rows it lists
// included) with every row to be written, as after an open; with one row
// edited after the rows were accepted, as after a read; with every row's
// price changed by a file opened over the read; and the drop of those
// changes («Не записывать»). Prints one line of key=value figures; times in ms.

#include "core/p50/korvel50modelcommodities.h"
#include "core/tasks/writesummary.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

QList<QStringList> section(int records, int priceShift = 0)
{
    Korvel50ModelCommodities model;
    QList<QStringList> rows;
    model.exportRows(rows); // title and header
    rows = rows.mid(0, 2);
    rows.reserve(records + 2);
    for (int i = 1; i <= records; ++i) {
        const qint64 code = i % 100 == 0 ? 4600000000000LL + i - 1 : 4600000000000LL + i;
        rows.append({QString::number(i), QStringLiteral("Товар № %1").arg(i), QString::number(code),
                     QString::number(100 + priceShift + i % 9000), QStringLiteral("1"), QStringLiteral("1"),
                     QString::number(i % 50 == 0 ? 9 : 1), QStringLiteral("1"), QStringLiteral("4"),
                     QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0")});
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    Korvel50ModelCommodities model;
    model.importRows(section(records));
    const QVector<AbstractTableModel *> models{&model};

    QElapsedTimer timer;
    timer.start();
    const WriteSummary opened(models);
    const qint64 openedMs = timer.elapsed();

    model.acceptChanges();
    model.setData(model.index(records / 2, Korvel50ModelCommodities::Name), QStringLiteral("Хлеб"));
    timer.start();
    const WriteSummary edited(models);
    const qint64 editedMs = timer.elapsed();

    // A file with every price raised, over what the device holds.
    model.acceptChanges();
    model.setImportOverRead(true);
    model.importRows(section(records, 1));
    model.setImportOverRead(false);
    timer.start();
    const WriteSummary overRead(models);
    const qint64 overReadMs = timer.elapsed();

    timer.start();
    model.discardChanges();
    const qint64 discardMs = timer.elapsed();

    std::printf(
        "rows=%d all_changed_ms=%lld invalid=%d repeated=%d listed=%d one_changed_ms=%lld warnings=%d "
        "over_read_changed=%d over_read_ms=%lld discard_ms=%lld left_changed=%d\n",
        model.rowCount(), openedMs, opened.invalidRowTotal(), opened.repeatedBarcodeTotal(),
        int(opened.changedRows().size()), editedMs, int(edited.hasWarnings()), overRead.rowsToWriteTotal(),
        overReadMs, discardMs, model.changedRowCount());
    return 0;
}
