// The goods section read straight from a file's bytes gives what the usual
// reading (CSV reader, spreadsheet padding dropped, Goods50Csv's import)
// gives for the same bytes, and takes the files the program writes.
#include "core/csv/csvfile.h"
#include "core/csv/csvsections.h"
#include "core/p50/goods50csv.h"
#include "core/p50/goods50stream.h"
#include "core/p50/korvel50modelcommodities.h"

#include <QBuffer>
#include <QTest>
#include <QTextCodec>

namespace {

// Names 18 columns, and goodsRow and sheetRow write 18 cells in this same order. A column added
// here has to be added in both, or the rows stop matching the header's width.
const QByteArray header = "\"Id\";\"Название\";\"Штрихкод\";\"Цена\";\"Система налогообложения\";"
                          "\"Номер налога\";\"Секция\";\"Предмет расчета\";\"Способ расчета\";\"Поставщик\";"
                          "\"Ед. изм.\";\"Признак маркировки\";\"Флаги\";"
                          "\"Планируемый статус маркированного товара\";"
                          "\"Мера количества предмета расчета\";"
                          "\"Числитель дробной части предмета расчета\";"
                          "\"Знаменатель дробной части предмета расчета\";\"Номер агента\"\r\n";

// Quotes each cell but escapes nothing: a quote inside a name has to be doubled by the caller, as
// in "Молоко \"\"Весёлое\"\"". Only the five cells the cases vary are parameters.
QByteArray goodsRow(const QByteArray &id, const QByteArray &name, const QByteArray &barcode = "4600000000017",
                    const QByteArray &price = "12345", const QByteArray &department = "1")
{
    return "\"" + id + "\";\"" + name + "\";\"" + barcode + "\";\"" + price + "\";\"1\";\"1\";\"" +
           department + "\";\"1\";\"4\";\"0\";\"0\";\"0\";\"0\";\"1\";\"0\";\"0\";\"0\";\"0\"\r\n";
}

// The default `after` is the empty line that ends the section. Text placed in `before` moves the
// goods title down, so its row is not always the first one.
QByteArray goodsFile(const QByteArray &rows, const QByteArray &before = QByteArray(),
                     const QByteArray &after = "\r\n")
{
    return before + "\"Таблица товаров. 5.1\"\r\n" + header + rows + after;
}

// The same section as a spreadsheet saves it: text quoted only where it
// must be, the title row padded with the empty cells of the widest row.
QByteArray sheetFile(const QByteArray &rows, const QByteArray &after = QByteArray())
{
    return "Таблица товаров. 5.1;;;;;;;;;;;;;;;;;\r\n" + QByteArray(header).replace("\"", "") + rows +
           ";;;;;;;;;;;;;;;;;\r\n" + after;
}

// Adds no quotes of its own. A name holding the separator has to bring them along, as "\"Хлеб;
// ржаной\"" does.
QByteArray sheetRow(const QByteArray &id, const QByteArray &name, const QByteArray &barcode = "4600000000017")
{
    return id + ";" + name + ";" + barcode + ";12345;1;1;1;1;4;0;0;0;0;1;0;0;0;0\r\n";
}

// A character the code page lacks, such as "ℤ", does not survive this conversion. That does no
// harm here, since both readings get the same converted bytes.
QByteArray cp1251(const QByteArray &utf8)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(utf8));
}

// deviceFlags() and incomplete() are compared on their own, so a difference in either one fails
// the test whatever operator== covers.
bool sameRows(const QVector<Commodity50Row> &a, const QVector<Commodity50Row> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i)) || a.at(i).deviceFlags() != b.at(i).deviceFlags() ||
            a.at(i).incomplete() != b.at(i).incomplete())
            return false;
    }
    return true;
}

} // namespace

class TestGoods50Stream : public QObject
{
    Q_OBJECT

private slots:
    void sameAsUsualReading_data();
    void sameAsUsualReading();
};

// Each row holds the bytes of a whole file and whether Goods50Stream::read should take them. Rows
// marked false check that it declines, not that the file is bad.
void TestGoods50Stream::sameAsUsualReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("streamed"); // whether the fast way takes the file

    // Quoted cells with a doubled quote, a separator and a line break inside, then an empty name,
    // ids out of order (5 before 4) and an empty barcode with price 0. The line break makes one
    // record span two lines of the file.
    const QByteArray plain = goodsRow("1", "Молоко \"\"Весёлое\"\", 1 л") + goodsRow("2", "Хлеб; ржаной") +
                             goodsRow("3", "Сыр\r\nвесовой") + goodsRow("5", "") +
                             goodsRow("4", "Чай", "", "0");
    QTest::newRow("utf-8") << goodsFile(plain) << true;
    QTest::newRow("utf-8 with mark") << "\xEF\xBB\xBF" + goodsFile(plain) << true;
    // Without a mark nothing in the file names its encoding, so it has to be told from the bytes.
    QTest::newRow("cp1251") << cp1251(goodsFile(plain)) << true;
    const QByteArray longNames = goodsRow("1", "Сыр российский весовой, 1 кг") +
                                 goodsRow("2", "Ёлка «Евро» € — ё и Ё, длинное название") +
                                 goodsRow("3", "Знак ℤ вне кодовой страницы") + goodsRow("4", "Короткое");
    QTest::newRow("utf-8, long names") << goodsFile(longNames) << true;
    QTest::newRow("cp1251, long names") << cp1251(goodsFile(longNames)) << true;
    // 0x98 is the one byte Windows-1251 gives no character, so no text encodes to it. The XX is
    // therefore swapped for it after the conversion, once inside a long name and once as a whole
    // name.
    QTest::newRow("cp1251, a byte without a character")
        << cp1251(goodsFile(goodsRow("1", "Байт XX без символа, длинный") + goodsRow("2", "XX")))
               .replace("XX", "\x98")
        << true;
    // The replacement also reaches the line break inside the quoted name, and the file ends right
    // after its last goods row.
    QTest::newRow("no closing line, LF only") << goodsFile(plain, {}, {}).replace("\r\n", "\n") << true;
    // A cell that cannot be imported is no reason to decline the file: these stay streamed, and
    // the bad lines must equal the usual import's. The departments 4294967296 and 4294967295 lie
    // on either side of the unsigned 32-bit limit, and one barcode is 12 behind a long run of
    // zeros.
    QTest::newRow("refused cells")
        << goodsFile(goodsRow("1", "Тест") + goodsRow("2", "A", "4,60785E+12") +
                     goodsRow("3", "B", "1", "-5") + goodsRow("4", "B", "1", "nan") +
                     goodsRow("5", "Таб\tуляция") + goodsRow("x", "C") + goodsRow("1000001", "D") +
                     goodsRow("6", "E", "1", "1", "300") + goodsRow("7", "F", "123456789012345678901") +
                     goodsRow("8", "G", "0000000000000000000000012") +
                     goodsRow("9", "H", "1", "1", "4294967296") + goodsRow("10", "I", "1", "1", "4294967295"))
        << true;
    QTest::newRow("numbers read the long way")
        << goodsFile(goodsRow("+9", "A", "1", "1234567890123456") + goodsRow("10", "B", "1", "1e3")) << true;
    // The agents row has "x" for its Id. It lies outside the goods section, so it only has to come
    // through as the usual reader gives it.
    QTest::newRow("other sections around")
        << goodsFile(plain, "\"Таблица поставщиков. 5.1\"\r\n\"Id\";\"Название\"\r\n\"1\";\"ООО\"\r\n\r\n",
                     "\"Таблица агентов. 5.1\"\r\n\"Id\";\"Название\"\r\n\"x\";\"ИП\"\r\n")
        << true;
    QTest::newRow("spreadsheet padding")
        << goodsFile(plain, {}, ";;;;\r\n\"Таблица агентов. 5.1\";;\r\n\"Id\";\"Название\";\r\n") << true;
    QTest::newRow("unquoted digits") << goodsFile("1;\"A\";46;100;1;1;1;1;4;0;0;0;0;1;0;0;0;0\r\n") << true;
    // Saved again by a spreadsheet; the spaces around a value not quoted are
    // dropped (U+00A0 too), those inside kept, and a letter whose last
    // UTF-8 byte is that of U+00A0 ("Р") is no space.
    const QByteArray sheet = sheetRow("1", "Молоко 3,2 %, 1 л") + sheetRow("2", "\"Хлеб; ржаной\"") +
                             sheetRow("3", "  Сыр весовой \xC2\xA0 ") + sheetRow("4", "САХАР", " 46 ") +
                             sheetRow("5", "") + sheetRow("6", "Ёлка «Евро» — длинное название товара");
    QTest::newRow("spreadsheet, utf-8")
        << sheetFile(sheet, "Таблица агентов. 5.1;;;;;;;;;;;;;;;;;\r\nId;Название;;;;;;;;;;;;;;;;\r\n")
        << true;
    QTest::newRow("spreadsheet, cp1251") << cp1251(sheetFile(sheet)).replace("\xC2\xA0", "\xA0") << true;
    QTest::newRow("spreadsheet, LF only") << cp1251(sheetFile(sheet)).replace("\r\n", "\n") << true;
    QTest::newRow("quoted title, padded")
        << QByteArray(goodsFile(plain)).replace("5.1\"\r\n", "5.1\";;;\r\n") << true;
    // Written otherwise: left to the usual reading.
    QTest::newRow("quote inside a value not quoted") << sheetFile(sheetRow("1", "Сыр 5\"")) << false;
    QTest::newRow("tab inside a value not quoted") << sheetFile(sheetRow("1", "Сыр\t5")) << false;
    QTest::newRow("spaces around a value")
        << goodsFile(goodsRow("1", "A") +
                     " \"2\";\"B\";\"1\";\"1\";\"1\";\"1\";\"1\";\"1\";\"4\";\"0\";\"0\";"
                     "\"0\";\"0\";\"1\";\"0\";\"0\";\"0\";\"0\"\r\n")
        << false;
    QTest::newRow("row of another width") << goodsFile(goodsRow("1", "A") + "\"2\";\"B\"\r\n") << false;
    // The last quote of the agents row is never closed on its line, so the goods title below
    // begins inside a quoted value and is no title.
    QTest::newRow("title inside a value")
        << goodsFile(plain, "\"Таблица агентов. 5.1\"\r\n\"Id\";\"Название\"\r\n\"1\";\"a\r\n") << false;
    QTest::newRow("no goods section")
        << QByteArray("\"Таблица агентов. 5.1\"\r\n\"Id\";\"Название\"\r\n") << false;
    QTest::newRow("earlier platform 2.5 goods section")
        << goodsFile(plain, "\"Таблица товаров. 1.1\"\r\n\"Id\";\"Название\"\r\n\"1\";\"a\"\r\n\r\n")
        << false;
}

void TestGoods50Stream::sameAsUsualReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, streamed);

    // One import object serves both ways of reading, so the same record limit applies to each.
    const IdKeyedImport<Commodity50Row> import = Goods50Csv::import(Korvel50ModelCommodities::maxRecords);
    Goods50Stream::File file;
    QCOMPARE(Goods50Stream::read(bytes.constData(), bytes.size(), import, file), streamed);
    // The file is held a window at a time: windows that cut rows, fields,
    // quotes and line ends anywhere give the same.
    for (const qsizetype window : {16, 37, 64, 101}) {
        // A fresh File for each window, so that nothing left from an earlier pass can hide a
        // difference.
        Goods50Stream::File windowed;
        QCOMPARE(Goods50Stream::read(bytes.constData(), bytes.size(), import, windowed, window), streamed);
        QCOMPARE(windowed.rows, file.rows);
        QCOMPARE(windowed.goods.badLines, file.goods.badLines);
        QVERIFY(sameRows(windowed.goods.rows, file.goods.rows));
    }
    if (!streamed) {
        // A declined file must leave no rows behind, so a caller can start the usual reading from
        // nothing.
        QVERIFY(file.rows.isEmpty());
        return;
    }

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QList<QStringList> rows;
    QVERIFY(readCsv(buffer, rows));
    // Has to come before the import and the row comparisons, as file.rows is expected without the
    // padding too.
    dropSpreadsheetPadding(rows);
    const IdKeyedImport<Commodity50Row>::Result usual = import.run(rows);

    QCOMPARE(file.goods.found, usual.found);
    QCOMPARE(file.goods.taken, usual.taken);
    QCOMPARE(file.goods.badLines, usual.badLines);
    QCOMPARE(file.goods.problem, usual.problem);
    QVERIFY(sameRows(file.goods.rows, usual.rows));
    // The other sections' rows are the usual ones, at their file lines.
    QCOMPARE(file.rows.size(), rows.size());
    // The header is at title + 1 and the goods start at title + 2. With the title at 0 and 12
    // goods rows taken or refused, rows 2 to 13 are passed over and comparison resumes at 14.
    // Goods values are checked through file.goods instead, but their rows still count in
    // file.rows, which keeps later sections at the same index.
    const int title = import.titleRow(rows);
    for (int i = 0; i < rows.size(); ++i) {
        if (i < title + 2 || i >= title + 2 + file.goods.taken + file.goods.badLines.size())
            QCOMPARE(file.rows.at(i), rows.at(i));
    }
    QCOMPARE(tableFilePlatform(file.rows), tableFilePlatform(rows));
}

QTEST_GUILESS_MAIN(TestGoods50Stream)
#include "tst_goods50stream.moc"
