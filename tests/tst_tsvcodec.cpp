/*
 * Checks the conversion between a block, a list of rows of cell strings, and tab-separated text.
 * Blocks to encode are also decoded back; texts to decode go one way only, since several can give
 * the same block.
 */
#include "core/csv/tsvcodec.h"

#include <QtTest>

// Clipboard blocks as LibreOffice Calc and Excel write and read them.
class TestTsvCodec : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
};

using Block = QList<QStringList>;

void TestTsvCodec::encode_data()
{
    QTest::addColumn<Block>("block");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain cells, line break after each row")
        << Block{{"Хлеб", "4600000000001", "45.00"}, {"Молоко", "", "89.90"}}
        << QStringLiteral("Хлеб\t4600000000001\t45.00\nМолоко\t\t89.90\n");
    // The last cell ends in three quotes: its own closing quote doubled, then the one that closes
    // the cell.
    QTest::newRow("tab, line break and quote quoted, quotes doubled")
        << Block{{"a\tb", "две\nстроки", "ООО \"Ромашка\""}}
        << QStringLiteral("\"a\tb\"\t\"две\nстроки\"\t\"ООО \"\"Ромашка\"\"\"\n");
    QTest::newRow("carriage return quoted") << Block{{"a\rb"}} << QStringLiteral("\"a\rb\"\n");
    // Tabs stand between cells, so two cells need one tab even when the second is empty; dropping
    // it would decode to one cell.
    QTest::newRow("empty trailing cell kept") << Block{{"x", ""}} << QStringLiteral("x\t\n");
}

void TestTsvCodec::encode()
{
    QFETCH(Block, block);
    QFETCH(QString, text);
    QCOMPARE(TsvCodec::encode(block), text);
    QCOMPARE(TsvCodec::decode(text), block);
}

void TestTsvCodec::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Block>("block");
    // The final line end closes the second row and does not begin an empty third.
    QTest::newRow("Excel line ends") << QStringLiteral("a\tb\r\nc\td\r\n") << Block{{"a", "b"}, {"c", "d"}};
    QTest::newRow("no line break after the last row")
        << QStringLiteral("a\tb\nc") << Block{{"a", "b"}, {"c"}};
    QTest::newRow("old Mac line ends") << QStringLiteral("a\rb\r") << Block{{"a"}, {"b"}};
    QTest::newRow("quoted line break and tab stay in the cell")
        << QStringLiteral("\"x\r\ny\"\t\"1\t2\"\n") << Block{{"x\r\ny", "1\t2"}};
    // A quote opens a quoted cell only as its first character.
    QTest::newRow("a quote inside a cell is text")
        << QStringLiteral("5\" дюймов\tb\n") << Block{{"5\" дюймов", "b"}};
    QTest::newRow("text after a closing quote kept") << QStringLiteral("\"ab\"c\td\n") << Block{{"abc", "d"}};
    QTest::newRow("an empty row in the middle") << QStringLiteral("a\n\nb\n") << Block{{"a"}, {""}, {"b"}};
    // A line end makes a row even with nothing before it, unlike the next case, which has no rows.
    QTest::newRow("one empty cell") << QStringLiteral("\n") << Block{{""}};
    QTest::newRow("nothing") << QString() << Block{};
    QTest::newRow("unclosed quote runs to the end") << QStringLiteral("\"ab\ncd") << Block{{"ab\ncd"}};
}

void TestTsvCodec::decode()
{
    QFETCH(QString, text);
    QFETCH(Block, block);
    QCOMPARE(TsvCodec::decode(text), block);
}

// The codec works on strings alone, so no application object is created.
QTEST_APPLESS_MAIN(TestTsvCodec)
#include "tst_tsvcodec.moc"
