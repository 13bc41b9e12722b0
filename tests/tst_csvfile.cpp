/*
 * Checks that CSV rows survive writing and reading, that odd or re-saved input is read by fixed
 * rules, and that failures leave a clear message and unharmed data. Most tests take rows from a
 * matching _data slot, put bytes or rows into a file in a temporary directory, read them back and
 * compare whole row lists. The same input is also fed straight to readCsv through a device that
 * gives a few bytes per read, which moves the buffer's edges across the text. Generated rows come
 * from a fixed seed, so a failure repeats exactly. The tests share only the temporary directory,
 * which init() replaces before each data row.
 */
#include "filebytes.h"
#include "filesizelimit.h"

#include "core/csv/csvfile.h"
#include "core/csv/csvsections.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cstring>

using Rows = QList<QStringList>;

namespace {

// Opening with WriteOnly alone truncates a file that is already there, so the file ends up holding
// just these bytes. A failed open or a short write gives false, which the callers check with
// QVERIFY before they test anything else.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// TEST_DATA_DIR must be a string literal, since it is joined to "/" by literal concatenation at
// compile time.
QByteArray fixture(const QString &name)
{
    return fileBytes(QStringLiteral(TEST_DATA_DIR "/") + name);
}

// Quotes, separators and line ends are ASCII and keep their bytes; only characters from 0x80 up
// grow to several bytes. The CSV structure is therefore the same before and after.
QByteArray toUtf8(const QByteArray &cp1251)
{
    return QTextCodec::codecForName("windows-1251")->toUnicode(cp1251).toUtf8();
}

const QByteArray byteOrderMark("\xEF\xBB\xBF");

// A failure message says why in Russian: no word in Latin letters but in the names
// in «» (the system's own texts, "Unknown error", "No space left on device", are English).
void checkRussianReason(const QString &message, const QString &file, const QString &reason)
{
    // The path is expected in the system's own separators and inside «», which also exempts it
    // from the check for Latin words below.
    QVERIFY2(message.contains(QStringLiteral("«%1»").arg(QDir::toNativeSeparators(file))),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // The pattern finds two or more Latin letters unless a » follows with no « in between. In
    // «/tmp/kept.csv» the letters "tmp" are followed by "/kept.csv»" and pass, while the same word
    // outside the quotes fails the check. A single Latin letter passes anywhere.
    QVERIFY2(!message.contains(QRegularExpression("[A-Za-z]{2,}(?![^«]*»)")), qPrintable(message));
}

// Hands out its bytes a few at a time, so that every field, quote run and line
// break of an input meets the end of the reader's buffer somewhere.
class TrickleDevice : public QIODevice
{
public:
    TrickleDevice(const QByteArray &bytes, qint64 piece) : m_bytes(bytes), m_piece(piece)
    {
        // Unbuffered keeps QIODevice from putting a read-ahead buffer of its own between
        // readData() and the reader, which would hide the small pieces.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // A sequential device cannot seek, so the reader has to go by what each read returns.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The smallest of three limits: what was asked for, the piece, and what is left. Ten bytes
        // in pieces of 3 come as 3, 3, 3 and 1, and after that 0. The last limit also keeps the
        // copy inside m_bytes.
        const qint64 size = qMin(qMin(maxSize, m_piece), qint64(m_bytes.size()) - m_offset);
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(size));
        m_offset += size;
        return size;
    }
    // QIODevice declares this pure virtual, so it has to exist; -1 reports that nothing can be
    // written.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_piece;
    // Count of bytes already handed out; stays between 0 and the size of m_bytes.
    qint64 m_offset = 0;
};

// Rows whose values put quotes, separators, line breaks and long values at every
// position, so that some of them straddle the reader's chunk boundaries.
Rows mixedRows(int count)
{
    const QStringList pieces = {QStringLiteral("Молоко"), QStringLiteral("\""),    QStringLiteral(";"),
                                QStringLiteral("\n"),     QStringLiteral(" "),     QStringLiteral("0"),
                                QStringLiteral("\"\""),   QStringLiteral("12345"), QStringLiteral("Ёё№")};
    Rows rows;
    // The fixed seed makes equal counts give equal rows, on any machine. It has to be unsigned:
    // the multiplication below overflows and relies on wrapping modulo 2^32.
    quint32 seed = 12345;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out.
        // The first call, next(20), turns 12345 into 3554416254; shifted right by 8 that is
        // 13884438, and modulo 20 it gives 18, so the first row has 18 fields.
        return (seed >> 8) % bound;
    };
    for (int r = 0; r < count; ++r) {
        QStringList row;
        // From 0 to 19 fields; with 0 the row is an empty list, which has to come back as an empty
        // row and not as one empty value.
        const int fields = int(next(20));
        for (int f = 0; f < fields; ++f) {
            QString value;
            // From 0 to 5 pieces, so empty values occur too. Quote pieces can land next to each
            // other and form longer runs of quotes.
            const int parts = int(next(6));
            for (int p = 0; p < parts; ++p)
                value += pieces.at(int(next(quint32(pieces.size()))));
            row.append(value);
        }
        rows.append(row);
    }
    return rows;
}

} // namespace

// QtTest finds the private slots by itself and pairs each test with the slot of the same name plus
// _data. For a test with data it calls the _data slot once, then init() and the test for each row.
class TestCsvFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void roundTrip_data();
    void roundTrip();
    void read_data();
    void read();
    void readInPieces();
    void codePageMatchesCodec();
    void readFailures_data();
    void readFailures();
    void spreadsheetPaddingDropped_data();
    void spreadsheetPaddingDropped();
    void openedLikeSaved_data();
    void openedLikeSaved();
    void noTableFound_data();
    void noTableFound();

    void writeMatchesFixture();
    void append();
    void unencodableRefused_data();
    void unencodableRefused();
    void writeFailures_data();
    void writeFailures();
    void appendFailureReported();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    // Needs the directory made by init(). QtTest calls a _data slot before the init() of its rows,
    // so data rows carry bare file names and the test functions turn them into paths.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Owns the directory; deleting the QTemporaryDir removes it from disk with its files.
    QScopedPointer<QTemporaryDir> m_dir;
};

// reset() deletes the previous directory, so no file of an earlier row can affect the next one.
// When the check fails, QtTest does not run the test function.
void TestCsvFile::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestCsvFile::roundTrip_data()
{
    QTest::addColumn<Rows>("rows");

    QTest::newRow("separators") << Rows{{"a;b", ";", ";;", "x;"}};
    QTest::newRow("quotes") << Rows{{"\"", "\"\"", "a\"b", "\"a\"", "end\"", "\";\""}};
    QTest::newRow("line breaks") << Rows{{"a\nb", "\n", "a\n", "\nb", "x\n\ny", "\"\n\""}, {"next"}};
    // A row with one empty value and a row without fields are different rows. A blank line reads
    // as the latter, so {""} has to be written in another way.
    QTest::newRow("empty values") << Rows{{"", "", ""}, {""}, {"a", ""}};
    // Spaces and no-break spaces are trimmed outside quotes only, so these values survive because
    // they are written in quotes.
    QTest::newRow("spaces") << Rows{{" a ", "  ", " ", QStringLiteral("\u00a0b\u00a0"), "a  b"}};
    QTest::newRow("sections with empty rows")
        << Rows{{QStringLiteral("Таблица товаров. 5.1")},
                {"Id", QStringLiteral("Название")},
                {"1", QStringLiteral("Молоко \"Весёлый молочник\" 3,2%")},
                {},
                {QStringLiteral("Таблица поставщиков. 5.1")},
                {"Id", QStringLiteral("Название")},
                {}};
    QTest::newRow("leading empty rows") << Rows{{}, {}, {"a"}};
    // Reading turns CR LF inside quotes into LF, so the third value comes back whole only if the
    // writer does not put its line break out as a plain CR LF.
    QTest::newRow("carriage return in value") << Rows{{"a\rb", "a\r", "a\r\nb"}};

    // Longer than the reader's buffer, with quotes and line breaks throughout.
    QString longValue;
    // Each turn adds 21 characters, so the loop stops at 149797 turns with 3145737 characters,
    // just past 3 * 1024 * 1024.
    while (longValue.size() < 3 * 1024 * 1024)
        longValue += QStringLiteral("Строка \"в кавычках\";\n");
    QTest::newRow("value longer than the read buffer") << Rows{{"1", longValue, "2"}, {"3"}};
    QTest::newRow("many rows across buffer boundaries") << mixedRows(40000);

    // Short values the reader shares: unique ids, repeating prices and codes, values
    // around the length limit of sharing, in columns whose habits change midway.
    Rows repeated;
    for (int i = 0; i < 6000; ++i) {
        // % and * bind equally and go from left to right, so the remainder is taken first: i = 1
        // gives 7919 % 53 = 22 and 1000 + 22 * 137 = 4014. As 7919 is no multiple of 53, all 53
        // prices occur, from 1000 to 8124.
        const QString price = QString::number(1000 + (i * 7919) % 53 * 137);
        const QString code = QString::number(i % 301);
        // Padding with zeros fixes the length: two letters and six digits make 8 characters, as in
        // Ед000003, and the next line makes 9.
        const QString eight = QStringLiteral("Ед%1").arg(i % 7, 6, 10, QLatin1Char('0'));
        const QString nine = QStringLiteral("Ед%1").arg(i % 5, 7, 10, QLatin1Char('0'));
        // From row 3000 on the columns trade places: the first one, unique ids until then, starts
        // to repeat prices, and the second one does the reverse.
        repeated.append(i < 3000 ? QStringList{QString::number(i), price, code, eight, nine}
                                 : QStringList{price, QString::number(i), nine, code, eight});
    }
    QTest::newRow("shared short values") << repeated;
}

// The error text is shown only if the write fails; the comparison covers values, the number of
// fields and the number of rows, empty rows included.
void TestCsvFile::roundTrip()
{
    QFETCH(Rows, rows);
    const QString file = path("table.csv");
    QString error;
    QVERIFY2(writeCsvFile(file, rows, false, &error), qPrintable(error));
    QCOMPARE(readCsvFile(file), rows);
}

void TestCsvFile::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("CR LF") << QByteArray("\"a\";\"b\"\r\n\"c\"\r\n") << Rows{{"a", "b"}, {"c"}};
    QTest::newRow("LF only") << QByteArray("\"a\";\"b\"\n\"c\"\n") << Rows{{"a", "b"}, {"c"}};
    QTest::newRow("mixed line ends") << QByteArray("\"a\"\n\"b\"\r\n\n\"c\"")
                                     << Rows{{"a"}, {"b"}, {}, {"c"}};
    QTest::newRow("line break in value, LF only") << QByteArray("\"a\nb\";\"c\"\n") << Rows{{"a\nb", "c"}};
    // CR LF inside a quoted value becomes a single LF, so a value does not depend on the line ends
    // of its file.
    QTest::newRow("line break in value, CR LF") << QByteArray("\"a\r\n\r\nb\"\r\n") << Rows{{"a\n\nb"}};
    // A line break ends a row and does not start another: four line breaks give four rows, with no
    // fifth one after the last.
    QTest::newRow("empty lines") << QByteArray("\r\n\"a\"\r\n\r\n\n") << Rows{{}, {"a"}, {}, {}};
    QTest::newRow("no final line break") << QByteArray("\"a\";\"b\"") << Rows{{"a", "b"}};
    // Spaces and the byte A0, the no-break space of Windows-1251, are dropped around the quotes
    // but kept between them, so the last field stays a single space.
    QTest::newRow("spaces outside quotes")
        << QByteArray("  \"a b\"  ;\xa0\"c\"\xa0\r\n \" \" \r\n") << Rows{{"a b", "c"}, {" "}};
    QTest::newRow("separator after spaces in quotes")
        << QByteArray("\"a ;b\";\"\"\"\" ;\"c\"") << Rows{{"a ;b", "\"", "c"}};
    // Three separators make four fields, so the empty ones at the end count.
    QTest::newRow("unquoted fields") << QByteArray("1; abc ;;\r\n") << Rows{{"1", "abc", "", ""}};
    QTest::newRow("line ending in separator") << QByteArray("\"a\";\r\n\"b\";") << Rows{{"a", ""}, {"b", ""}};
    // Values stay text: leading zeros and signs are kept as they stand, so "007" does not become
    // "7".
    QTest::newRow("numbers")
        << QByteArray("\"0\";\"9\";\"10\";\"99\";\"100\";\"255\";\"256\";\"007\";\"00\";\"-1\";1x")
        << Rows{{"0", "9", "10", "99", "100", "255", "256", "007", "00", "-1", "1x"}};
    // Unlike a blank line, a line of spaces holds one field, which is empty after trimming.
    QTest::newRow("only spaces") << QByteArray("   \r\n") << Rows{{""}};
    QTest::newRow("code page") << QByteArray("\"\xc0\xe1\xe2\xb8\xb9\x88\"")
                               << Rows{{QStringLiteral("Абвё№€")}};

    // Odd input: read as the rules say, without crashing or hanging.
    QTest::newRow("unterminated quote at end of file")
        << QByteArray("\"x\";\"abc;def\r\nghi") << Rows{{"x", "abc;def\nghi"}};
    // The doubled quote stands for one quote in the value, which therefore never closes; the line
    // break at the very end of the file is still left out of it.
    QTest::newRow("unterminated quote ending in a line break")
        << QByteArray("\"abc\"\"\r\n") << Rows{{"abc\""}};
    QTest::newRow("lone quote in unquoted field") << QByteArray("ab\"c;d\r\n") << Rows{{"ab\"c", "d"}};
    QTest::newRow("doubled quote in unquoted field") << QByteArray("a\"\"b\r\n") << Rows{{"a\"b"}};
    // A quote right before the separator is dropped even though the field did not open with one;
    // in the middle of a field, as in ab"c above, it is kept.
    QTest::newRow("quote closing an unquoted field") << QByteArray("abc\";d") << Rows{{"abc", "d"}};
    // A quote closes the value only if the field ends after it. Here "cd" follows, so the quote
    // belongs to the value and the next one closes it.
    QTest::newRow("text after a closing quote") << QByteArray("\"ab\"cd\";x\r\n") << Rows{{"ab\"cd", "x"}};
    QTest::newRow("only a quote") << QByteArray("\"") << Rows{{""}};
    // Five quotes: the first opens the value and the other four are two doubled quotes, so the
    // value is two quotes.
    QTest::newRow("only quotes") << QByteArray("\"\"\"\"\"") << Rows{{"\"\""}};
    QTest::newRow("empty file") << QByteArray() << Rows{};
    QTest::newRow("only line breaks") << QByteArray("\r\n\n\r\n") << Rows{{}, {}, {}};
    // A carriage return alone does not end a row. Inside the field it is kept, at its end it is
    // trimmed.
    QTest::newRow("lone carriage returns") << QByteArray("a\rb\r") << Rows{{"a\rb"}};
    // The lengths are given because the constructors without one would stop at the NUL.
    QTest::newRow("NUL byte") << QByteArray("\"a\0b\"", 5) << Rows{{QString::fromLatin1("a\0b", 3)}};

    // UTF-8, told by its byte order mark or by its bytes; Windows-1251 otherwise.
    const QString title = QStringLiteral("Таблица товаров. 5.1");
    QTest::newRow("UTF-8 with byte order mark")
        << byteOrderMark + "\"" + title.toUtf8() + "\"\r\n\"1\";\"Ёж\"\r\n"
        << Rows{{title}, {"1", "Ёж"}};
    QTest::newRow("UTF-8 without byte order mark") << "\"" + title.toUtf8() + "\"\n1;\"Ёж\";€\n"
                                                   << Rows{{title}, {"1", "Ёж", "€"}};
    // The first two lines are ASCII and read the same in both encodings; only the third one tells
    // that the file is UTF-8, so its first lines cannot settle the encoding.
    QTest::newRow("UTF-8 after ASCII lines")
        << QByteArray("\"Id\"\n\"1\"\n\"Сыр\"\n") << Rows{{"Id"}, {"1"}, {"Сыр"}};
    // The letter Р is D0 A0 in UTF-8, and A0 alone is the no-break space of Windows-1251. Trimming
    // byte by byte would cut the letter in half; here only the whole sequence C2 A0 may go.
    QTest::newRow("UTF-8 letters ending in byte A0, unquoted")
        << QByteArray("Р;РР ;\"Р\";\xC2\xA0Р\xC2\xA0\n") << Rows{{"Р", "РР", "Р", "Р"}};
    QTest::newRow("UTF-8 no-break spaces outside quotes")
        << QByteArray("\xC2\xA0\"а\"\xC2\xA0;\"б\"\n") << Rows{{"а", "б"}};
    QTest::newRow("UTF-8 outside the BMP, quoted and with quotes")
        << QByteArray("\"\xF0\x9F\x98\x80\"\"\xF0\x9F\x98\x80\";\xF0\x9F\x98\x80\"\"x\n")
        << Rows{{QStringLiteral("\U0001F600\"\U0001F600"), QStringLiteral("\U0001F600\"x")}};
    QTest::newRow("UTF-8 line break in value") << QByteArray("\"Ёж\r\nёж\"\r\n") << Rows{{"Ёж\nёж"}};
    QTest::newRow("only a byte order mark") << byteOrderMark << Rows{};
    // Two of the three bytes are no byte order mark and no complete UTF-8 character either, so
    // they are read as two Windows-1251 letters.
    QTest::newRow("start of a byte order mark, Windows-1251") << QByteArray("\xEF\xBB") << Rows{{"п»"}};
    // C2 B8 is a valid UTF-8 pair, but EB would need two continuation bytes and a quote follows.
    // One such place makes the whole file Windows-1251.
    QTest::newRow("Windows-1251 that starts like UTF-8")
        << QByteArray("\"\xC2\xB8\xEB\"\r\n") << Rows{{QStringLiteral("Вёл")}};
    QTest::newRow("Windows-1251 no-break space and A0 bytes")
        << QByteArray("\xA0\"\xD0\xA0\"\xA0;\xA0x\xA0\r\n") << Rows{{QStringLiteral("Р\u00a0"), "x"}};
}

void TestCsvFile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    const QString file = path("input.csv");
    QVERIFY(writeBytes(file, bytes));
    Rows read;
    QString error;
    QVERIFY2(tryReadCsvFile(file, read, &error), qPrintable(error));
    QCOMPARE(read, rows);
    QCOMPARE(readCsvFile(file), rows);

    for (const qint64 piece : {1, 2, 3, 5}) {
        TrickleDevice device(bytes, piece);
        // The list still holds the rows of the pass before, so the comparison also shows that
        // readCsv replaces what it is given instead of adding to it.
        QVERIFY(readCsv(device, read));
        QCOMPARE(read, rows);
    }
}

// Pieces of 1 to 3 bytes split CR LF pairs and doubled quotes; 7 and 64 move the breaks to other
// places in longer stretches of text.
void TestCsvFile::readInPieces()
{
    const Rows rows = mixedRows(300);
    const QByteArray bytes = encodeCsv(rows);
    for (const qint64 piece : {1, 2, 3, 7, 64}) {
        TrickleDevice device(bytes, piece);
        Rows read;
        QVERIFY(readCsv(device, read));
        QCOMPARE(read, rows);
    }
}

// The byte tables agree with the toolkit's Windows-1251 codec in both directions.
void TestCsvFile::codePageMatchesCodec()
{
    QByteArray bytes;
    // Control characters are left out, as CR and LF have rules of their own, and so is the quote,
    // which would be doubled. That leaves 223 bytes.
    for (int b = 0x20; b < 0x100; ++b) {
        if (b != '"')
            bytes.append(char(b));
    }
    const QString text = QTextCodec::codecForName("windows-1251")->toUnicode(bytes);
    // One character per byte is what allows the comparison with the original bytes below.
    QCOMPARE(text.size(), bytes.size());
    bool ok = false;
    QCOMPARE(encodeCsv({{text}}, &ok), "\"" + bytes + "\"\r\n");
    QVERIFY(ok);
    const QString file = path("codepage.csv");
    QVERIFY(writeBytes(file, "\"" + bytes + "\""));
    QCOMPARE(readCsvFile(file), Rows{{text}});
}

void TestCsvFile::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.csv";
    QTest::newRow("directory") << "folder";
}

void TestCsvFile::readFailures()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QString file = path(name);
    // This form has no way to report an error, so a failed read looks like an empty file;
    // tryReadCsvFile tells the two apart.
    QVERIFY(readCsvFile(file).isEmpty());
    // Starts with a row so that the check below proves a failed read clears the list.
    Rows rows{{"old"}};
    QString error;
    QVERIFY(!tryReadCsvFile(file, rows, &error));
    QVERIFY(rows.isEmpty());
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
}

void TestCsvFile::spreadsheetPaddingDropped_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Rows>("expected");

    const QString goods = QStringLiteral("Таблица товаров. 5.1");
    const QString units = QStringLiteral("Таблица единиц измерения. 5.1");
    // The header sets the width of its section: three named columns keep {"2", "", ""}, and the
    // two columns of the next section cut its last row to {"3", ""}. Titles shrink to one field,
    // and a row of empty fields becomes an empty row.
    QTest::newRow("padded sections")
        << Rows{{goods, "", "", ""},
                {"Id", "Название", "Цена", ""},
                {"1", "Хлеб", "4550", ""},
                {"2", "", "", ""},
                {"", "", "", ""},
                {units, "", "", ""},
                {"Id", "Наименование", "", ""},
                {"1", "шт", "", ""},
                {"3", "", "", ""}}
        << Rows{{goods}, {"Id", "Название", "Цена"}, {"1", "Хлеб", "4550"}, {"2", "", ""}, {},
                {units}, {"Id", "Наименование"},     {"1", "шт"},           {"3", ""}};
    QTest::newRow("row of empty fields ends a section")
        << Rows{{units}, {"Id", "Наименование"}, {"1", "шт"}, {"", ""}, {"2", "кг"}}
        << Rows{{units}, {"Id", "Наименование"}, {"1", "шт"}, {}, {"2", "кг"}};
    // Only empty fields are cut past the header's width; a value there is data and keeps its
    // place.
    QTest::newRow("value past the header stays")
        << Rows{{units, ""}, {"Id", "Наименование", ""}, {"1", "шт", "лишнее"}}
        << Rows{{units}, {"Id", "Наименование"}, {"1", "шт", "лишнее"}};
    QTest::newRow("short row stays") << Rows{{units}, {"Id", "Наименование"}, {"1"}}
                                     << Rows{{units}, {"Id", "Наименование"}, {"1"}};
    QTest::newRow("leading padded lines")
        << Rows{{"", ""}, {""}, {units, ""}, {"Id", ""}, {"1", ""}} << Rows{{}, {}, {units}, {"Id"}, {"1"}};
    // As the program writes them: nothing changes.
    const Rows saved = readCsvFile(QStringLiteral(TEST_DATA_DIR "/csv-saved50.csv"));
    // A fixture that could not be read would give an empty list, and the row below would pass
    // without testing anything.
    QVERIFY(saved.size() > 10);
    QTest::newRow("file as saved") << saved << saved;
}

// What a spreadsheet adds when it saves the file again is dropped.
void TestCsvFile::spreadsheetPaddingDropped()
{
    QFETCH(Rows, rows);
    QFETCH(Rows, expected);
    dropSpreadsheetPadding(rows);
    QCOMPARE(rows, expected);
}

void TestCsvFile::openedLikeSaved_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray spreadsheet = fixture(QStringLiteral("csv-spreadsheet50.csv"));
    const QByteArray utf8 = fixture(QStringLiteral("csv-utf8.csv"));
    QVERIFY(!spreadsheet.isEmpty() && !utf8.isEmpty());
    QTest::newRow("saved again by a spreadsheet") << spreadsheet;
    // replace() changes the array it is called on, so it works on a copy and the fixture stays as
    // read for the last row.
    QTest::newRow("spreadsheet, LF only") << QByteArray(spreadsheet).replace("\r\n", "\n");
    QTest::newRow("UTF-8 without byte order mark") << utf8;
    QTest::newRow("UTF-8 with byte order mark") << byteOrderMark + utf8;
    QTest::newRow("spreadsheet in UTF-8 with byte order mark") << byteOrderMark + toUtf8(spreadsheet);
}

// A saved file that a spreadsheet or an editor saved again opens with the same rows.
void TestCsvFile::openedLikeSaved()
{
    QFETCH(QByteArray, bytes);
    Rows saved;
    QString error;
    QVERIFY2(readTableFile(QStringLiteral(TEST_DATA_DIR "/csv-saved50.csv"), saved, &error),
             qPrintable(error));
    // The empty row after the last section lies outside a spreadsheet's cells.
    QCOMPARE(saved.takeLast(), QStringList());

    const QString file = path("again.csv");
    QVERIFY(writeBytes(file, bytes));
    Rows rows;
    QVERIFY2(readTableFile(file, rows, &error), qPrintable(error));
    // Some of the inputs end with that empty row and others may not, so it is removed here only if
    // present.
    if (!rows.isEmpty() && rows.constLast().isEmpty())
        rows.removeLast();
    QCOMPARE(rows, saved);
}

void TestCsvFile::noTableFound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("other table") << QByteArray("\"Артикул\";\"Цена\"\r\n\"1\";\"2\"\r\n");
    // A title counts only as the first field of its row.
    QTest::newRow("title not first in its row") << QByteArray("\"Раздел\";\"Таблица товаров. 5.1\"\r\n");
    QTest::newRow("unknown format version") << QByteArray("\"Таблица товаров. 9.9\"\r\n\"Id\"\r\n");
    const QString quoted = QStringLiteral("\"Таблица товаров. 5.1\"");
    // The length is passed because UTF-16 text of ASCII characters is full of zero bytes; each of
    // its units takes two bytes.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE") +
                                   QByteArray(reinterpret_cast<const char *>(quoted.utf16()),
                                              2 * quoted.size());
}

// A file without a section of the program is refused as a whole, saying so.
void TestCsvFile::noTableFound()
{
    QFETCH(QByteArray, bytes);
    const QString file = path("other.csv");
    QVERIFY(writeBytes(file, bytes));
    Rows rows{{"old"}};
    QString error;
    QVERIFY(!readTableFile(file, rows, &error));
    QVERIFY(rows.isEmpty());
    checkRussianReason(error, file, QStringLiteral("не найдено ни одной таблицы"));
}

void TestCsvFile::writeMatchesFixture()
{
    const Rows rows = {{QStringLiteral("Таблица товаров. 5.1")},
                       {"Id", QStringLiteral("Название"), QStringLiteral("Цена")},
                       {"1", QStringLiteral("Молоко \"Весёлый молочник\" 3,2%"), "8990"},
                       {"2", QStringLiteral("Сыр; твёрдый"), ""},
                       {"3", QStringLiteral("Хлеб\nбородинский"), " 45 "},
                       {"4", QStringLiteral("№ 5 — «Ёлка»"), "0"},
                       {}};
    const QByteArray expected = fileBytes(QStringLiteral(TEST_DATA_DIR "/csv-written.csv"));
    QVERIFY(!expected.isEmpty());

    const QString file = path("saved.csv");
    // The old content is there to show that nothing of it remains after the new end of the file.
    QVERIFY(writeBytes(file, "previous content, longer than the new one................................."
                             "....................................................................."
                             "....................................................................."));
    QString error;
    QVERIFY2(writeCsvFile(file, rows, false, &error), qPrintable(error));
    QCOMPARE(fileBytes(file), expected);
    QCOMPARE(encodeCsv(rows), expected);
    QCOMPARE(readCsvFile(file), rows);
    // Nothing is left next to the file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"saved.csv"});
}

void TestCsvFile::append()
{
    const Rows first = {{QStringLiteral("Таблица товаров. 5.1")}, {"1", "a;b"}, {}};
    const Rows second = {{QStringLiteral("Таблица агентов. 5.1")}, {"2", "c\nd"}, {}};
    const QString file = path("sections.csv");
    QString error;
    QVERIFY2(writeCsvFile(file, first, false, &error), qPrintable(error));
    QVERIFY2(writeCsvFile(file, second, true, &error), qPrintable(error));
    // Appending must give the same bytes as the two encodings put together: no extra line break,
    // no mark between them.
    QCOMPARE(fileBytes(file), encodeCsv(first) + encodeCsv(second));
    QCOMPARE(readCsvFile(file), first + second);

    // Appending to a file that does not exist yet creates it.
    const QString fresh = path("fresh.csv");
    QVERIFY2(writeCsvFile(fresh, second, true, &error), qPrintable(error));
    QCOMPARE(readCsvFile(fresh), second);
}

void TestCsvFile::unencodableRefused_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("character");
    QTest::newRow("snowman, rewrite") << QStringLiteral("снег \u2603") << false << QStringLiteral("\u2603");
    QTest::newRow("snowman, append") << QStringLiteral("снег \u2603") << true << QStringLiteral("\u2603");
    QTest::newRow("latin letter with accent")
        << QStringLiteral("caf\u00e9") << false << QStringLiteral("\u00e9");
    // The emoji takes two UTF-16 units and must be reported as one character. The snowman after it
    // cannot be encoded either, but the first such character is the one named.
    QTest::newRow("character outside the BMP")
        << QStringLiteral("ок \U0001F600\u2603") << false << QStringLiteral("\U0001F600");
}

void TestCsvFile::unencodableRefused()
{
    QFETCH(QString, value);
    QFETCH(bool, append);
    QFETCH(QString, character);
    const Rows rows = {{"title"}, {}, {"1", "ok", value}};

    int row = -1;
    int column = -1;
    QVERIFY(findUnencodable(rows, &row, &column));
    // Positions count from 0 and the empty row counts as well, so the value is at row 2, column 2.
    // The message for the user counts from 1 and says 3 and 3.
    QCOMPARE(row, 2);
    QCOMPARE(column, 2);
    QVERIFY(!findUnencodable({{"1", QStringLiteral("Ёё№€")}}));

    // Set to true beforehand, so that false can only come from encodeCsv.
    bool ok = true;
    QVERIFY(encodeCsv(rows, &ok).isEmpty());
    QVERIFY(!ok);

    const QString file = path("kept.csv");
    const QByteArray old = "\"old\"\r\n";
    QVERIFY(writeBytes(file, old));
    QString error;
    QVERIFY(!writeCsvFile(file, rows, append, &error));
    // Holds for appending too: the rows are refused before any byte reaches the file.
    QCOMPARE(fileBytes(file), old);
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)) &&
                 error.contains(QStringLiteral("строке 3, столбце 3")),
             qPrintable(error));
    QCOMPARE(unencodableCharacter(value), character);
    QVERIFY2(error.contains(QStringLiteral("символ «%1»").arg(character)), qPrintable(error));
}

void TestCsvFile::writeFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing directory") << "missing/table.csv" << false << QStringLiteral("нет");
    QTest::newRow("missing directory, append") << "missing/table.csv" << true << QStringLiteral("нет");
    QTest::newRow("directory") << "folder" << false << QStringLiteral("находится папка");
    QTest::newRow("directory, append") << "folder" << true << QStringLiteral("находится папка");
    QTest::newRow("non-empty directory") << "full" << false << QStringLiteral("находится папка");
    QTest::newRow("under a file") << "plain.csv/table.csv" << false << QStringLiteral("не папка, а файл");
    QTest::newRow("under a file, append")
        << "plain.csv/table.csv" << true << QStringLiteral("не папка, а файл");
}

// Paths no one can write, root included; the reason is given in Russian.
void TestCsvFile::writeFailures()
{
    QFETCH(QString, name);
    QFETCH(bool, append);
    QFETCH(QString, reason);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QVERIFY(QDir(m_dir->path()).mkpath("full/inside"));
    // A plain file used as a folder in the path: the "under a file" rows must fail and leave its
    // content alone.
    QVERIFY(writeBytes(path("plain.csv"), "x"));
    const QString file = path(name);
    QString error;
    QVERIFY(!writeCsvFile(file, {{"a"}}, append, &error));
    checkRussianReason(error, file, reason);
    QCOMPARE(fileBytes(path("plain.csv")), QByteArray("x"));
    // A replacing write must not clear away a folder that stands at the target path.
    QVERIFY(QFileInfo(path("full/inside")).isDir());

    QVERIFY(!writeCsvFile(QString(), {{"a"}}, append, &error));
    QVERIFY(!error.isEmpty());
}

// A write that fails part way (here: a full device) is reported, not taken as done.
void TestCsvFile::appendFailureReported()
{
    // /dev/full is a Linux device that opens normally and fails each write for lack of space.
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full");
    // The warning is required, not just tolerated: QtTest fails the test if an ignored message
    // does not arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("seek"));
    QString error;
    QVERIFY(!writeCsvFile("/dev/full", mixedRows(2000), true, &error));
    checkRussianReason(error, "/dev/full", QStringLiteral("нет свободного места"));
}

void TestCsvFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("append");
    QTest::newRow("replace") << false;
    QTest::newRow("append") << true;
}

// A write that stops half-way (the file size limit reached, as on a full disk)
// is reported with its reason; a replaced file stays as it was, byte for byte.
void TestCsvFile::failedWriteKeepsOldFile()
{
    QFETCH(bool, append);
    const QString file = path("kept.csv");
    const QByteArray old = encodeCsv({{QStringLiteral("Таблица товаров. 5.1")}, {"Id"}, {"1"}, {}});
    QVERIFY(writeBytes(file, old));
    const Rows rows = mixedRows(4000);
    // The rows must be well over the 32768 bytes allowed below, or the write would succeed and
    // nothing would be tested.
    QVERIFY(encodeCsv(rows).size() > 100000);
    QString error;
    bool written = true;
    {
        // The limit lives only in this block, so it covers the write and not the checks after it;
        // that is why the result is declared outside.
        FileSizeLimit limit(32768);
        QVERIFY(limit.isActive());
        written = writeCsvFile(file, rows, append, &error);
    }
    QVERIFY(!written);
    checkRussianReason(error, file, QStringLiteral("файл слишком большой"));
    if (!append) {
        QCOMPARE(fileBytes(file), old);
        // Nothing is left next to it either.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"kept.csv"});
    } else {
        // Appending works on the file itself, so part of the new rows may remain at its end; only
        // the old bytes at the start are guaranteed.
        QVERIFY(fileBytes(file).startsWith(old));
    }
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCsvFile)
#include "tst_csvfile.moc"
