#include "core/p50/korvel50modelcommodities.h"
#include "core/search/cellsearch.h"
#include "core/search/tablesearch.h"
#include "core/search/textneedle.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <numeric>
#include <random>

using M = Korvel50ModelCommodities;

// The text rules under finding, filtering and sorting a long table, held
// against the plain forms they replace: QString::contains for the search,
// a stable sort by compareTexts for the order.
class TestCellSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void needleAsQString_data();
    void needleAsQString();
    void needleAsQStringOnRandomTexts();
    void sortByTexts_data();
    void sortByTexts();
    void goodsByBarcode();
    void goodsByName_data();
    void goodsByName();
    void searchFollowsEdits();
};

namespace {

// Letters whose case folding is easy to get wrong, a surrogate pair
// (Deseret, which folds too), and separators.
const QStringList pieces = {QStringLiteral("с"),
                            QStringLiteral("С"),
                            QStringLiteral("ы"),
                            QStringLiteral("Ы"),
                            QStringLiteral("ё"),
                            QStringLiteral("Ё"),
                            QStringLiteral("е"),
                            QStringLiteral("a"),
                            QStringLiteral("A"),
                            QStringLiteral("ß"),
                            QStringLiteral("ς"),
                            QStringLiteral("Σ"),
                            QStringLiteral("σ"),
                            QStringLiteral("İ"),
                            QStringLiteral("i"),
                            QStringLiteral(" "),
                            QStringLiteral("1"),
                            QString::fromUtf8("\xF0\x90\x90\x80"),
                            QString::fromUtf8("\xF0\x90\x90\xA8")};

QString randomText(QRandomGenerator &random, int maxPieces)
{
    QString text;
    const int count = random.bounded(maxPieces + 1);
    for (int i = 0; i < count; ++i)
        text += pieces.at(random.bounded(pieces.size()));
    return text;
}

// A goods section of `names.size()` records with these names and barcodes.
QList<QStringList> goodsSection(const QStringList &names, const QStringList &barcodes)
{
    M model;
    QList<QStringList> rows;
    model.exportRows(rows);
    rows = rows.mid(0, 2); // title and header
    for (int i = 0; i < names.size(); ++i)
        rows.append({QString::number(i + 1), names.at(i), barcodes.at(i), QStringLiteral("10"),
                     QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                     QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("0"), QStringLiteral("0")});
    return rows;
}

} // namespace

void TestCellSearch::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestCellSearch::needleAsQString_data()
{
    QTest::addColumn<QString>("haystack");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("found");

    QTest::newRow("Cyrillic, any case") << QStringLiteral("Сыр весовой") << QStringLiteral("ВЕСОВОЙ") << true;
    QTest::newRow("at the very end") << QStringLiteral("Кефир 1%") << QStringLiteral("р 1%") << true;
    QTest::newRow("after a false start") << QStringLiteral("аааб") << QStringLiteral("ааб") << true;
    QTest::newRow("ё is not е") << QStringLiteral("Молоко топлёное") << QStringLiteral("топлен") << false;
    QTest::newRow("Ё is ё") << QStringLiteral("ЁЛКА") << QStringLiteral("ёлка") << true;
    QTest::newRow("final sigma folds") << QStringLiteral("ΣΊΣΥΦΟΣ") << QStringLiteral("σίσυφος") << true;
    QTest::newRow("ß stays ß") << QStringLiteral("STRASSE") << QStringLiteral("straße") << false;
    QTest::newRow("longer than the text") << QStringLiteral("Чай") << QStringLiteral("Чайник") << false;
    QTest::newRow("empty text sought") << QStringLiteral("Чай") << QString() << true;
    QTest::newRow("in an empty text") << QString() << QStringLiteral("а") << false;
    QTest::newRow("surrogate pair sought")
        << QString::fromUtf8("a\xF0\x90\x90\xA8") << QString::fromUtf8("\xF0\x90\x90\x80") << true;
}

void TestCellSearch::needleAsQString()
{
    QFETCH(QString, haystack);
    QFETCH(QString, needle);
    QFETCH(bool, found);

    QCOMPARE(haystack.contains(needle, Qt::CaseInsensitive), found);
    QCOMPARE(TextNeedle(needle).foundIn(haystack), found);
}

void TestCellSearch::needleAsQStringOnRandomTexts()
{
    QRandomGenerator random(20261215);
    for (int i = 0; i < 20000; ++i) {
        const QString haystack = randomText(random, 12);
        const QString needle = randomText(random, 3);
        QVERIFY2(TextNeedle(needle).foundIn(haystack) == haystack.contains(needle, Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("«%1» in «%2»").arg(needle, haystack)));
    }
}

void TestCellSearch::sortByTexts_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("descending");

    QTest::newRow("short, ascending") << 300 << false << false;
    QTest::newRow("short, descending") << 300 << false << true;
    QTest::newRow("short, grouped") << 300 << true << false;
    QTest::newRow("short, grouped, descending") << 300 << true << true;
    // Long enough to be read on two threads.
    QTest::newRow("long, ascending") << 70000 << false << false;
    QTest::newRow("long, grouped, descending") << 70000 << true << true;
}

// Texts that share long beginnings, differ in case and in "ё", repeat, or
// are empty, given in an order that is not the table's: the keyed sort
// gives what a stable sort by compareTexts gives, equal texts in the order
// given both ways.
void TestCellSearch::sortByTexts()
{
    QFETCH(int, rows);
    QFETCH(bool, grouped);
    QFETCH(bool, descending);

    const QStringList beginnings = {
        QStringLiteral("Сыр весовой, упаковка № "), QStringLiteral("сыр ВЕСОВОЙ, упаковка № "),
        QStringLiteral("Сыр весовой"), QStringLiteral("Ёлка "), QStringLiteral("елка "),
        // A NUL inside a text (a fuzzed file can hold one) is no end.
        QStringLiteral("Сыр вес") + QChar(0) + QStringLiteral("овой "), QString()};
    QRandomGenerator random{quint32(rows)};
    QStringList texts;
    QVector<quint32> groups;
    for (int i = 0; i < rows; ++i) {
        QString text = beginnings.at(random.bounded(beginnings.size()));
        if (random.bounded(4) != 0)
            text += QString::number(random.bounded(rows / 3 + 1));
        texts << text;
        groups << (random.bounded(3) == 0 ? ~quint32(0) : quint32(random.bounded(3)));
    }
    QVector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937{quint32(rows)});

    const auto before = [&](int a, int b) {
        if (grouped && groups.at(a) != groups.at(b))
            return groups.at(a) < groups.at(b);
        return CellSearch::compareTexts(texts.at(a), texts.at(b)) < 0;
    };
    QVector<int> expected = order;
    if (descending)
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return before(b, a); });
    else
        std::stable_sort(expected.begin(), expected.end(), before);

    QVector<int> sorted = order;
    const auto group = [&groups](int row) { return groups.at(row); };
    CellSearch::sortByTexts(
        sorted, [&texts](int row) { return QStringView(texts.at(row)); },
        grouped ? std::function<quint32(int)>(group) : std::function<quint32(int)>(),
        descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    for (int i = 0; i < rows; ++i) {
        if (sorted.at(i) != expected.at(i))
            QFAIL(qPrintable(QStringLiteral("place %1: «%2», expected «%3»")
                                 .arg(i)
                                 .arg(texts.at(sorted.at(i)), texts.at(expected.at(i)))));
    }
}

// Barcodes by the number they spell (the table keeps them without leading
// zeros; up to twenty digits, past what a 64-bit key holds), equal numbers
// in the table's order both ways, no barcode ("0") after them all.
void TestCellSearch::goodsByBarcode()
{
    const QStringList barcodes = {QStringLiteral("4600000000002"),
                                  QStringLiteral("99999999999999999999"),
                                  QStringLiteral("0"),
                                  QStringLiteral("000123"),
                                  QStringLiteral("1000000000000000000"),
                                  QStringLiteral("123"),
                                  QStringLiteral("999999999999999999"),
                                  QStringLiteral("4600000000001"),
                                  QStringLiteral("00000000000000000009"),
                                  QStringLiteral("10000000000000000000")};
    QStringList names;
    for (int i = 0; i < barcodes.size(); ++i)
        names << QStringLiteral("Товар %1").arg(i + 1);
    M goods;
    goods.importRows(goodsSection(names, barcodes));
    QCOMPARE(goods.rowCount(), barcodes.size());

    QVector<int> rows(barcodes.size());
    std::iota(rows.begin(), rows.end(), 0);
    goods.sortRows(rows, M::Barcode, Qt::AscendingOrder);
    QCOMPARE(rows, (QVector<int>{8, 3, 5, 7, 0, 6, 4, 9, 1, 2}));
    std::iota(rows.begin(), rows.end(), 0);
    goods.sortRows(rows, M::Barcode, Qt::DescendingOrder);
    QCOMPARE(rows, (QVector<int>{2, 1, 9, 4, 6, 0, 7, 3, 5, 8}));
}

void TestCellSearch::goodsByName_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("every"); // the rows asked: every n-th
    QTest::addColumn<bool>("descending");
    QTest::newRow("short, ascending") << 300 << 1 << false;
    QTest::newRow("short, descending") << 300 << 1 << true;
    QTest::newRow("a few rows of many (filtered)") << 3000 << 7 << false;
    // Long enough for the names to be decoded on two threads.
    QTest::newRow("long, ascending") << 70000 << 1 << false;
}

// The goods' names as the table holds them (short ones in the row, long
// ones in shared blocks, some in UTF-16), for the rows given in another
// order: what a stable sort by compareTexts of the names gives.
void TestCellSearch::goodsByName()
{
    QFETCH(int, rows);
    QFETCH(int, every);
    QFETCH(bool, descending);
    const QStringList beginnings = {QStringLiteral("Сыр весовой, упаковка в плёнке № "),
                                    QStringLiteral("сыр "), QStringLiteral("Ёлка ℤ "),
                                    QStringLiteral("елка "), QString()};
    QRandomGenerator random{quint32(rows)};
    QStringList names;
    QStringList barcodes;
    for (int i = 0; i < rows; ++i) {
        QString name = beginnings.at(random.bounded(beginnings.size()));
        if (random.bounded(4) != 0)
            name += QString::number(random.bounded(rows / 3 + 1));
        names << name;
        barcodes << QString::number(i + 1);
    }
    M goods;
    goods.importRows(goodsSection(names, barcodes));
    QCOMPARE(goods.rowCount(), rows);

    QVector<int> asked;
    for (int i = 0; i < rows; i += every)
        asked << i;
    std::shuffle(asked.begin(), asked.end(), std::mt19937{quint32(rows)});
    QVector<int> expected = asked;
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        return descending ? CellSearch::compareTexts(names.at(b), names.at(a)) < 0
                          : CellSearch::compareTexts(names.at(a), names.at(b)) < 0;
    });
    goods.sortRows(asked, M::Name, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCOMPARE(asked.size(), expected.size());
    for (int i = 0; i < asked.size(); ++i) {
        if (asked.at(i) != expected.at(i))
            QFAIL(qPrintable(QStringLiteral("place %1: «%2», expected «%3»")
                                 .arg(i)
                                 .arg(names.at(asked.at(i)), names.at(expected.at(i)))));
    }
}

// Edits are tested row by row as they come: the result, a bit per row in
// words of 64, stays the one a search from scratch gives, also for rows on
// either side of a word's edge.
void TestCellSearch::searchFollowsEdits()
{
    QStringList names;
    QStringList barcodes;
    for (int i = 0; i < 300; ++i) {
        names << (i % 3 == 0 ? QStringLiteral("Сыр № %1").arg(i) : QStringLiteral("Хлеб № %1").arg(i));
        barcodes << QString::number(4600000000000LL + i);
    }
    M goods;
    goods.importRows(goodsSection(names, barcodes));
    TableSearch search(&goods);
    search.setText(QStringLiteral("сыр"));
    search.finish();
    QCOMPARE(search.rowCount(TableSearch::allColumns), 100);

    // Rows leave and join the result at the edges of the words of bits.
    for (const int row : {0, 1, 63, 64, 127, 128, 298, 299}) {
        const QString name = names.at(row).startsWith(QStringLiteral("Сыр")) ? QStringLiteral("Хлеб")
                                                                             : QStringLiteral("Сырок");
        QVERIFY(goods.setData(goods.index(row, M::Name), name));
    }
    QVERIFY(goods.setData(goods.index(200, M::Barcode), QStringLiteral("77")));
    QVERIFY(search.isReady());

    TableSearch fresh(&goods);
    fresh.setText(QStringLiteral("сыр"));
    fresh.finish();
    for (int row = 0; row < goods.rowCount(); ++row)
        QVERIFY2(search.columnsOf(row) == fresh.columnsOf(row), qPrintable(QString::number(row)));
    QCOMPARE(search.rowCount(TableSearch::allColumns), fresh.rowCount(TableSearch::allColumns));
    QCOMPARE(search.cellCount(TableSearch::allColumns), fresh.cellCount(TableSearch::allColumns));
    QCOMPARE(search.rowCount(TableSearch::allColumns), 100 - 2 + 6);
}

QTEST_GUILESS_MAIN(TestCellSearch)
#include "tst_cellsearch.moc"
