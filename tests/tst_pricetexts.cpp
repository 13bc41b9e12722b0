#include "fakedriver.h"
#include "goodsdevice50.h"

#include "core/p50/korvel50modelcommodities.h"
#include "core/prices/pricelistcomparison.h"
#include "core/prices/pricelistmapping.h"
#include "core/prices/pricelistsheet.h"
#include "core/tasks/writesummary.h"

#include <QLocale>
#include <QtTest>

#include <memory>

namespace {

using M = Korvel50ModelCommodities;

PriceListSheet sheetOf(const QVector<QStringList> &rows)
{
    PriceListSheet sheet;
    for (int i = 0; i < rows.size(); ++i) {
        sheet.rows.append(rows.at(i));
        sheet.lines.append(i + 1);
    }
    return sheet;
}

} // namespace

// Prices in the texts the window shows (a row's problem, the write summary,
// the price list's preview) as the user's locale writes them, while the
// table's values keep the form the files and the device take («123.45»).
class TestPriceTexts : public QObject
{
    Q_OBJECT

private slots:
    void inTheUsersForm_data();
    void inTheUsersForm();
};

void TestPriceTexts::inTheUsersForm_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("held");     // 123.45
    QTest::addColumn<QString>("typed");    // 1234.5
    QTest::addColumn<QString>("negative"); // -1.5
    QTest::addColumn<QString>("highest");  // the largest price, 10995116277.75
    QTest::addColumn<QString>("zero");
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << "123,45"
                             << "1\u00A0234,50"
                             << "-1,50"
                             << "10\u00A0995\u00A0116\u00A0277,75"
                             << "0,00";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "123,45"
                            << "1.234,50"
                            << "-1,50"
                            << "10.995.116.277,75"
                            << "0,00";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "123.45"
                             << "1,234.50"
                             << "-1.50"
                             << "10,995,116,277.75"
                             << "0.00";
}

void TestPriceTexts::inTheUsersForm()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, held);
    QFETCH(QString, typed);
    QFETCH(QString, negative);
    QFETCH(QString, highest);
    QFETCH(QString, zero);
    QLocale::setDefault(locale);

    FakeDriver fake;
    GoodsDevice device(fake);
    device.records << deviceRecord(QStringLiteral("4600000000001"), 12345)
                   << deviceRecord(QStringLiteral("4600000000002"), -150);
    device.names = {{1, QStringLiteral("Хлеб")}, {2, QStringLiteral("Молоко")}};
    M goods;
    goods.setCommodityQuantity(M::maxRecords);
    goods.readFromDevice();
    QCOMPARE(goods.rowCount(), 2);
    // The table's own text, as the file, the find and the device take it.
    QCOMPARE(goods.index(0, M::Price).data().toString(), QStringLiteral("123.45"));

    // The preview: the price now, the list's price, what goes into the cell;
    // a price beyond the range says the range.
    const PriceListSheet sheet = sheetOf({{"Штрихкод", "Цена"},
                                          {"4600000000001", "1234,5"},
                                          {"4600000000099", "1234.50"},
                                          {"4600000000003", "99999999999"}});
    const PriceListMapping mapping = PriceListMapping::guess(sheet, &goods);
    const PriceListPreview preview = PriceListComparison::compute(&goods, sheet, mapping, {});
    QCOMPARE(preview.changes.size(), 1);
    QCOMPARE(preview.changes.first().fields.size(), 1);
    const PriceListPreview::Field &field = preview.changes.first().fields.first();
    QCOMPARE(field.oldText, held);
    QCOMPARE(field.newText, typed);
    QCOMPARE(field.input, QStringLiteral("1234.50"));
    QCOMPARE(preview.unmatched.size(), 1);
    QCOMPARE(preview.unmatched.first().price, typed);
    QCOMPARE(preview.bad.size(), 1);
    QCOMPARE(preview.bad.first().reason, QStringLiteral("цена должна быть от %1 до %2").arg(zero, highest));

    // The row's problem, in the cell's tool tip and in the write summary.
    QVERIFY(goods.setData(goods.index(1, M::Name), QStringLiteral("Кефир")));
    const QString problem =
        QStringLiteral("Цена %1 вне допустимого диапазона: от 0 до %2").arg(negative, highest);
    QCOMPARE(goods.index(1, M::Price).data(Qt::ToolTipRole).toString(), problem);
    // The summary: the price as the device holds it and the new one.
    QVERIFY(goods.setData(goods.index(0, M::Price), 1234.5));
    const WriteSummary summary(QVector<AbstractTableModel *>{&goods});
    QCOMPARE(summary.invalidRows().size(), 1);
    QCOMPARE(summary.invalidRows().first().text, problem);
    QCOMPARE(summary.changedRows().size(), 2);
    QCOMPARE(summary.changedRows().first().text, QStringLiteral("«Цена»: %1 → %2").arg(held, typed));
    QCOMPARE(goods.index(0, M::Price).data().toString(), QStringLiteral("1234.50"));
}

QTEST_GUILESS_MAIN(TestPriceTexts)
#include "tst_pricetexts.moc"
