// Pasting a block of 10,000 × 3 cells (name, barcode, price) into a goods
// base of platform 5.0 shown in the grid, then undoing and redoing it.
//
//   bench_editblock [records]        (default 1,000,000)
//
// The base comes from an import (as an open makes it) and is shown in the
// real TableView, offscreen, with its delegates and frozen name column. The
// paste goes through TableView::pasteClipboard: the clipboard's text decoded,
// every cell checked by its column's editor rules and set by setData, one
// step of the undo history. Each time includes the events the step leaves
// for the grid (a repaint).
//
// Prints one line of key=value figures; times in ms, memory in MB: the
// history's own count of what its steps hold, and the growth of the
// process's resident memory over the paste, undo and redo.

#include "core/csv/tsvcodec.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/table/edithistory.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"
#include "grid/viewsetup.h"
#include "residentmemory.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

QList<QStringList> importSection(int records)
{
    // The section's title and header, as the model's own export writes them.
    Korvel50ModelCommodities empty;
    QList<QStringList> rows;
    empty.exportRows(rows);
    rows = rows.mid(0, 2);
    rows.reserve(records + 2);
    for (int i = 1; i <= records; ++i) {
        rows.append({QString::number(i), QStringLiteral("Товар весовой № %1").arg(i),
                     QString::number(4600000000000LL + i), QString::number(100 + (i * 37) % 100000),
                     QStringLiteral("1"), QString::number(1 + i % 6), QStringLiteral("1"),
                     QStringLiteral("1"), QStringLiteral("4"), QString::number(i % 17),
                     QString::number(i % 17), QStringLiteral("0"), QString::number(i % 7 == 0 ? 1 : 0),
                     QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0")});
    }
    return rows;
}

double timed(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    constexpr int blockRows = 10000;

    Korvel50ModelCommodities model;
    {
        QList<QStringList> section = importSection(records);
        model.importRows(section);
    }
    QCoreApplication::processEvents();

    TableView view;
    view.resize(1200, 800);
    view.setModel(&model);
    setupView(&view, &model);
    view.setFrozenColumnCount(1);
    view.show();
    QCoreApplication::processEvents();
    MessageBoxes::startScript();

    QList<QStringList> block;
    for (int i = 0; i < blockRows; ++i) {
        block.append({QStringLiteral("Вставлено \"%1\"").arg(i), QString::number(4700000000000LL + i),
                      QStringLiteral("%1.50").arg(10 + i % 900)});
    }
    QApplication::clipboard()->setText(TsvCodec::encode(block));
    const int first = records / 2;
    view.setCurrentIndex(model.index(first, Korvel50ModelCommodities::Name));
    QCoreApplication::processEvents();

    const double before = residentMb();
    const double pasteMs = timed([&] { view.pasteClipboard(); });
    const double afterPaste = residentMb();
    const double undoMs = timed([&] { view.undo(); });
    const double redoMs = timed([&] { view.redo(); });
    const double undoAgainMs = timed([&] { view.undo(); });
    const double after = residentMb();

    const bool undone =
        model.index(first + blockRows - 1, Korvel50ModelCommodities::Name).data().toString() !=
        block.last().first();
    const int refusals = MessageBoxes::shown().size();
    std::printf("rows=%d records=%d cells=%d paste_ms=%.1f undo_ms=%.1f redo_ms=%.1f undo_again_ms=%.1f "
                "history_mb=%.2f rss_paste_mb=%.1f rss_total_mb=%.1f undone=%s boxes=%d\n",
                model.rowCount(), records, blockRows * 3, pasteMs, undoMs, redoMs, undoAgainMs,
                double(model.editHistory()->bytes()) / (1024 * 1024), afterPaste - before, after - before,
                undone ? "yes" : "no", refusals);
    return 0;
}
