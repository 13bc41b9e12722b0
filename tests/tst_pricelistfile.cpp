/*
 * Runs the price-list reader over files and checks the sheet, the detected format and the error
 * text it returns. Helpers build small zip-based books in memory, one of them then falsifies the
 * sizes in the archive headers, and write() puts the bytes into a temporary folder, since the
 * reader takes a path. The data-driven tests pair a function that fills a table of cases with one
 * that runs once per case. Besides the contents of good files they pin the limits: how long a
 * refusal may take, how large a result may grow and what an error message may quote.
 */
#include "core/csv/csvfile.h"
#include "core/prices/pricelistfile.h"
#include "core/prices/pricelistlimits.h"
#include "core/prices/pricelistmapping.h"
#include "core/prices/pricelistsheet.h"
#include "core/prices/sheetnumber.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sys/stat.h>

namespace {

using Encoding = PriceListCsv::Encoding;
using Kind = PriceListFile::Kind;

QString fixture(const char *name)
{
    // TEST_DATA_DIR has to be a string literal from the build, because it is joined to the
    // neighbouring literal at compile time.
    return QStringLiteral(TEST_DATA_DIR "/prices/") + QString::fromUtf8(name);
}

using Members = QVector<QPair<QString, QByteArray>>;

// A zip archive of the members, deflated, as a spreadsheet program writes it.
QByteArray zipOf(const Members &members)
{
    // Bytes, buffer and archive are declared in this order so that they are destroyed in reverse:
    // the archive writes through the buffer, and the buffer into the bytes. If the archive or a
    // member fails to open, the result is an empty array.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    for (const auto &member : members) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.first)))
            return QByteArray();
        file.write(member.second);
        // QuaZip works on one member at a time, so this one is closed before the next is opened.
        file.close();
    }
    // Closing the archive writes its central directory. Bytes returned before this would have no
    // list of members and would not open as a zip.
    zip.close();
    return bytes;
}

// Makes the archive's headers claim `size` unpacked bytes for every member.
void claimSize(QByteArray &zip, quint32 size)
{
    // Overwrites four bytes, lowest first, at a fixed distance from each place where the signature
    // is found. A size of 20 becomes 14 00 00 00 in hex, and 0xF0000000 becomes 00 00 00 F0. The
    // packed data and its length stay as they are, so nothing but the claim changes.
    const auto patch = [&](const char *signature, int offset) {
        for (int at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            for (int b = 0; b < 4; ++b)
                zip[at + offset + b] = char((size >> (8 * b)) & 0xFF);
        }
    };
    // A zip states the unpacked size twice: 22 bytes into a member's local header and 24 bytes
    // into its central directory entry. Both are patched, so the two agree whichever one a reader
    // looks at.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
}

// The smallest xlsx these tests need, with the given XML as its one sheet. The reader has to
// follow the chain: the workbook names «Лист1» with rId1, the relationships turn rId1 into
// worksheets/sheet1.xml, and that target is relative to xl/.
QByteArray workbookWithSheet(const QByteArray &sheetXml)
{
    return zipOf(
        {{"xl/workbook.xml",
          "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<sheets><sheet name=\"Лист1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                        "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", sheetXml}});
}

// Wraps rows of table XML into a one-sheet ods. The prefixes office, table and text are declared
// on the root element, so the fragment may use them but must not need others. The member name
// content.xml also matters to hugeSheetsAreBounded(), which recognises an ods by it.
QByteArray odsWithTable(const QByteArray &tableXml)
{
    return zipOf(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"content.xml",
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
          "<office:spreadsheet><table:table table:name=\"Лист1\">" +
              tableXml + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
}

} // namespace

// Reading price lists: text in both encodings and every separator, the two
// spreadsheet formats, and files that must be refused quickly.
class TestPriceListFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data, and runs it once per row
    // added there. Renaming one of the two without the other breaks the pair.
    void readsEveryForm_data();
    void readsEveryForm();
    void choicesOverrideDetection();
    void numbersOfASheet_data();
    void numbersOfASheet();
    void csvQuotesAndLines_data();
    void csvQuotesAndLines();
    void programsOwnCsvReadsBackEqual();
    void hostileFilesAreRefusedQuickly_data();
    void hostileFilesAreRefusedQuickly();
    void hugeSheetsAreBounded_data();
    void hugeSheetsAreBounded();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // One folder serves all the tests and is removed with the test object. Files therefore outlive
    // the test that wrote them, and a second write under the same name replaces the first.
    QTemporaryDir dir;
};

// Gives the path of the written file, or an empty string if it could not be opened or took fewer
// bytes than given. The file is closed on return, so its contents are complete before the reader
// opens it.
QString TestPriceListFile::write(const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

void TestPriceListFile::readsEveryForm_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("sheets");
    // The numbers count from 1 and are those of the source file, not positions in the result. The
    // inline-strings book gives 1, 2, 4, 5 because its row 3 is absent, and a title above the
    // header makes the first number 3.
    QTest::addColumn<QVector<int>>("lines"); // the header's line, then each goods row's

    const QStringList none;
    QTest::addRow("UTF-8 with BOM, semicolons")
        << fixture("utf8-bom-semicolon.csv") << 0 << int(Kind::Text) << int(Encoding::Utf8) << ";" << none
        << QVector<int>{1, 2, 3, 4};
    QTest::addRow("UTF-8, commas, quoted decimal commas")
        << fixture("utf8-comma.csv") << 0 << int(Kind::Text) << int(Encoding::Utf8) << "," << none
        << QVector<int>{1, 2, 3, 4};
    QTest::addRow("Windows-1251, tabs") << fixture("cp1251-tab.txt") << 0 << int(Kind::Text)
                                        << int(Encoding::Cp1251) << "\t" << none << QVector<int>{1, 2, 3, 4};
    QTest::addRow("Windows-1251, header on line 3")
        << fixture("cp1251-semicolon-title.csv") << 0 << int(Kind::Text) << int(Encoding::Cp1251) << ";"
        << none << QVector<int>{3, 4, 5, 6};
    QTest::addRow("xlsx by openpyxl, second sheet, header on row 3")
        << fixture("openpyxl-numbers.xlsx") << 1 << int(Kind::Xlsx) << int(Encoding::Auto) << ""
        << QStringList{"Описание", "Цены"} << QVector<int>{3, 4, 5, 6};
    QTest::addRow("xlsx with shared strings")
        << fixture("shared-strings.xlsx") << 0 << int(Kind::Xlsx) << int(Encoding::Auto) << ""
        << QStringList{"Прайс"} << QVector<int>{1, 2, 3, 4};
    QTest::addRow("xlsx with inline strings, a row skipped")
        << fixture("inline-strings.xlsx") << 0 << int(Kind::Xlsx) << int(Encoding::Auto) << ""
        << QStringList{"Прайс"} << QVector<int>{1, 2, 4, 5};
    QTest::addRow("ods, second sheet, repeated rows")
        << fixture("list.ods") << 1 << int(Kind::Ods) << int(Encoding::Auto) << ""
        << QStringList{"Описание", "Цены"} << QVector<int>{4, 5, 6, 7};
}

void TestPriceListFile::readsEveryForm()
{
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(int, kind);
    QFETCH(int, encoding);
    QFETCH(QString, separator);
    QFETCH(QStringList, sheets);
    QFETCH(QVector<int>, lines);

    PriceListFile::Options options;
    options.sheet = sheet;
    const PriceListFile::Result result = PriceListFile::read(file, options);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.sheetNames, sheets);
    // Encoding and separator are compared for text alone. For the books the table holds Auto and
    // an empty string merely to fill the columns.
    if (kind == int(Kind::Text)) {
        QCOMPARE(int(result.encoding), encoding);
        QCOMPARE(QString(result.separator), separator);
    }
    const PriceListSheet &list = result.sheet;
    const int header = PriceListMapping::findHeaderRow(list);
    QVERIFY(header >= 0);
    // The header and three goods must be the last four rows, so a stray trailing row fails here.
    // Rows above the header are allowed.
    QCOMPARE(list.rows.size() - header, 4);
    QVector<int> got;
    for (int row = header; row < list.rows.size(); ++row)
        got << list.lines.at(row);
    QCOMPARE(got, lines);

    // The same goods in every form: names as text, barcodes as all their
    // digits, prices as numbers.
    const QStringList names{"Товар 1", "Товар 2 новый", "Молоко 3,2%"};
    const QStringList barcodes{"4600000000001", "4600000000002", "4600000000099"};
    const QVector<double> prices{1, 2.5, 7};
    for (int i = 0; i < 3; ++i) {
        const int row = header + 1 + i;
        QCOMPARE(list.cell(row, 0), names.at(i));
        QCOMPARE(list.cell(row, 1), barcodes.at(i));
        QCOMPARE(list.cell(row, 2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), prices.at(i));
    }
}

void TestPriceListFile::choicesOverrideDetection()
{
    // The user's choice stands, even a wrong one: the preview shows what it gives.
    PriceListFile::Options options;
    // The file is UTF-8 with a byte order mark, and the choice must win even over that. Its
    // Cyrillic header then decodes to other letters, so no cell of the first row equals
    // «Штрихкод».
    options.encoding = Encoding::Cp1251;
    PriceListFile::Result result = PriceListFile::read(fixture("utf8-bom-semicolon.csv"), options);
    QVERIFY(result.ok);
    QCOMPARE(int(result.encoding), int(Encoding::Cp1251));
    QVERIFY(!result.sheet.rows.at(0).contains(QStringLiteral("Штрихкод")));

    options = PriceListFile::Options();
    // The file has semicolons, so splitting at commas leaves the whole header as one cell. The
    // exact comparison also shows that the byte order mark is not left in front of the first name.
    options.separator = QLatin1Char(',');
    result = PriceListFile::read(fixture("utf8-bom-semicolon.csv"), options);
    QVERIFY(result.ok);
    QCOMPARE(result.sheet.rows.at(0), QStringList{"Наименование;Штрихкод;Цена"});

    // A sheet past the last is the last; none chosen, the first with a price
    // list's header (past the notes of the first).
    options = PriceListFile::Options();
    // The book has two sheets, so index 7 is brought down to 1. The result reports the sheet
    // really read, not the number asked for.
    options.sheet = 7;
    result = PriceListFile::read(fixture("list.ods"), options);
    QVERIFY(result.ok);
    QCOMPARE(result.sheetIndex, 1);
    for (const char *book : {"list.ods", "openpyxl-numbers.xlsx"}) {
        result = PriceListFile::read(fixture(book));
        QVERIFY(result.ok);
        QCOMPARE(result.sheetIndex, 1);
        QCOMPARE(result.sheet.name, QStringLiteral("Цены"));
    }
    // An explicit 0 differs from no choice: the loop above got sheet 1 of the same book with
    // default options, and here the first sheet is kept although it holds one line of notes and no
    // header.
    options.sheet = 0;
    result = PriceListFile::read(fixture("list.ods"), options);
    QCOMPARE(result.sheetIndex, 0);
    QCOMPARE(result.sheet.rows, (QVector<QStringList>{{"Цены с 1 декабря"}}));
}

void TestPriceListFile::numbersOfASheet_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::addRow("barcode digits") << "4607851234567"
                                    << "4607851234567";
    // A spreadsheet may store a long barcode in exponent form. 4.607851234567E+12 has to come back
    // as all thirteen digits, or it would never match a barcode written out in full.
    QTest::addRow("barcode in exponent form") << "4.607851234567E+12"
                                              << "4607851234567";
    QTest::addRow("whole number as a double") << "4600000000002.0"
                                              << "4600000000002";
    // The nearest binary fraction to a typed 12.3 can be saved with a stray last digit. The text
    // must be the short number, or equal prices would look different.
    QTest::addRow("binary noise") << "12.300000000000001"
                                  << "12.3";
    QTest::addRow("fraction") << "0.5"
                              << "0.5";
    QTest::addRow("negative") << "-3.25"
                              << "-3.25";
    QTest::addRow("tiny") << "1E-3"
                          << "0.001";
    // Text that is not a number passes through unchanged instead of turning into zero or an empty
    // cell.
    QTest::addRow("no number") << "abc"
                               << "abc";
}

void TestPriceListFile::numbersOfASheet()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QCOMPARE(sheetNumberText(stored), text);
}

void TestPriceListFile::csvQuotesAndLines_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestPriceListFile::csvQuotesAndLines()
{
    QFETCH(QByteArray, lineEnd);
    // A quoted value spans lines and holds separators and quotes; the next
    // record's line is the file's; blank lines are left out. The line break
    // in a value is one LF whatever ends the file's lines.
    QByteArray text = "a;b;c\n"
                      "\"x;\"\"y\"\"\";\"two\nlines\";3\n"
                      "\n"
                      "  spaced  ;\" kept \";4\n";
    // The replacement also reaches the line break inside the quoted value, so the expected LF in
    // that cell is the reader's doing. In the CR LF case the value is stored as two, CR, LF,
    // lines.
    const QString path = write("quotes.csv", text.replace("\n", lineEnd));
    const PriceListFile::Result result = PriceListFile::read(path);
    QVERIFY(result.ok);
    QCOMPARE(result.sheet.rows.size(), 3);
    QCOMPARE(result.sheet.rows.at(1), (QStringList{"x;\"y\"", "two\nlines", "3"}));
    // Spaces around an unquoted value are trimmed, while those inside quotes belong to the value
    // and stay.
    QCOMPARE(result.sheet.rows.at(2), (QStringList{"spaced", " kept ", "4"}));
    QCOMPARE(result.sheet.lines, (QVector<int>{1, 2, 5}));
}

void TestPriceListFile::programsOwnCsvReadsBackEqual()
{
    // A table the program saves (Windows-1251, every value quoted, CR LF in
    // place of a line break in a value) is a price list of the same cells.
    const QList<QStringList> rows{{"Наименование", "Штрихкод", "Цена"},
                                  {"Молоко \"Утро\"; 3,2%", "4600000000001", "1.00"},
                                  {" с пробелами ", "", "2,50"},
                                  {"две\nстроки", "4600000000002\t", "\u00A07"},
                                  {"одна"}};
    bool ok = false;
    const QString path = write("own.csv", encodeCsv(rows, &ok));
    QVERIFY(ok);
    // The same file is read with its encoding named and with detection. Both must arrive at
    // Windows-1251, so a saved table needs no choice from the user.
    for (const Encoding encoding : {Encoding::Cp1251, Encoding::Auto}) {
        PriceListFile::Options options;
        options.encoding = encoding;
        const PriceListFile::Result result = PriceListFile::read(path, options);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(int(result.encoding), int(Encoding::Cp1251));
        QCOMPARE(result.separator, QLatin1Char(';'));
        // Cells must match exactly: outer spaces, a trailing tab and a no-break space survive
        // because the values are quoted, and the last row stays one cell wide instead of being
        // padded to three.
        QCOMPARE(result.sheet.rows.toList(), rows);
        QCOMPARE(result.sheet.lines, (QVector<int>{1, 2, 3, 4, 6}));
    }
}

void TestPriceListFile::hostileFilesAreRefusedQuickly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
    // simply opened the path would hang the test before its clock is ever checked.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::addRow("FIFO without a writer") << fifo << "канал (FIFO)";
    QTest::addRow("endless device") << "/dev/zero"
                                    << "устройство";
    QTest::addRow("folder") << dir.path() << "это папка";
    QTest::addRow("under a regular file") << fixture("cp1251-tab.txt") + "/x.csv"
                                          << "не папка";
    QTest::addRow("missing") << dir.filePath("missing.csv") << "нет такого файла";

    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
    QByteArray bomb = workbookWithSheet(sheet);
    // Each member now claims about 4 GB though it holds well under a kilobyte. The refusal must
    // therefore come from the stated size, before anything of that size is unpacked.
    claimSize(bomb, 0xF0000000u);
    QTest::addRow("zip bomb member") << write("bomb.xlsx", bomb) << "больше допустимых";
    QByteArray lying = workbookWithSheet(sheet);
    // The opposite lie: every member unpacks to more than the 20 bytes claimed. The stated size
    // cannot be relied on as a bound, and the mismatch must end in an error, not in a sheet cut
    // short.
    claimSize(lying, 20);
    QTest::addRow("member larger than its header says") << write("lying.xlsx", lying) << "повреждена";
    QTest::addRow("old Excel") << write("old.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                                       QByteArray(512, 0))
                               << ".xls";
    QTest::addRow("other archive") << write("other.zip", zipOf({{"readme.txt", "hello"}})) << "не книга";
    QTest::addRow("damaged archive") << write("damaged.xlsx",
                                              QByteArray("PK\x03\x04", 4) + QByteArray(64, 'x'))
                                     << "архив повреждён";
    // The length is given because the bytes end in three NULs: four characters and three NULs make
    // 7. Without it the array would stop at the first NUL and be plain text.
    QTest::addRow("binary") << write("binary.csv", QByteArray("a;b\n\0\0\0", 7)) << "не текстовый";
    QTest::addRow("broken XML") << write("broken.xlsx", workbookWithSheet("<worksheet><sheetData><row>"))
                                << "повреждена";
    // What a message quotes of the file is short and shows its control
    // characters as escapes.
    const QByteArray escapes = QByteArray("&#155;[2J&#10;").repeated(40);
    // Parsing turns each repeat into five characters, two of them control characters. Escaped, a
    // repeat takes nine, so forty make 360, more than the 300 the test allows beside the path: the
    // name must be cut as well as escaped.
    QTest::addRow("part named with control characters")
        << write("named.xlsx",
                 zipOf({{"xl/workbook.xml",
                         "<workbook><sheets><sheet name=\"Лист1\" id=\"rId1\"/></sheets></workbook>"},
                        {"xl/_rels/workbook.xml.rels",
                         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                         "Target=\"" +
                             escapes + "\"/></Relationships>"}}))
        << "нет части «xl/\\x9b[2J\\n\\x9b";
    // Here the control characters are in the declared encoding name, which the XML parser's own
    // message repeats. Escaped, 150 of them would take 600 characters, so that message has to be
    // shortened too.
    QTest::addRow("XML error quoting the file")
        << write("encoding.ods",
                 zipOf({{"content.xml", "<?xml version=\"1.0\" encoding=\"UTF" +
                                            QByteArray("\xC2\x9B").repeated(150) + "-8\"?><a/>"}}))
        << "содержимое таблицы повреждено (строка 1: UTF\\x9b\\x9b";
}

void TestPriceListFile::hostileFilesAreRefusedQuickly()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QElapsedTimer clock;
    clock.start();
    const PriceListFile::Result result = PriceListFile::read(path);
    // This catches slow refusals but cannot interrupt a read that never returns; such a case ends
    // by Qt Test's own timeout.
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!result.ok);
    QVERIFY(result.sheet.rows.isEmpty());
    QVERIFY2(result.error.startsWith(QStringLiteral("Не удалось прочитать прайс-лист «")),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QVERIFY2(result.error.size() < path.size() + 300, qPrintable(result.error));
    // The category covers line breaks and the range around U+009B as well as the ASCII controls,
    // so the message stays on one line and cannot steer a terminal.
    for (const QChar ch : result.error)
        QVERIFY2(ch.category() != QChar::Other_Control, qPrintable(result.error));
}

void TestPriceListFile::hugeSheetsAreBounded_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error"); // empty: read, within the bounds
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    // XFD is column 16384 (24·676 + 6·26 + 4). That cell is dropped as too far right, while B is
    // kept, hence two columns. The rows missing above row 1048576 must not be created as empty
    // ones, hence one row.
    QTest::addRow("xlsx cell at the last column and row")
        << workbookWithSheet("<worksheet><sheetData><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c>"
                             "<c r=\"B1048576\"><v>2</v></c></row></sheetData></worksheet>")
        << QString() << 1 << 2;
    // Too many rows refuse the whole file, whereas too many columns are cut, as the next case
    // shows with 1024 left of a billion.
    QTest::addRow("ods row of text repeated ten million times")
        << odsWithTable(
               "<table:table-row table:number-rows-repeated=\"10000000\"><table:table-cell "
               "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>")
        << QString("строк") << 0 << 0;
    QTest::addRow("ods cell of text repeated a billion times")
        << odsWithTable(
               "<table:table-row><table:table-cell table:number-columns-repeated=\"1000000000\" "
               "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>")
        << QString() << 1 << 1024;
    // Repeats of nothing cost nothing: the two billion empty rows are skipped rather than counted
    // against the row limit, and the one with a value remains.
    QTest::addRow("ods empty rows and cells repeated past any sheet")
        << odsWithTable("<table:table-row table:number-rows-repeated=\"2000000000\"><table:table-cell "
                        "table:number-columns-repeated=\"2000000000\"/></table:table-row>"
                        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"5\"/>"
                        "</table:table-row>")
        << QString() << 1 << 1;
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">";
    // Each entity from b to k is ten references to the one before it. Starting from 20 letters,
    // ten such steps make &k; stand for 20·10^10 characters, so the parser must give up long
    // before expanding it.
    for (char c = 'b'; c <= 'k'; ++c)
        laughs += QByteArray("<!ENTITY ") + c + " \"" +
                  QByteArray(10, '&').replace("&", QByteArray("&") + char(c - 1) + ";") + "\">";
    laughs += "]><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&k;</t></is></c></row>"
              "</sheetData></worksheet>";
    // Overlong values must not cost the row: both lines are kept with two columns, and
    // hugeSheetsAreBounded() checks that no cell exceeds the limit.
    QTest::addRow("csv value longer than a cell holds")
        << "Наименование;Цена\n" + QByteArray(100000, 'x') + ";\"" + QByteArray(5000, ' ') + "1\"\n"
        << QString() << 2 << 2;
    QTest::addRow("xlsx entity expansion") << workbookWithSheet(laughs) << QString("повреждена") << 0 << 0;
}

void TestPriceListFile::hugeSheetsAreBounded()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(int, rows);
    QFETCH(int, columns);
    // The extension is picked from the bytes. Member names stand unpacked in a zip's headers, so
    // content.xml can be found there without opening the archive.
    const QString path = write(!file.startsWith("PK")         ? "huge.csv"
                               : file.contains("content.xml") ? "huge.ods"
                                                              : "huge.xlsx",
                               file);
    QElapsedTimer clock;
    clock.start();
    const PriceListFile::Result result = PriceListFile::read(path);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    if (!error.isEmpty()) {
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        // For a refused file the row and column numbers of the case are placeholders and are not
        // compared.
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.sheet.rows.size(), rows);
    QCOMPARE(result.sheet.columnCount(), columns);
    for (const QStringList &row : result.sheet.rows) {
        for (const QString &cell : row)
            QVERIFY(cell.size() <= PriceListLimits::maxCellLength);
    }
}

// Nothing here needs widgets, so the test runs on a core application and works without a display.
QTEST_GUILESS_MAIN(TestPriceListFile)
#include "tst_pricelistfile.moc"
