// A price list against a large goods base: reading the list and preparing
// the preview (the mapping guessed, every row compared), as the window's
// price list dialog and `lemris-cli prices` do before anything changes.
//
//   bench_pricelist gen <list.csv> <goods> <list rows>
//       writes a price list (UTF-8, «;») of every (goods / rows)-th good of
//       the generated base, prices changed on every other row
//   bench_pricelist preview <list> <goods>
//       builds a base of <goods> generated goods (not timed), then times the
//       read of the list and the preview
//
// Prints one line of key=value figures; times in ms, memory in MB: the
// resident memory the read and the preview add to the process holding the
// goods (rss_added_mb), and the process's peak (peak_mb).

#include "residentmemory.h"

#include "core/p50/korvel50modelcommodities.h"
#include "core/prices/pricelistcomparison.h"
#include "core/prices/pricelistfile.h"
#include "core/prices/pricelistmapping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>

namespace {

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

qint64 barcodeOf(int record)
{
    return 4600000000000LL + record;
}

// The goods section a save writes, for `records` generated goods.
void fillGoods(Korvel50ModelCommodities &model, int records)
{
    QList<QStringList> rows;
    model.exportRows(rows); // title and header
    rows = rows.mid(0, 2);
    rows.reserve(records + 2);
    for (int i = 1; i <= records; ++i) {
        rows.append({QString::number(i), QStringLiteral("Товар весовой, упаковка № %1").arg(i),
                     QString::number(barcodeOf(i)), QString::number(100 + (i * 37) % 100000),
                     QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                     QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0"), QStringLiteral("0")});
    }
    model.importRows(rows);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("gen") && args.size() == 5) {
        const int goods = args.at(3).toInt();
        const int listRows = args.at(4).toInt();
        const int step = qMax(1, goods / qMax(1, listRows));
        QFile file(args.at(2));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(2)));
            return 1;
        }
        file.write("Штрихкод;Наименование;Розничная цена\r\n");
        for (int n = 0, record = 1; n < listRows && record <= goods; ++n, record += step) {
            const double price = (100 + (record * 37) % 100000) + (n % 2 ? 0.5 : 0.0);
            file.write(QStringLiteral("%1;Товар весовой, упаковка № %2;%3\r\n")
                           .arg(barcodeOf(record))
                           .arg(record)
                           .arg(QString::number(price, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')))
                           .toUtf8());
        }
        return 0;
    }
    if (mode != QLatin1String("preview") || args.size() != 4) {
        std::fprintf(stderr, "usage: %s gen <list.csv> <goods> <list rows> | preview <list> <goods>\n",
                     argv[0]);
        return 2;
    }

    Korvel50ModelCommodities goods;
    fillGoods(goods, args.at(3).toInt());
    const double before = residentMb();

    QElapsedTimer timer;
    timer.start();
    const PriceListFile::Result file = PriceListFile::read(args.at(2));
    const qint64 readMs = timer.elapsed();
    if (!file.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(file.error));
        return 1;
    }
    PriceListMapping mapping = PriceListMapping::guess(file.sheet, &goods);
    // The names too, as a user maps them: each row compares two fields.
    if (mapping.nameColumn >= 0)
        mapping.fields.insert(goods.viewDescription().nameColumn, mapping.nameColumn);
    const PriceListPreview preview = PriceListComparison::compute(&goods, file.sheet, mapping, {});
    const qint64 totalMs = timer.elapsed();
    std::printf("mode=preview goods=%d list_rows=%d changes=%d same=%d read_ms=%lld preview_ms=%lld "
                "total_ms=%lld rss_added_mb=%.0f peak_mb=%.0f\n",
                goods.rowCount(), int(file.sheet.rows.size()), int(preview.changes.size()),
                int(preview.same.size()), readMs, totalMs - readMs, totalMs, residentMb() - before, peakMb());
    return preview.changes.isEmpty() ? 1 : 0;
}
