/*
 * Runs the command-line program against emulated devices and judges it by exit code, messages,
 * result JSON and what a later read returns. The tests that write read the goods table to a CSV
 * first, build a price list from it with a known number of dearer goods, then run the prices
 * command on that list. Because the list is derived from the device's own goods, the expected
 * counts follow from the arguments given to priceList(). A device keeps its state between runs in
 * the data file named in its settings, and all tests share one temporary folder that init()
 * empties before each test function and data row. The refusal cases instead use fixed or specially
 * built input files and expect the program to stop early.
 */
#include "cliprocess.h"
#include "core/csv/csvfile.h"
#include "filebytes.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sys/stat.h>

// lemris-cli prices against the emulated devices: the preview's counts,
// exactly the changed records written, nothing on a second run or with
// --dry-run, and lists or options that are refused before anything is written.
class TestCliPrices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesOnlyTheDifferences_data();
    void writesOnlyTheDifferences();
    void namesOnlyWithTheNameOption();
    void fleetOfDevices();
    void refusals_data();
    void refusals();
    void pricesKeepTheirFormInAnyLocale();

private:
    QJsonObject device(const QString &platform, int n = 1, const QJsonObject &extra = {}) const;
    static QString compact(const QJsonObject &settings);
    static QJsonObject goodsOf(const QJsonObject &result);
    // A price list of the first `count` goods with a barcode of the table
    // file `from` (barcode, name, price in rubles), the first `raised` one
    // ruble dearer, and `extra` rows after them; tab-separated UTF-8. With
    // `renamed` the names are a supplier's own.
    QString priceList(const QString &from, int count, int raised, const QStringList &extra = {},
                      bool renamed = false);
    // The goods rows of a table file, by Id.
    static QMap<QString, QStringList> goodsRows(const QString &path);

    // Must stay declared before cli, whose initialiser calls dir.filePath(): members are built in
    // order of declaration.
    QTemporaryDir dir;
    const CliProcess cli{dir.filePath("config"), dir.filePath("data")};
};

void TestCliPrices::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a missing program shows up once and
    // not as a row of odd failures.
    QVERIFY(dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(CLI_PROGRAM)).isExecutable());
}

void TestCliPrices::init()
{
    // This also deletes the deviceN.json files, so changes written by one test or data row do not
    // reach the next; both rows of writesOnlyTheDifferences() use device1.json. The listing takes
    // files of the top level only, which leaves subfolders such as "refused" in place.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(name));
    // The configuration goes as well, so no run starts from settings saved by an earlier one.
    QDir(dir.filePath("config")).removeRecursively();
}

// Builds the settings of the n-th emulated device. The number goes into both the serial number and
// the data file name, so devices 1 and 2 are separate, while two calls with the same n address the
// same stored state. Keep n to one digit: the serial number is then 16 characters long.
QJsonObject TestCliPrices::device(const QString &platform, int n, const QJsonObject &extra) const
{
    QJsonObject settings{{"modelCode", 72},
                         {"platform", platform},
                         {"serialNumber", QStringLiteral("007200000000004%1").arg(n)},
                         {"dataFile", dir.filePath(QStringLiteral("device%1.json").arg(n))},
                         {"delayMs", 0}};
    // Extras go in last and replace a default of the same key, since insert() overwrites.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    return settings;
}

// The compact form has no line breaks, which lets the same text serve as one command-line argument
// and as one line of the fleet file.
QString TestCliPrices::compact(const QJsonObject &settings)
{
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

// Finds the goods entry in the "tables" array of a result. If there is none, the empty object
// makes every value(...).toInt() read as 0, so a check for a count above zero fails, while a check
// for 0 also passes.
QJsonObject TestCliPrices::goodsOf(const QJsonObject &result)
{
    for (const QJsonValue &table : result.value("tables").toArray()) {
        if (table.toObject().value("table").toString() == QLatin1String("goods"))
            return table.toObject();
    }
    return QJsonObject();
}

QMap<QString, QStringList> TestCliPrices::goodsRows(const QString &path)
{
    QMap<QString, QStringList> rows;
    const QList<QStringList> file = readCsvFile(path);
    // The first two rows of a table file are not goods, so reading starts at index 2. The first
    // row with fewer than four columns ends the loop and is not merely skipped; callers can
    // therefore read columns 0 to 3 (Id, name, barcode, price in kopecks) without a check of their
    // own.
    for (int i = 2; i < file.size() && file.at(i).size() > 3; ++i)
        rows.insert(file.at(i).first(), file.at(i));
    return rows;
}

QString TestCliPrices::priceList(const QString &from, int count, int raised, const QStringList &extra,
                                 bool renamed)
{
    // The header counts as a line, so lines.size() is one more than the number of goods taken so
    // far. Both limits in the loop rely on that.
    QStringList lines{"Штрихкод\tНаименование\tЦена"};
    QSet<QString> barcodes;
    const QList<QStringList> file = readCsvFile(from);
    // With count 20 the loop goes on while there are at most 20 lines, and so ends at 21: the
    // header and 20 goods. A table with too few usable goods gives a shorter list, and the exact
    // counts in the tests then fail.
    for (int i = 2; i < file.size() && file.at(i).size() > 3 && lines.size() <= count; ++i) {
        const QString barcode = file.at(i).at(2);
        // The list is matched by barcode, so a good without one (empty or 0) cannot be found
        // again, and a repeated barcode would not point to a single good. Skipped goods do not use
        // up the count.
        if (barcode.isEmpty() || barcode == QLatin1String("0") || barcodes.contains(barcode))
            continue;
        barcodes.insert(barcode);
        // The size is taken before the row is added: with raised 3 the sizes 1, 2 and 3 pass, so
        // the first three goods get 100 kopecks, one ruble, on top.
        const qint64 kopecks = file.at(i).at(3).toLongLong() + (lines.size() <= raised ? 100 : 0);
        // Whole rubles, a comma, and kopecks padded to two digits: 1005 kopecks become "10,05".
        // Without the padding it would read "10,5", another price.
        lines << QStringLiteral("%1\t%2\t%3,%4")
                     .arg(barcode, (renamed ? QStringLiteral("Поставщик: ") : QString()) + file.at(i).at(1))
                     .arg(kopecks / 100)
                     .arg(kopecks % 100, 2, 10, QLatin1Char('0'));
    }
    // The extra rows follow the goods, so their row numbers are known: after 5 goods the first one
    // is row 7, counting the header as row 1.
    lines << extra;
    const QString path = dir.filePath("list.txt");
    QFile out(path);
    // The empty path tells the caller that no list was written. On success the file is closed when
    // out goes out of scope, before the caller starts the program that reads it.
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return path;
}

void TestCliPrices::writesOnlyTheDifferences_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("addNew");
    // On 2.5 every record goes out in a raw write of its own: a device that
    // fails the n-th such write proves that fewer were made.
    QTest::addRow("2.5") << "2.5" << false;
    QTest::addRow("5.0, a new record at a free place") << "5.0" << true;
}

// Takes one list through a dry run, a real run and a repeated run, then compares the goods read
// before and after. The order matters: the dry run must leave the device as it was for the real
// run's counts to hold, and the repeated run needs the prices already written.
void TestCliPrices::writesOnlyTheDifferences()
{
    QFETCH(QString, platform);
    QFETCH(bool, addNew);
    const QString plain = compact(device(platform));
    // Gives settings under which the n-th raw write fails on 2.5; other platforms get the plain
    // settings. So on 5.0 the number of writes is judged only by the reported counts and by the
    // goods read back.
    const auto failingWrite = [&](int n) {
        return platform == QLatin1String("2.5")
                   ? compact(device(platform, 1,
                                    {{"failFunction", "libkdrv_write_device_setting_raw"}, {"failAt", n}}))
                   : plain;
    };
    const QString before = dir.filePath("before.csv");
    CliProcess::Run run = cli.run({"read", "--out", before, "--tables", "goods", "--driver-settings", plain});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // The extra row's barcode is meant to be absent from the device. Without --add-new it is
    // counted as not found, with it as added, which is why the summary below expects 1 - added for
    // the former.
    const QStringList extra =
        addNew ? QStringList{"4600000000999\tНовый товар\t10"} : QStringList{"4600000000999\tНовый\t10"};
    // 20 goods, 3 of them dearer: 3 changed and 17 unchanged, and with the extra row 21 rows in
    // the list.
    const QString list = priceList(before, 20, 3, extra);
    QVERIFY(!list.isEmpty());
    QStringList prices{"prices", "--in", list, "--match", "barcode", "--result-json"};
    // A new good takes its name from the list's names, mapped.
    if (addNew)
        prices << "--add-new"
               << "--name"
               << "Наименование";
    const int added = addNew ? 1 : 0;

    // A dry run says what would change and leaves the device alone.
    run = cli.run(prices + QStringList{"--dry-run", "--driver-settings", failingWrite(1)});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QJsonObject goods = goodsOf(run.result);
    QCOMPARE(goods.value("changed").toInt(), 3);
    QCOMPARE(goods.value("unchanged").toInt(), 17);
    QCOMPARE(goods.value("added").toInt(), added);
    // The "written" key is absent, not 0, when nothing was to be written. toInt() would give 0 in
    // both cases, hence the contains().
    QVERIFY(!goods.contains("written"));
    // The numbered places are filled in order: %1 added, %2 not found, %3 the count of changed
    // names. That last part is expected only when --name was given, and is 0 here because the list
    // repeats the device's own names.
    QVERIFY2(run.err.contains(
                 QStringLiteral("Прайс-лист: строк 21; изменится товаров 3%3, добавится %1, без изменений "
                                "17, не найдено в ККТ %2")
                     .arg(added)
                     .arg(1 - added)
                     .arg(addNew ? QStringLiteral(" (названий 0)") : QString())),
             qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("в ККТ ничего не записано")));
    const QString afterDryRun = dir.filePath("dry.csv");
    QCOMPARE(cli.run({"read", "--out", afterDryRun, "--tables", "goods", "--driver-settings", plain}).code,
             0);
    // Comparing the bytes of the two table files covers every column and row, not just prices.
    QCOMPARE(fileBytes(afterDryRun), fileBytes(before));

    // The limit lies one past the expected writes: on 2.5 added is 0, so write 4 would fail and
    // the three needed ones go through.
    run = cli.run(prices + QStringList{"--driver-settings", failingWrite(4 + added)});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    goods = goodsOf(run.result);
    QCOMPARE(goods.value("written").toInt(), 3 + added);

    // Up to date now: the second run writes nothing at all.
    run = cli.run(prices + QStringList{"--driver-settings", failingWrite(1)});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    goods = goodsOf(run.result);
    QCOMPARE(goods.value("changed").toInt(), 0);
    QCOMPARE(goods.value("added").toInt(), 0);
    // The good added by the run before is now found by its barcode and counts as unchanged: 20 + 1
    // on 5.0, 20 on 2.5, where the extra row still matches nothing.
    QCOMPARE(goods.value("unchanged").toInt(), 20 + added);
    QVERIFY(!goods.contains("written"));

    // Exactly the three goods (and the new one) differ, by their prices.
    const QString after = dir.filePath("after.csv");
    QCOMPARE(cli.run({"read", "--out", after, "--tables", "goods", "--driver-settings", plain}).code, 0);
    const QMap<QString, QStringList> was = goodsRows(before);
    const QMap<QString, QStringList> now = goodsRows(after);
    QStringList differing;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // For an Id that was not there before, value() gives an empty list, which differs from any
        // row, so a wholly new record is counted too.
        if (was.value(it.key()) == it.value())
            continue;
        differing << it.key();
        // contains() comes first because at(2) on the empty list of a missing Id would be out of
        // range. The barcode tests then send the added good to the other branch, whether its place
        // had a row before or not.
        if (was.contains(it.key()) && was.value(it.key()).at(2) != QLatin1String("4600000000999") &&
            it.value().at(2) != QLatin1String("4600000000999")) {
            // Table files hold kopecks, so one ruble dearer is +100. The columns after the price
            // must be as they were.
            QCOMPARE(it.value().at(3).toLongLong(), was.value(it.key()).at(3).toLongLong() + 100);
            QCOMPARE(it.value().mid(4), was.value(it.key()).mid(4));
        } else {
            QCOMPARE(it.value().at(1), QStringLiteral("Новый товар"));
            // The list's price "10" is in rubles without kopecks, and is stored as 1000.
            QCOMPARE(it.value().at(3), QStringLiteral("1000"));
        }
    }
    QCOMPARE(differing.size(), 3 + added);
}

// Uses a list in which all five names differ from the device's, so a name change cannot hide: it
// must be left out of the counts without --name and show in every good with it.
void TestCliPrices::namesOnlyWithTheNameOption()
{
    const QString settings = compact(device("5.0"));
    const QString before = dir.filePath("before.csv");
    QCOMPARE(cli.run({"read", "--out", before, "--tables", "goods", "--driver-settings", settings}).code, 0);
    // The supplier names every good its own way; one price is dearer, one good new.
    const QString list = priceList(before, 5, 1, {"4600000000999\tНовый товар\t10"}, true);
    const QStringList prices{
        "prices", "--in", list, "--match", "barcode", "--add-new", "--result-json", "--driver-settings",
        settings};

    // Without --name: one price changes, the rest are equal, and the new
    // good, which would have no name, is listed and not added.
    CliProcess::Run run = cli.run(prices);
    // Code 3 here goes with a run that did its work but left a row out: the price was written, the
    // new good was not added.
    QCOMPARE(run.code, 3);
    QJsonObject goods = goodsOf(run.result);
    QCOMPARE(goods.value("changed").toInt(), 1);
    QCOMPARE(goods.value("unchanged").toInt(), 4);
    QCOMPARE(goods.value("added").toInt(), 0);
    QCOMPARE(goods.value("written").toInt(), 1);
    // Row 7 is the header, five goods, then the new one. The message must also point to the option
    // that would help.
    QVERIFY2(
        run.err.contains(QStringLiteral("Строка 7, «Новый товар»: не добавлен — не выбран столбец названия")),
        qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("--name")), qPrintable(run.err));
    const QString after = dir.filePath("after.csv");
    QCOMPARE(cli.run({"read", "--out", after, "--tables", "goods", "--driver-settings", settings}).code, 0);
    const QMap<QString, QStringList> was = goodsRows(before);
    const QMap<QString, QStringList> now = goodsRows(after);
    // The same number of rows and, below, the same name under each Id: neither the new good nor a
    // supplier's name got in.
    QCOMPARE(now.size(), was.size());
    int differing = 0;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        QCOMPARE(it.value().at(1), was.value(it.key()).at(1));
        differing += it.value() != was.value(it.key()) ? 1 : 0;
    }
    QCOMPARE(differing, 1);

    // With --name the names change too, counted apart, and the new good is added.
    run = cli.run(prices + QStringList{"--name", "2", "--dry-run"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    goods = goodsOf(run.result);
    QCOMPARE(goods.value("changed").toInt(), 5);
    QCOMPARE(goods.value("added").toInt(), 1);
    QVERIFY2(run.err.contains(QStringLiteral("изменится товаров 5 (названий 5), добавится 1")),
             qPrintable(run.err));
}

void TestCliPrices::fleetOfDevices()
{
    // One list pushed to two devices: each takes its changes once.
    QByteArray text;
    // The fleet file holds one device per line, each as compact JSON settings.
    for (int n : {1, 2})
        text += compact(device("5.0", n)).toUtf8() + "\n";
    const QString fleet = dir.filePath("fleet.txt");
    QFile file(fleet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const QString before = dir.filePath("before.csv");
    // Only device 1 is read to build the list. The same counts are expected from device 2, so the
    // two must start with the same goods.
    QCOMPARE(
        cli.run({"read", "--out", before, "--tables", "goods", "--driver-settings", compact(device("5.0"))})
            .code,
        0);
    const QString list = priceList(before, 10, 2);
    // The first pass changes the two dearer goods on each device, the second finds nothing left to
    // do.
    for (int pass : {1, 2}) {
        const CliProcess::Run run =
            cli.run({"prices", "--in", list, "--match", "barcode", "--fleet", fleet, "-j", "2", "--json"});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        // With --json the output is an array with one result per device, each of the shape
        // goodsOf() expects.
        const QJsonArray outcomes = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(outcomes.size(), 2);
        for (const QJsonValue &outcome : outcomes) {
            const QJsonObject goods = goodsOf(outcome.toObject());
            QCOMPARE(goods.value("changed").toInt(), pass == 1 ? 2 : 0);
            // In the second pass a missing "written" key reads as 0 as well.
            QCOMPARE(goods.value("written").toInt(), pass == 1 ? 2 : 0);
        }
    }
}

// Each row pairs a command line with a piece of the message it must produce. This function runs
// once, before init() is called for the first row, so files made here must outlast every init().
void TestCliPrices::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Files of their own folder: init() clears the test's files before each run.
    QVERIFY(dir.isValid() && QDir(dir.path()).mkpath("refused"));
    const QString list = QStringLiteral(TEST_DATA_DIR "/prices/utf8-bom-semicolon.csv");
    const QString settings = compact(device("5.0"));
    // The first rows name no device: the options alone are enough for the refusal.
    QTest::addRow("no key") << QStringList{"prices", "--in", list} << "--match barcode, number или name";
    QTest::addRow("unknown key") << QStringList{"prices", "--in", list, "--match", "ean"} << "указано «ean»";
    QTest::addRow("no list") << QStringList{"prices", "--match", "barcode"} << "--in ФАЙЛ";
    QTest::addRow("odd rounding") << QStringList{"prices",  "--in",    list,  "--match",
                                                 "barcode", "--round", "0.05"}
                                  << "0.01, 0.10 или 1.00";
    QTest::addRow("markup no number")
        << QStringList{"prices", "--in", list, "--match", "barcode", "--markup", "x"} << "Наценка (--markup)";
    QTest::addRow("price option elsewhere")
        << QStringList{"read", "--out", "x.csv", "--match", "barcode"} << "только с командой prices";
    // From here on the options are well formed and the fault lies in the list, so these rows pass
    // device settings too.
    QTest::addRow("no such column") << QStringList{"prices",  "--in",    list,  "--match",
                                                   "barcode", "--price", "Опт", "--driver-settings",
                                                   settings}
                                    << "нет столбца «Опт»";
    QTest::addRow("no column for the key")
        << QStringList{"prices", "--in", list, "--match", "number", "--driver-settings", settings}
        << "не найден столбец «номер записи»";

    // Opening a FIFO for reading normally waits until something writes to it, and nothing does
    // here. The program has to notice the file's type first; if it hung, the time limit in
    // refusals() would catch it.
    const QString fifo = dir.filePath("refused/list.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::addRow("FIFO") << QStringList{"prices", "--in", fifo, "--match", "barcode", "--driver-settings",
                                         settings}
                          << "канал (FIFO)";

    // A sheet that would unpack to gigabytes: refused before the goods are read.
    QByteArray bomb;
    QBuffer buffer(&bomb);
    QuaZip zip(&buffer);
    QVERIFY(zip.open(QuaZip::mdCreate));
    QuaZipFile member(&zip);
    QVERIFY(member.open(QIODevice::WriteOnly, QuaZipNewInfo("xl/_rels/workbook.xml.rels")));
    // One mebibyte of blanks packs to very little, so the file stays small while its headers,
    // changed below, claim far more.
    member.write(QByteArray(1 << 20, ' '));
    // QuaZip writes one member at a time, so this one is closed before the next is opened.
    member.close();
    QuaZipFile workbook(&zip);
    QVERIFY(workbook.open(QIODevice::WriteOnly, QuaZipNewInfo("xl/workbook.xml")));
    workbook.write("<workbook/>");
    workbook.close();
    // Closing writes the central directory, which the patching below needs to find.
    zip.close();
    // The first member's headers claim nearly 4 GB.
    for (const char *signature : {"PK\x03\x04", "PK\x01\x02"}) {
        const int at = bomb.indexOf(signature);
        // A ZIP archive states the unpacked size twice: 22 bytes into the member's local header
        // and 24 bytes into its central directory entry. indexOf() finds the first of each, both
        // for the first member, and both are changed so that they agree.
        const int offset = signature[2] == 3 ? 22 : 24;
        // Four equal bytes give 0xF0F0F0F0, or 4042322160, whatever the byte order.
        for (int b = 0; b < 4; ++b)
            bomb[at + offset + b] = char(0xF0);
    }
    const QString bombPath = dir.filePath("refused/bomb.xlsx");
    QFile bombFile(bombPath);
    QVERIFY(bombFile.open(QIODevice::WriteOnly));
    bombFile.write(bomb);
    bombFile.close();
    QTest::addRow("zip bomb") << QStringList{"prices",  "--in",    bombPath,
                                             "--match", "barcode", "--driver-settings",
                                             settings}
                              << "больше допустимых";
}

void TestCliPrices::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QElapsedTimer clock;
    clock.start();
    const CliProcess::Run run = cli.run(arguments);
    // A generous limit of 30 seconds: it is there to tell a refusal from waiting on the FIFO or
    // unpacking, not to measure speed.
    QVERIFY(clock.elapsed() < 30000);
    // Code 2 means the whole command was refused, unlike 3, which other tests here expect when
    // single rows are left out.
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Neither "read" nor "written" may appear in the messages, so the refusal came before any
    // table was reported as done.
    QVERIFY(!run.err.contains(QStringLiteral("прочитано")));
    QVERIFY(!run.err.contains(QStringLiteral("записано")));
}

// Scripts read the output: on a system in Russian too, a price in it keeps
// the files' form, not the window's («0,00»).
void TestCliPrices::pricesKeepTheirFormInAnyLocale()
{
    const QString list = dir.filePath("list.txt");
    QFile out(list);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The price is about nine times the upper limit, so the message has to print both the price
    // and the allowed range.
    out.write(QStringLiteral("Штрихкод\tНаименование\tЦена\n4600000000001\tСыр\t99999999999\n").toUtf8());
    out.close();
    // Not the shared cli, which is const: the locale is set on a process object of its own, with
    // the same folders.
    CliProcess russian{dir.filePath("config"), dir.filePath("data")};
    russian.setLocale(QStringLiteral("ru_RU.UTF-8"));
    const CliProcess::Run run = russian.run({"prices", "--in", list, "--match", "barcode", "--dry-run",
                                             "--driver-settings", compact(device("5.0"))});
    QCOMPARE(run.code, 3);
    // The limits need a point and no digit grouping even under ru_RU. The line break at the end
    // makes sure that nothing follows the upper limit.
    QVERIFY2(run.err.contains(QStringLiteral("Строка 2, «Цена»: «99999999999» — цена должна быть от 0.00 до "
                                             "10995116277.75\n")),
             qPrintable(run.err));
}

// No window is needed, so the tests also run without a display. The .moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCliPrices)
#include "tst_cliprices.moc"
