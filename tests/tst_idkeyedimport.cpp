/*
 * Checks two things: how rows of a parsed text file become a list of items placed by their Id, and
 * whether a text in a file is just a spreadsheet's rewriting of the device's text. For the import,
 * a case supplies data rows, a helper sets them in a larger file between other tables, and a
 * freshly built import turns that file into rows plus a problem text. The rewrite cases share none
 * of this and pass two strings straight to one function.
 */
#include "core/table/filerewrite.h"
#include "core/table/idkeyedimport.h"

#include <QtTest>

namespace {
struct Item
{
    QString name;
    // Not zero, so that a row left at its defaults shows as "/7" and cannot be mistaken for a cell
    // that was read as 0.
    int count = 7;
};

// Builds a fresh import for each call. A column setter answers false when it cannot read its cell,
// and the whole line is then left out and named in the problem text; the format text completes
// that message.
IdKeyedImport<Item> itemImport()
{
    IdKeyedImport<Item> import;
    import.titles =
        QStringList{QStringLiteral("Таблица предметов. 5.1"), QStringLiteral("Таблица предметов. 1.1")};
    import.columns.insert(QStringLiteral("Наименование"), [](Item &item, const QString &cell) {
        item.name = cell;
    return true;
});
    import.columns.insert(QStringLiteral("Количество"), [](Item &item, const QString &cell) {
        bool ok = false;
    // toInt() gives 0 on failure, so the count is overwritten even when the setter answers false.
    // The "/7" expected for the line with "много" shows that this half-filled item must not reach
    // the result.
    item.count = cell.toInt(&ok);
    return ok;
    } // namespace
);
import.formats.insert(QStringLiteral("Количество"), QStringLiteral("целое число"));
import.maxId = 100;
return import;
}

QList<QStringList> section(const QList<QStringList> &data,
                           const QStringList &header = {"Id", "Наименование", "Количество"})
{
    QList<QStringList> file{{"Другая таблица. 5.1"},    {"Id", "x"}, {"1", "y"}, {},
                            {"Таблица предметов. 5.1"}, header};
    file += data;
    // The empty row and the next title close the section, so the import has to stop there and not
    // take what follows for data.
    file << QStringList() << QStringList{"Таблица агентов. 5.1"};
    return file;
}
} // namespace

class TestIdKeyedImport : public QObject
{
    Q_OBJECT

private slots:
    void import_data();
    void import();
    void missingSectionAndEmptySection();
    void spreadsheetRewrites_data();
    void spreadsheetRewrites();
};

void TestIdKeyedImport::import_data()
{
    QTest::addColumn<QList<QStringList>>("file");
    QTest::addColumn<QStringList>("names");   // "name/count" per resulting row
    QTest::addColumn<QString>("problemPart"); // empty: no problem expected

    // Ids 2 and 5 give five rows, since the highest Id sets the length and Ids 1, 3 and 4 get
    // default items.
    QTest::addRow("gaps filled with defaults") << section({{"2", "Б", "3"}, {"5", "Д", "1"}})
                                               << QStringList{"/7", "Б/3", "/7", "/7", "Д/1"} << QString();
    QTest::addRow("later Id wins") << section({{"1", "А", "1"}, {"1", "А2", "2"}}) << QStringList{"А2/2"}
                                   << QString();
    QTest::addRow("columns in any order, one missing")
        << section({{"Б", "2"}}, {"Наименование", "Id"}) << QStringList{"/7", "Б/7"} << QString();
    QTest::addRow("unknown header ignored")
        << section({{"1", "x", "А"}}, {"Id", "Прочее", "Наименование"}) << QStringList{"А/7"} << QString();
    // Ids below 1 are passed over without a problem text, unlike an Id above the limit or one that
    // is not a number.
    QTest::addRow("Id below 1 dropped")
        << section({{"0", "А", "1"}, {"-3", "Б", "1"}, {"1", "В", "1"}}) << QStringList{"В/1"} << QString();
    // A line the table cannot take is left out and named; the lines around it go in.
    QTest::addRow("unreadable cell leaves out its line")
        << section({{"1", "А", "1"}, {"2", "Б", "1"}, {"3", "В", "много"}, {"4", "Г", "1"}})
        << QStringList{"А/1", "Б/1", "/7", "Г/1"} << QStringLiteral("строка 9 файла, столбец «Количество»");
    QTest::addRow("unreadable Id leaves out its line")
        << section({{"1", "А", "1"}, {"два", "Б", "1"}}) << QStringList{"А/1"}
        << QStringLiteral("столбец «Id»: значение «два»");
    QTest::addRow("Id above the limit leaves out its line")
        << section({{"1", "А", "1"}, {"2000000000", "Б", "1"}}) << QStringList{"А/1"}
        << QStringLiteral("номер записи 2000000000 больше допустимого 100");
    // However large, an Id is a number: beyond the bound, never "unreadable".
    for (const char *id : {"101", "2147483648", "4294967297", "9223372036854775807", "99999999999999999999",
                           "+99999999999999999999"}) {
        // The values sit at the edges of integer types. 4294967297 is 2^32 + 1 and would become Id
        // 1 if cut to 32 bits, replacing "А/1" with "Б/1"; the twenty-digit ones do not fit 64
        // bits either. The message must repeat the Id as written, plus sign included.
        QTest::addRow("Id %s left out", id)
            << section({{"1", "А", "1"}, {id, "Б", "1"}}) << QStringList{"А/1"}
            << QStringLiteral("номер записи %1 больше допустимого 100").arg(QString::fromLatin1(id));
    }
    // Too small for 64 bits, yet still a number below 1, so it is dropped as quietly as 0 or -3.
    QTest::addRow("Id far below 1 dropped")
        << section({{"-99999999999999999999", "А", "1"}, {"1", "В", "1"}}) << QStringList{"В/1"} << QString();
    QStringList hundred;
    for (int i = 1; i < 100; ++i)
        hundred << QStringLiteral("/7");
    // The limit itself is accepted: 99 default rows and then the item, 100 in all.
    QTest::addRow("Id 100 taken") << section({{"100", "А", "1"}}) << (hundred << QStringLiteral("А/1"))
                                  << QString();
    // The refused line is the last one, so it adds no default row. In the case with "много" a
    // later Id 4 leaves a gap that has to be filled.
    QTest::addRow("a column's format is said")
        << section({{"1", "А", "1"}, {"2", "Б", "x"}}) << QStringList{"А/1"}
        << QStringLiteral("значение «x» не распознано (ожидается: целое число)");
    // A malformed row between two good ones never disappears silently.
    QTest::addRow("row of another width left out")
        << section({{"1", "А", "1"}, {"2", "Б"}, {"3", "В", "1"}}) << QStringList{"А/1", "/7", "В/1"}
        << QStringLiteral("строка 8 файла: полей 2, ожидается 3");
}

void TestIdKeyedImport::import()
{
    QFETCH(QList<QStringList>, file);
    QFETCH(QStringList, names);
    QFETCH(QString, problemPart);

    const auto result = itemImport().run(file);
    // A section with refused lines still counts as found; the refusals show in the problem text
    // alone.
    QVERIFY(result.found);
    QStringList got;
    for (const Item &item : result.rows)
        got << QStringLiteral("%1/%2").arg(item.name).arg(item.count);
    QCOMPARE(got, names);
    if (problemPart.isEmpty())
        QVERIFY2(result.problem.isEmpty(), qPrintable(result.problem));
    else
        QVERIFY2(result.problem.contains(problemPart), qPrintable(result.problem));
}

void TestIdKeyedImport::missingSectionAndEmptySection()
{
    // A title outside the accepted list means no section, which is told apart from a section
    // without rows by the found flag.
    const auto none = itemImport().run({{"Таблица товаров. 5.1"}, {"Id"}, {"1"}});
    QVERIFY(!none.found);
    QVERIFY(none.rows.isEmpty());

    // The other accepted title, with a header and no data rows.
    const auto empty = itemImport().run({{"Таблица предметов. 1.1"}, {"Id", "Наименование"}, {}});
    QVERIFY(empty.found);
    QVERIFY(empty.rows.isEmpty());
    QVERIFY(empty.problem.isEmpty());
}

void TestIdKeyedImport::spreadsheetRewrites_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("rewrite");
    QTest::newRow("plus dropped") << "+79031234567"
                                  << "79031234567" << true;
    QTest::newRow("leading zeros dropped") << "0012345"
                                           << "12345" << true;
    QTest::newRow("zeros to zero") << "000"
                                   << "0" << true;
    // 4607001234567 rounded to four significant digits is 4,607E+12, so the file's text still
    // stands for the device's number.
    QTest::newRow("E-notation, comma") << "4607001234567"
                                       << "4,607E+12" << true;
    QTest::newRow("E-notation, point") << "4607001234567"
                                       << "4.60700123E+12" << true;
    // Fifteen significant digits survive and the rest turn to zeros: 460700123456789 is kept and
    // 0123 becomes 0000.
    QTest::newRow("long number rounded") << "4607001234567890123"
                                         << "4607001234567890000" << true;
    // Day 1 and month 5 match the device's "1.5"; the year has no counterpart there and does not
    // count against the match.
    QTest::newRow("numbers into a date") << "1.5"
                                         << "01.05.2026" << true;
    QTest::newRow("numbers into a month") << "3-4"
                                          << "03.апр" << true;
    QTest::newRow("date reformatted") << "1.5.2025"
                                      << "01.05.2025" << true;
    // Real changes are no spreadsheet's.
    QTest::newRow("same text") << "+7903"
                               << "+7903" << false;
    QTest::newRow("another phone") << "+79031234567"
                                   << "79031234568" << false;
    QTest::newRow("zeros and another number") << "0012345"
                                              << "12346" << false;
    QTest::newRow("E-notation of another number") << "4607001234567"
                                                  << "4,608E+12" << false;
    // The fourteenth digit is 9 instead of 8, within the part that rounding would have kept, so
    // this is a real change.
    QTest::newRow("long number changed") << "4607001234567890123"
                                         << "4607001234567990000" << false;
    QTest::newRow("another date") << "10.05.2025"
                                  << "11.05.2025" << false;
    QTest::newRow("text into a date") << "Хлеб"
                                      << "01.05.2026" << false;
    QTest::newRow("new value") << ""
                               << "7" << false;
    QTest::newRow("cleared") << "+7903"
                             << "" << false;
}

void TestIdKeyedImport::spreadsheetRewrites()
{
    QFETCH(QString, device);
    QFETCH(QString, file);
    QFETCH(bool, rewrite);
    QCOMPARE(FileRewrite::bySpreadsheet(device, file), rewrite);
}

QTEST_GUILESS_MAIN(TestIdKeyedImport)
#include "tst_idkeyedimport.moc"
