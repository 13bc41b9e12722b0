// Find, filter and sort on a goods base of many rows, with the grid shown
// (offscreen) as the main window builds it: the find bar above the view,
// the view showing the table through its proxy.
//
//   bench_findfilter [records]      (default 1,000,000)
//
// Prints key=value lines; times in ms, memory in MB (resident set).
//  - find_next: Enter in the find bar once the search has run, from the
//    first row to a match near the end, and round the end back to row 1
//    (the longest walk there is); the median and the worst of several.
//  - find_after_typing: the same straight after typing (the search then
//    runs on the GUI thread: a scanner's Enter).
//  - filter: from the text set to the rows shown (the search runs on a
//    worker); keystroke_ms: the longest a keystroke keeps the GUI thread
//    while a search runs; gui_stall_ms: the longest the GUI thread did not
//    answer a 5 ms timer during the filter.
//  - sort: a header click on the name, the price and the barcode column.
//  - memory: resident set before and after the filter and the sort.

#include "core/p50/korvel50modelcommodities.h"
#include "core/search/tablefilterproxy.h"
#include "core/search/tablesearch.h"
#include "core/table/freedmemory.h"
#include "grid/findbar.h"
#include "grid/tableview.h"
#include "grid/viewsetup.h"
#include "residentmemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

QList<QStringList> generatedSection(int records)
{
    static const char *const words[] = {"Молоко", "Хлеб", "Сыр", "Кефир", "Масло", "Чай", "Кофе", "Сахар"};
    Korvel50ModelCommodities model;
    QList<QStringList> rows;
    model.exportRows(rows); // title and header
    rows = rows.mid(0, 2);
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
    return rows;
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the event loop until `search` has its result.
void waitForSearch(TableSearch *search)
{
    if (search->isReady())
        return;
    QEventLoop loop;
    QObject::connect(search, &TableSearch::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;

    Korvel50ModelCommodities model;
    model.importRows(generatedSection(records));
    model.acceptChanges(); // as after a write: a snapshot beside the rows
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *view = new TableView(&page);
    view->setTableModel(&model);
    setupView(view, &model);
    view->setFrozenColumnCount(1);
    auto *bar = new FindBar(view, &page);
    layout->addWidget(bar);
    layout->addWidget(view);
    page.resize(1280, 800);
    page.show();
    bar->openFind();
    app.processEvents();
    std::printf("rows=%d\n", model.rowCount());
    // What building the table freed is given back first, as a filter or a
    // sort gives back what it freed: otherwise its release would be counted
    // against them.
    FreedMemory::release();
    const double rowsMb = residentMb();

    // Find next: a name near the end (its digits occur nowhere else).
    const QString far = QStringLiteral("упаковка № %1").arg(records - 3);
    QVector<double> nexts;
    for (int i = 0; i < 5; ++i) {
        bar->textEdit()->setText(far);
        waitForSearch(bar->search());
        view->setCurrentIndex(view->model()->index(0, 0));
        QElapsedTimer timer;
        timer.start();
        bar->findNext(false); // to the end
        nexts << ms(timer);
        timer.start();
        bar->findNext(false); // round the end to the same row: every row walked
        nexts << ms(timer);
    }
    std::sort(nexts.begin(), nexts.end());
    std::printf("find_next_median_ms=%.1f find_next_max_ms=%.1f\n", nexts.at(nexts.size() / 2), nexts.last());

    {
        bar->textEdit()->setText(QString());
        app.processEvents();
        view->setCurrentIndex(view->model()->index(0, 0));
        QElapsedTimer timer;
        timer.start();
        bar->textEdit()->setText(QString::number(4600000000000LL + records - 10));
        bar->findNext(false);
        std::printf("find_after_typing_ms=%.1f (barcode)\n", ms(timer));
        bar->textEdit()->setText(QString());
        app.processEvents();
    }

    // Filter while typing: one keystroke at a time, each a new search.
    bar->filterButton()->setChecked(true);
    QElapsedTimer stall;
    double worstStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstStall = std::max(worstStall, ms(stall));
        stall.start();
    });
    double worstKey = 0;
    double filterMs = 0;
    const QString typed = QStringLiteral("сыр весовой");
    for (int round = 0; round < 2; ++round) {
        bar->textEdit()->setText(QString());
        app.processEvents();
        waitForSearch(bar->search());
        app.processEvents();
        worstStall = 0;
        stall.start();
        ticker.start();
        QElapsedTimer sinceLast;
        for (int i = 1; i <= typed.size(); ++i) {
            QElapsedTimer key;
            key.start();
            bar->textEdit()->setText(typed.left(i));
            worstKey = std::max(worstKey, ms(key));
            sinceLast.start();
            // The next keystroke 60 ms later, as a quick typist's.
            QEventLoop pause;
            QTimer::singleShot(60, &pause, &QEventLoop::quit);
            pause.exec();
        }
        QEventLoop loop;
        QObject::connect(view->filterProxy(), &TableFilterProxy::applied, &loop, &QEventLoop::quit);
        if (!bar->search()->isReady())
            loop.exec();
        ticker.stop();
        // From the last keystroke; the pause after it is counted as waiting.
        filterMs = std::max(filterMs, ms(sinceLast));
    }
    std::printf("filter_shown_rows=%d filter_ms=%.1f keystroke_max_ms=%.2f gui_stall_ms=%.1f\n",
                view->model()->rowCount(), filterMs, worstKey, worstStall);
    for (const int column : {int(Korvel50ModelCommodities::Name), int(Korvel50ModelCommodities::Price),
                             int(Korvel50ModelCommodities::Barcode)}) {
        QElapsedTimer timer;
        timer.start();
        view->filterProxy()->sort(column, Qt::AscendingOrder);
        app.processEvents();
        std::printf("sort_column=%d sort_ms=%.1f (filtered rows: %d)\n", column, ms(timer),
                    view->model()->rowCount());
    }
    {
        // A single change of the filter text, timed alone.
        QEventLoop loop;
        QObject::connect(view->filterProxy(), &TableFilterProxy::applied, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        bar->textEdit()->setText(QStringLiteral("весовой"));
        loop.exec();
        std::printf("filter_change_ms=%.1f filter_shown_rows=%d\n", ms(timer), view->model()->rowCount());
    }

    bar->filterButton()->setChecked(false);
    app.processEvents();
    for (const int column : {int(Korvel50ModelCommodities::Name), int(Korvel50ModelCommodities::Price),
                             int(Korvel50ModelCommodities::Barcode)}) {
        QElapsedTimer timer;
        timer.start();
        view->filterProxy()->sort(column, Qt::DescendingOrder);
        app.processEvents();
        std::printf("sort_column=%d sort_ms=%.1f (all rows)\n", column, ms(timer));
    }
    // Filter and sort at once, as the memory is counted.
    bar->filterButton()->setChecked(true);
    waitForSearch(bar->search());
    app.processEvents();
    std::printf("memory_rows_mb=%.0f memory_filter_sort_mb=%.1f\n", rowsMb, residentMb() - rowsMb);
    return 0;
}
