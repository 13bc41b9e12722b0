/*
 * Runs the command line program in separate processes against an emulated device and checks its
 * exit codes, messages, JSON results and the table files it leaves. A few tests call the table
 * tasks or the command object in this process instead, to compare results byte for byte, to stop a
 * write at an exact record or to swap the driver. The processes and the in-process driver meet in
 * one temporary directory, where the emulated device keeps its state in a file; that state carries
 * over between the runs of one test and is cleared before the next test row. In-process work goes
 * through a shared driver override, which a test that replaces it has to put back.
 */
#include "cliprocess.h"
#include "core/settings/settingsstore.h"
#include "filebytes.h"
#include "goodsprices.h"

#include "cli/clicommand.h"
#include "cli/clioptions.h"
#include "core/csv/csvfile.h"
#include "core/device/deviceconnection.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "core/tasks/tabletasks.h"
#include "driver/driverhelpers.h"
#include "driver/kdrv10.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The emulated device answering a serial number no real device would:
// every other call goes to the emulator as it is.
class HostileSerialDriver : public Kdrv
{
public:
    using Kdrv::Kdrv;
    // Answered in place of the device's own serial number, as it stands, an empty string included.
    // Set it before the command runs.
    QString serial;
    int get_param_str(uint32_t id, QString &value) override
    {
        const int result = Kdrv::get_param_str(id, value);
        // The base class is called first, so a failed call keeps its negative code and its value;
        // a successful read of the serial number is the one case replaced.
        if (result >= 0 && id == KDRV_PARAM_SERIAL_NUMBER)
            value = serial;
        return result;
    }
};

// What a command run in this process writes to stdout and stderr.
class CapturedOutput
{
public:
    // Redirects at the level of file descriptors, so output is caught whether it comes through Qt,
    // stdio or a direct write. The file is truncated first and ends up holding both streams in the
    // order they were written.
    explicit CapturedOutput(const QString &path) : path(path)
    {
        // Text still buffered from before the capture has to go to the old streams now, or it
        // would be flushed into the file later.
        std::fflush(nullptr);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            // The duplicate must be taken before dup2, which closes the descriptor it replaces.
            // The index is the descriptor less one: stdout, 1, goes to slot 0 and stderr, 2, to
            // slot 1.
            saved[stream - 1] = ::dup(stream);
            ::dup2(fd, stream);
        }
        ::close(fd);
    }
    // Puts the streams back when a test leaves the scope without asking for the text; after text()
    // this finds nothing left to restore.
    ~CapturedOutput() { restore(); }
    // Ends the capture and returns what was caught. The restore comes first because it flushes the
    // last buffered output into the file. A file that cannot be opened gives an empty string.
    QString text()
    {
        restore();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore()
    {
        // The flush must happen while the descriptors still point to the file; after the dup2
        // below the buffered rest would go to the real streams.
        std::fflush(nullptr);
        for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            if (saved[stream - 1] >= 0) {
                ::dup2(saved[stream - 1], stream);
                ::close(saved[stream - 1]);
                // Marks the slot as done, so that a second call neither restores nor closes a
                // descriptor number that may by then belong to something else.
                saved[stream - 1] = -1;
            }
        }
    }
    QString path;
    // Duplicates of the original stdout and stderr, owned by this object until they are restored;
    // -1 means there is nothing to restore.
    int saved[2] = {-1, -1};
};

} // namespace

// lemris-cli as a process against the emulated device, through the real
// loader: each run is a fresh process with its own settings and no display.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void info_data();
    void info();
    void readMatchesWindowSave_data();
    void readMatchesWindowSave();
    void serialInOutName();
    void storedSettingsAreTheDefault();
    void writeReadsBackEqual_data();
    void writeReadsBackEqual();
    void syncWritesOnlyTheDifferences();
    void syncOnPlatform50_data();
    void syncOnPlatform50();
    void syncAddsRecordsPastTheRead();
    void syncKeepsWhatTheFileDoesNotSay_data();
    void syncKeepsWhatTheFileDoesNotSay();
    void writeStopEndsAfterTheCurrentRecord_data();
    void writeStopEndsAfterTheCurrentRecord();
    void tablesLimitTheRead_data();
    void tablesLimitTheRead();
    void exitCodes_data();
    void exitCodes();
    void interruptedReadKeepsWhatItRead_data();
    void interruptedReadKeepsWhatItRead();
    void serialNumberIsNoPath_data();
    void serialNumberIsNoPath();
    void settingsThatAreNotWhatTheySeem_data();
    void settingsThatAreNotWhatTheySeem();
    void malformedSettingsAreQuotedInPart();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void ctrlCStopsALongFileRead();
    void interruptedSyncSaysWhatWasWritten();
    void writeTakesOnlyTheFileSections();
    void rowsPastCapacity_data();
    void rowsPastCapacity();

private:
    // Settings for the emulated device, with `extra` added on top to set its capacity, delays or
    // faults.
    QJsonObject device(const QString &platform, const QJsonObject &extra = {}) const;
    static QString compact(const QJsonObject &settings);
    // What the window saves of the device after reading every table.
    QByteArray windowSave(const QJsonObject &settings);
    // Changes the price of the first `count` goods in the file; returns the new file's path.
    QString changePrices(const QString &from, int count);
    // The entry of one table in a JSON result. A table that is absent gives an empty object whose
    // counts read as 0, so a check for 0 says more next to one for a positive count.
    static QJsonObject tableOf(const QJsonObject &result, const QString &name);
    // The goods row of a table file with this Id; empty when there is none.
    static QStringList goodsRow(const QString &path, const QString &id);

    // Has to be declared before `cli`: members are initialised in the order of declaration, and
    // the initialiser of `cli` asks this directory for its paths.
    QTemporaryDir dir;
    const CliProcess cli{dir.filePath("config"), dir.filePath("data")};
    // Owned here, while the driver override is given the bare pointer, so the object has to live
    // as long as tests use the override.
    std::unique_ptr<Kdrv> kdrv;
};

// Qt Test runs this once before the tests, and a failed check here keeps the tests from running. A
// program that was not built thus shows up as one clear failure.
void TestCli::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(CLI_PROGRAM)).isExecutable());
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

// Qt Test calls this before each data row, not just once per test function, but after the function
// that supplies the rows. Files which such a function creates directly in the temporary directory
// therefore have to stay; what is removed is the device state and the data and config folders.
void TestCli::init()
{
    // Every test starts from the emulator's demo tables.
    QFile::remove(dir.filePath("device.json"));
    QDir(dir.filePath("data")).removeRecursively();
    QDir(dir.filePath("config")).removeRecursively();
}

// Runs after each row, also when a failed check made the test return early with the device still
// open.
void TestCli::cleanup()
{
    // A row that worked through child processes has not opened this driver, so a close that throws
    // must not turn into a failure of the test.
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

QJsonObject TestCli::device(const QString &platform, const QJsonObject &extra) const
{
    // The data file is the same for every call, so a later process, or the driver in this one,
    // finds the device as the previous run left it. No delay keeps the runs quick.
    QJsonObject settings{{"modelCode", 72},
                         {"platform", platform},
                         {"serialNumber", "0072000000000042"},
                         {"dataFile", dir.filePath("device.json")},
                         {"delayMs", 0}};
    // An existing key is overwritten by insert, so `extra` can replace a default: a serialNumber
    // given there takes the place of the one above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    return settings;
}

QString TestCli::compact(const QJsonObject &settings)
{
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

// Connects, reads and saves with the table tasks in this process. A failing step returns its name
// and message instead of file contents, so the comparison in the caller fails and shows the cause.
QByteArray TestCli::windowSave(const QJsonObject &settings)
{
    driverApplySettings(*kdrv, compact(settings));
    DeviceInfo info;
    const OperationResult connected = DeviceConnection::open(&info, nullptr);
    if (connected.code != 0)
        return "connect: " + connected.message.toUtf8();
    QObject owner;
    const QVector<AbstractTableModel *> models = createTableModels(info.platform50, &owner);
    for (AbstractTableModel *model : models) {
        // The demo device of platform 5.0 has 320 goods records, so a quantity of 500 takes them
        // all in. The models of platform 2.5 stay as they were created.
        if (info.platform50)
            model->setCommodityQuantity(500); // the window's default
    }
    const OperationResult read = TableTasks::readTask(models, ReadMode::AllTables, nullptr);
    if (read.code != 0)
        return "read: " + read.message.toUtf8();
    const QString path = dir.filePath("window.csv");
    const OperationResult saved = TableTasks::saveTask(models, path);
    // Closed before the result of the save is looked at, so that both outcomes leave the device
    // closed. The two earlier returns leave that to cleanup().
    driverClose(*kdrv);
    if (saved.code != 0)
        return "save: " + saved.message.toUtf8();
    return fileBytes(path);
}

// The count is part of the file name, so files with different counts can exist side by side, while
// the same count overwrites its file. An empty path means the changed file could not be made.
QString TestCli::changePrices(const QString &from, int count)
{
    const QString path = dir.filePath(QStringLiteral("changed%1.csv").arg(count));
    return raiseGoodsPrices(from, path, count) ? path : QString();
}

QJsonObject TestCli::tableOf(const QJsonObject &result, const QString &name)
{
    for (const QJsonValue &table : result.value("tables").toArray()) {
        if (table.toObject().value("table").toString() == name)
            return table.toObject();
    }
    return QJsonObject();
}

QStringList TestCli::goodsRow(const QString &path, const QString &id)
{
    const QList<QStringList> rows = readCsvFile(path);
    // Rows 0 and 1 are the section's title and its column names, so records start at 2. The first
    // row with fewer than two cells ends the section, which keeps an equal Id in a later section
    // from matching. The goods have to be the first section of the file.
    for (int i = 2; i < rows.size() && rows.at(i).size() > 1; ++i) {
        if (rows.at(i).first() == id)
            return rows.at(i);
    }
    return QStringList();
}

void TestCli::info_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QJsonObject>("extra");
    // Lines that the output must contain, in any order and possibly among others.
    QTest::addColumn<QStringList>("lines");
    // The device counts 307 goods but 320 records in its table. The tests below count records,
    // which is where their 320 comes from.
    QTest::addRow("5.0") << "5.0" << QJsonObject{{"goodsCapacity", 20000}}
                         << QStringList{"Модель: КОРВЕЛ-Ф72 (код 72)", "Заводской номер: 0072000000000042",
                                        "Платформа: 5.0", "Ёмкость базы товаров: 20000",
                                        "Товаров в базе: 307 (записей в таблице: 320)"};
    QTest::addRow("2.5 extended") << "2.5" << QJsonObject{{"recordLength", 157}}
                                  << QStringList{"Платформа: 2.5", "Длина записи товара: 157 байт"};
    QTest::addRow("2.5 basic") << "2.5" << QJsonObject{{"recordLength", 152}}
                               << QStringList{"Заводской номер: 0072000000000042",
                                              "Длина записи товара: 152 байт"};
}

void TestCli::info()
{
    QFETCH(QString, platform);
    QFETCH(QJsonObject, extra);
    QFETCH(QStringList, lines);
    const CliProcess::Run run = cli.run({"info", "--driver-settings", compact(device(platform, extra))});
    QCOMPARE(run.code, 0);
    // Split into lines so that a whole line has to match. Searching the raw text would also accept
    // an expected line that is just the beginning of a longer one.
    const QStringList out = run.out.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        QVERIFY2(out.contains(line), qPrintable(run.out));
}

void TestCli::readMatchesWindowSave_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addRow("5.0") << "5.0";
    QTest::addRow("2.5") << "2.5";
}

// The program reads the device in its own process first, then windowSave() reads the same device
// state in this one, and the two files must agree byte for byte.
void TestCli::readMatchesWindowSave()
{
    QFETCH(QString, platform);
    const QJsonObject settings = device(platform);
    const QString out = dir.filePath("cli.csv");
    const CliProcess::Run run = cli.run({"read", "--out", out, "--driver-settings", compact(settings)});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QByteArray saved = fileBytes(out);
    // Makes sure there is real content to compare, since two nearly empty files would match as
    // well.
    QVERIFY(saved.size() > 1000);
    QCOMPARE(saved, windowSave(settings));
}

// The placeholder in the output name is filled with the serial number the device reports. The
// settings come from a file, named with a leading @, instead of from the command line.
void TestCli::serialInOutName()
{
    const QString settingsFile = dir.filePath("device-settings.json");
    QFile file(settingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // toJson() without an argument indents, so this also covers a settings file of several lines.
    file.write(QJsonDocument(device("5.0")).toJson());
    file.close();
    const CliProcess::Run run =
        cli.run({"read", "--tables", "units", "--out", dir.filePath("{serial}_units.csv"),
                 "--driver-settings", "@" + settingsFile, "--result-json"});
    QCOMPARE(run.code, 0);
    QVERIFY(QFile::exists(dir.filePath("0072000000000042_units.csv")));
    QCOMPARE(run.result.value("serial").toString(), QStringLiteral("0072000000000042"));
    QCOMPARE(run.result.value("exitCode").toInt(), 0);
    QCOMPARE(run.result.value("tables").toArray().size(), 1);
    QVERIFY(tableOf(run.result, "units").value("read").toInt() > 0);
}

void TestCli::storedSettingsAreTheDefault()
{
    // Where the window keeps them: the same organisation and application.
    QSettings stored(dir.filePath("config/KORVEL/Lemris3.conf"), QSettings::IniFormat);
    // The serial number differs from the one device() gives by default, so finding it in the
    // output proves that the stored settings were used.
    stored.setValue("driverSettings", compact(device("5.0", {{"serialNumber", "0082000000000777"}})));
    stored.setValue("quantity", 100);
    // The program is another process and sees just what is on disk, so the values must be written
    // out before it starts.
    stored.sync();
    CliProcess::Run run = cli.run({"info"});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains("Заводской номер: 0082000000000777"), qPrintable(run.out + run.err));

    // The window's goods quantity too, with its warning; --quantity overrides it.
    run = cli.run({"read", "--tables", "goods", "--out", dir.filePath("goods.csv"), "--result-json"});
    // Exit code 3 stands for a run that finished but left something out: here 100 of 320 records
    // were read. The file is still written.
    QCOMPARE(run.code, 3);
    QCOMPARE(tableOf(run.result, "goods").value("read").toInt(), 100);
    QVERIFY2(run.err.contains("прочитано записей — 100, в ККТ их 320"), qPrintable(run.err));
    // The quantity is an upper limit. With 400 asked for and 320 present, 320 are read, nothing is
    // cut off and the exit code is 0.
    run = cli.run({"read", "--tables", "goods", "--quantity", "400", "--out", dir.filePath("goods.csv"),
                   "--result-json"});
    QCOMPARE(run.code, 0);
    QCOMPARE(tableOf(run.result, "goods").value("read").toInt(), 320);
}

void TestCli::writeReadsBackEqual_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addRow("5.0") << "5.0";
    QTest::addRow("2.5") << "2.5";
}

// The runs build on each other: read, raise five prices, write, read, write that file back and
// read again. Nothing resets the device in between, so their order matters.
void TestCli::writeReadsBackEqual()
{
    QFETCH(QString, platform);
    const QString settings = compact(device(platform));
    QCOMPARE(cli.run({"read", "--out", dir.filePath("before.csv"), "--driver-settings", settings}).code, 0);
    const QString changed = changePrices(dir.filePath("before.csv"), 5);
    QVERIFY(!changed.isEmpty());
    const CliProcess::Run written =
        cli.run({"write", "--in", changed, "--driver-settings", settings, "--result-json"});
    QVERIFY2(written.code == 0, qPrintable(written.err));
    // Every row of the file counts as changed, as after the window's Open.
    QVERIFY(tableOf(written.result, "goods").value("written").toInt() > 5);
    QCOMPARE(cli.run({"read", "--out", dir.filePath("after.csv"), "--driver-settings", settings}).code, 0);
    // Without a real difference between the two files, the comparison that follows would pass even
    // if the write had done nothing.
    QVERIFY(fileBytes(changed) != fileBytes(dir.filePath("before.csv")));
    // The places a 5.0 device holds empty are gaps in the file, and stay
    // empty: the file comes back byte for byte.
    QCOMPARE(fileBytes(dir.filePath("after.csv")), fileBytes(changed));
    // Written back once more, the device is as it was.
    QCOMPARE(cli.run({"write", "--in", dir.filePath("after.csv"), "--driver-settings", settings}).code, 0);
    QCOMPARE(cli.run({"read", "--out", dir.filePath("again.csv"), "--driver-settings", settings}).code, 0);
    QCOMPARE(fileBytes(dir.filePath("again.csv")), fileBytes(changed));
}

void TestCli::syncWritesOnlyTheDifferences()
{
    // On 2.5 every goods record goes out in one raw write of its own, so a
    // device that fails the fourth such write proves at most three were made.
    const QString plain = compact(device("2.5"));
    QCOMPARE(cli.run({"read", "--out", dir.filePath("before.csv"), "--driver-settings", plain}).code, 0);
    const QString changed = changePrices(dir.filePath("before.csv"), 3);
    QVERIFY(!changed.isEmpty());
    // Settings under which the given raw write fails, counting from 1. With 1 a single write
    // breaks the run, so success proves there was none; with 4 three writes pass and a fourth
    // would fail.
    const auto failingWrite = [this](int n) {
        return compact(device("2.5", {{"failFunction", "libkdrv_write_device_setting_raw"}, {"failAt", n}}));
    };

    CliProcess::Run run = cli.run(
        {"sync", "--in", changed, "--dry-run", "--driver-settings", failingWrite(1), "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QJsonObject goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), 3);
    QCOMPARE(goods.value("added").toInt(), 0);
    // The 2.5 demo device has 260 goods, so three changed prices leave 257.
    QCOMPARE(goods.value("unchanged").toInt(), 257);
    // A dry run leaves the key out altogether instead of reporting 0.
    QVERIFY(!goods.contains("written"));
    QCOMPARE(fileBytes(dir.filePath("device.json")).isEmpty(), false);

    // The dry run must have left the three differences in place, as this run finds them again.
    // Three writes pass before the fault would strike, so exit code 0 with 3 written means one
    // write per changed record.
    run = cli.run({"sync", "--in", changed, "--driver-settings", failingWrite(4), "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), 3);
    QCOMPARE(goods.value("written").toInt(), 3);

    // Up to date now: a second sync reads and writes nothing.
    run = cli.run({"sync", "--in", changed, "--driver-settings", failingWrite(1), "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), 0);
    QCOMPARE(goods.value("unchanged").toInt(), 260);

    QCOMPARE(cli.run({"read", "--out", dir.filePath("after.csv"), "--driver-settings", plain}).code, 0);
    QCOMPARE(fileBytes(dir.filePath("after.csv")), fileBytes(changed));
}

void TestCli::syncOnPlatform50_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("dryRun");
    // The commit fault is set in all the rows, so 1 is expected just where records are really
    // written and a commit follows.
    QTest::addColumn<int>("code");
    // The device fails its first commit: a sync that writes nothing never commits.
    QTest::addRow("up to date") << 0 << false << 0;
    QTest::addRow("dry run") << 3 << true << 0;
    QTest::addRow("changes written") << 3 << false << 1;
}

void TestCli::syncOnPlatform50()
{
    QFETCH(int, changes);
    QFETCH(bool, dryRun);
    QFETCH(int, code);
    // This read uses settings without the fault, so the file under test comes from a device that
    // works normally.
    QCOMPARE(
        cli.run({"read", "--out", dir.filePath("before.csv"), "--driver-settings", compact(device("5.0"))})
            .code,
        0);
    const QString in =
        changes > 0 ? changePrices(dir.filePath("before.csv"), changes) : dir.filePath("before.csv");
    QStringList arguments{
        "sync",
        "--in",
        in,
        "--result-json",
        "--driver-settings",
        compact(device("5.0", {{"failFunction", "libkdrv_commit_settings"}, {"failAt", 1}}))};
    if (dryRun)
        arguments << "--dry-run";
    const CliProcess::Run run = cli.run(arguments);
    QVERIFY2(run.code == code, qPrintable(run.err));
    const QJsonObject goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), changes);
    // Three changed prices leave 317 of 320 records. The counts come from comparing file and
    // device before writing, so they are reported even in the row where the commit fails later.
    QCOMPARE(goods.value("unchanged").toInt(), 320 - changes);
    // The lists of the file are as the device holds them.
    for (const char *list : {"suppliers", "units", "agents"}) {
        QCOMPARE(tableOf(run.result, list).value("changed").toInt(), 0);
        // Needed next to the check for 0 above, which a table missing from the result would pass
        // too.
        QVERIFY(tableOf(run.result, list).value("unchanged").toInt() > 0);
    }
    if (code != 0) {
        // The records went out before the failing commit.
        QCOMPARE(goods.value("written").toInt(), changes);
        QVERIFY(!run.result.value("message").toString().isEmpty());
    }
}

void TestCli::syncAddsRecordsPastTheRead()
{
    const QString settings = compact(device("5.0"));
    QCOMPARE(cli.run({"read", "--out", dir.filePath("before.csv"), "--driver-settings", settings}).code, 0);
    // A record one past the device's last: a copy of the first under Id 321.
    QList<QStringList> rows = readCsvFile(dir.filePath("before.csv"));
    // Finds the end of the goods section: past title and column names, up to the first row with
    // fewer than two cells. The new record has to be inserted there, since after the blank line it
    // would no longer belong to the goods.
    int end = 2;
    while (end < rows.size() && rows.at(end).size() > 1)
        ++end;
    QStringList added = rows.at(2);
    added[0] = "321";
    rows.insert(end, added);
    const QString in = dir.filePath("added.csv");
    QString error;
    QVERIFY(writeCsvFile(in, rows, false, &error));

    CliProcess::Run run = cli.run({"sync", "--in", in, "--driver-settings", settings, "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QJsonObject goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("added").toInt(), 1);
    QCOMPARE(goods.value("changed").toInt(), 0);
    // One record went out, so adding a record did not cause the 320 others to be written again.
    QCOMPARE(goods.value("written").toInt(), 1);
    QVERIFY2(run.err.contains("Таблица товаров: добавлено 1, изменено 0, без изменений 320"),
             qPrintable(run.err));

    run = cli.run({"sync", "--in", in, "--driver-settings", settings, "--result-json"});
    goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("added").toInt(), 0);
    // The added record is now part of what the device holds, so 320 and 1 make 321 unchanged.
    QCOMPARE(goods.value("unchanged").toInt(), 321);
    QCOMPARE(cli.run({"read", "--out", dir.filePath("after.csv"), "--driver-settings", settings}).code, 0);
    // The Id in the first cell is the one thing that differs between the copy and its original, so
    // it is left out. Row 2 is still the original, as the copy was inserted after it.
    QCOMPARE(goodsRow(dir.filePath("after.csv"), "321").mid(1), rows.at(2).mid(1));
}

void TestCli::syncKeepsWhatTheFileDoesNotSay_data()
{
    QTest::addColumn<bool>("fewColumns");  // the goods section of Id, name and price only
    QTest::addColumn<bool>("plusDropped"); // the agents' phones as a spreadsheet saves them
    QTest::addColumn<bool>("take");        // --take-file-values
    QTest::addRow("goods of three columns") << true << false << false;
    QTest::addRow("phones a spreadsheet rewrote") << false << true << false;
    QTest::addRow("phones a spreadsheet rewrote, taken") << false << true << true;
}

// Over what the device holds, a file changes only what it says: the goods
// columns it lacks keep the device's values, and the phones a spreadsheet
// stripped of their «+» keep them (each named on stderr) unless asked.
void TestCli::syncKeepsWhatTheFileDoesNotSay()
{
    QFETCH(bool, fewColumns);
    QFETCH(bool, plusDropped);
    QFETCH(bool, take);
    const QString settings = compact(device("5.0"));
    QCOMPARE(cli.run({"read", "--out", dir.filePath("before.csv"), "--driver-settings", settings}).code, 0);
    QList<QStringList> rows = readCsvFile(dir.filePath("before.csv"));
    // Title of the section the loop is in. Rows of one cell are titles or blank lines, and the
    // rows after a title are handled by what it says.
    QString section;
    int plusCells = 0;
    static const QRegularExpression phone(QStringLiteral("^\\+\\d+$"));
    for (int i = 0; i < rows.size(); ++i) {
        QStringList &row = rows[i];
        if (row.size() == 1) {
            section = row.first();
            continue;
        }
        // Keeps cells 0, 1 and 3 and drops the rest, so a row A, B, C, D, E becomes A, B, D. The
        // row of column names is cut the same way, so names and values still line up.
        if (fewColumns && section.startsWith(QStringLiteral("Таблица товаров")) && row.size() > 3)
            row = row.mid(0, 2) << row.at(3);
        // The row before must have several cells, which skips the column names right after the
        // title and leaves just the records to be changed.
        if (plusDropped && section.startsWith(QStringLiteral("Таблица агентов")) && i > 0 &&
            rows.at(i - 1).size() > 1) {
            for (QString &cell : row) {
                // Takes cells made of a plus sign and digits alone; a text that merely contains a
                // number stays as it is.
                if (phone.match(cell).hasMatch()) {
                    cell.remove(0, 1);
                    ++plusCells;
                }
            }
        }
    }
    // Makes sure the file had phones to rewrite, as the row would otherwise prove nothing.
    QVERIFY(!plusDropped || plusCells >= 3);
    const QString in = dir.filePath("rewritten.csv");
    QVERIFY(writeCsvFile(in, rows, false));

    QStringList arguments{"sync", "--in", in, "--driver-settings", settings, "--result-json"};
    if (take)
        arguments << "--take-file-values";
    const CliProcess::Run run = cli.run(arguments);
    // Keeping the device's value against the file counts as an incomplete run, hence 3. Taking the
    // file's values, or a file that merely lacks columns, ends with 0.
    QVERIFY2(run.code == (plusDropped && !take ? 3 : 0), qPrintable(run.err));
    QCOMPARE(tableOf(run.result, "goods").value("changed").toInt(), 0);
    // The columns missing from the short goods section must not count as differences, so all 320
    // records are unchanged there too.
    QCOMPARE(tableOf(run.result, "goods").value("unchanged").toInt(), 320);
    const int agentsChanged = tableOf(run.result, "agents").value("changed").toInt();
    if (plusDropped) {
        QVERIFY2(run.err.contains(QStringLiteral("«Агенты», запись ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("в ККТ «+79031234567», в файле «79031234567»")),
                 qPrintable(run.err));
        // The number in the message has to equal the number of cells stripped above, so no
        // rewritten phone goes uncounted.
        QVERIFY2(run.err.contains(take ? QStringLiteral("взяты из файла (ячеек: %1)").arg(plusCells)
                                       : QStringLiteral("оставлены как в ККТ (ячеек: %1)").arg(plusCells)),
                 qPrintable(run.err));
        // The agents differ just when the file's values are taken, and the option is pointed out
        // just when it was not given.
        QCOMPARE(agentsChanged > 0, take);
        QCOMPARE(run.err.contains(QStringLiteral("--take-file-values")), !take);
    } else {
        QCOMPARE(agentsChanged, 0);
    }
}

void TestCli::writeStopEndsAfterTheCurrentRecord_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addRow("5.0") << "5.0";
    QTest::addRow("2.5") << "2.5";
}

void TestCli::writeStopEndsAfterTheCurrentRecord()
{
    QFETCH(QString, platform);
    const QString settings = compact(device(platform));
    const QString before = dir.filePath("before.csv");
    QCOMPARE(cli.run({"read", "--tables", "goods", "--out", before, "--driver-settings", settings}).code, 0);
    const QString changed = changePrices(before, 3);
    QVERIFY(!changed.isEmpty());

    // The window's Open and Write of the file, stopped as a Ctrl+C does
    // while the second record goes out.
    driverApplySettings(*kdrv, settings);
    DeviceInfo info;
    QCOMPARE(DeviceConnection::open(&info, nullptr).code, 0);
    QObject owner;
    AbstractTableModel *goods = createTableModels(info.platform50, &owner).first();
    QVERIFY(goods->isCommodityTable());
    QCOMPARE(TableTasks::openTask({goods}, changed).code, 0);
    int steps = 0;
    // The stop is raised during the second step, while the write is under way. That record still
    // goes out whole and the third is not begun.
    connect(goods, &AbstractTableModel::step, this, [&] {
        if (++steps == 2)
            goods->markWriteStopped();
    });
    TaskProgress progress;
    // A stop that was asked for is no error, so the code stays 0. The progress tells it from a
    // full write: one table started, none completed.
    QCOMPARE(TableTasks::writeTask({goods}, &progress).code, 0);
    QCOMPARE(steps, 2);
    QCOMPARE(progress.started, 1);
    QCOMPARE(progress.completed, 0);
    // The two records the device took are its own now; the rest stay
    // changed for a later write.
    QCOMPARE(goods->isRowChanged(0) || goods->isRowChanged(1), false);
    QVERIFY(goods->isRowChanged(2));
    // The device is closed here because the next read comes from another process working on the
    // same data file.
    driverClose(*kdrv);

    const QString after = dir.filePath("after.csv");
    QCOMPARE(cli.run({"read", "--tables", "goods", "--out", after, "--driver-settings", settings}).code, 0);
    QCOMPARE(goodsRow(after, "1"), goodsRow(changed, "1"));
    QCOMPARE(goodsRow(after, "2"), goodsRow(changed, "2"));
    QCOMPARE(goodsRow(after, "3"), goodsRow(before, "3"));
    // Shows that the third price really was raised in the file; otherwise the check before it
    // would hold even if that record had been written.
    QVERIFY(goodsRow(changed, "3") != goodsRow(before, "3"));
}

void TestCli::tablesLimitTheRead_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("tables");
    // Expected tables in the order of the result, which is the device's own and not that of the
    // request: asking for units,goods gives goods, then units.
    QTest::addColumn<QStringList>("read");
    // Only tables with a section in the table file are read and saved: all but the users.
    QTest::addRow("5.0 all") << "5.0"
                             << "" << QStringList{"goods", "default", "suppliers", "units", "agents"};
    QTest::addRow("5.0 all but goods")
        << "5.0"
        << "all-but-goods" << QStringList{"default", "suppliers", "units", "agents"};
    QTest::addRow("5.0 two") << "5.0"
                             << "units,goods" << QStringList{"goods", "units"};
    QTest::addRow("5.0 users") << "5.0"
                               << "users" << QStringList{};
    QTest::addRow("2.5 users") << "2.5"
                               << "users" << QStringList{};
    QTest::addRow("2.5 all but goods") << "2.5"
                                       << "all-but-goods" << QStringList{"settings", "suppliers", "units"};
    // A table known to the program but absent on this platform is passed over as long as another
    // one is left. A name it does not know at all is refused, as exitCodes() checks.
    QTest::addRow("2.5 lacks agents") << "2.5"
                                      << "agents,goods" << QStringList{"goods"};
}

void TestCli::tablesLimitTheRead()
{
    QFETCH(QString, platform);
    QFETCH(QString, tables);
    QFETCH(QStringList, read);
    const QString out = dir.filePath("part.csv");
    // The rows share this file name and init() leaves the file alone, so one from an earlier row
    // would break the check that nothing was saved.
    QFile::remove(out);
    QStringList arguments{
        "read", "--out", out, "--result-json", "--driver-settings", compact(device(platform))};
    // Without a name the option is left out, which tests the default choice of tables.
    if (!tables.isEmpty())
        arguments << "--tables" << tables;
    const CliProcess::Run run = cli.run(arguments);
    if (read.isEmpty()) {
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains("Ни одна из выбранных таблиц не сохраняется в файл"), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
        return;
    }
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QStringList got;
    for (const QJsonValue &table : run.result.value("tables").toArray())
        got << table.toObject().value("table").toString();
    QCOMPARE(got, read);
    // The file holds a section for each of them and nothing else: a title
    // opens the file and follows each empty line.
    const QList<QStringList> rows = readCsvFile(out);
    // An empty line may come back from the reader as no cells or as one empty cell; both count as
    // blank.
    const auto blank = [](const QStringList &row) { return row.isEmpty() || row == QStringList{QString()}; };
    int sections = 0;
    for (int i = 0; i < rows.size(); ++i)
        sections += !blank(rows.at(i)) && (i == 0 || blank(rows.at(i - 1))) ? 1 : 0;
    // For title, column names, record, blank line, title the loop counts 2. A section too many
    // fails here even if the JSON result does not mention it.
    QCOMPARE(sections, read.size());
}

void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    // In these rows 2 means that arguments, settings or a file were refused, 1 that the device
    // failed or is not supported, 3 that the work was done in part, and 0 that it was done.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QString ok = compact(device("5.0"));
    // A plain file that one row uses as if it were a folder, so that the output path below it
    // cannot be created.
    const QString regular = dir.filePath("regular-file");
    QFile file(regular);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    QTest::addRow("no command") << QStringList{} << 2 << "Не указана команда";
    QTest::addRow("unknown command") << QStringList{"backup"} << 2 << "Неизвестная команда «backup»";
    QTest::addRow("unknown option") << QStringList{"info", "--fast"} << 2 << "Неизвестный параметр --fast";
    QTest::addRow("read without out") << QStringList{"read", "--driver-settings", ok} << 2 << "--out";
    QTest::addRow("unknown table") << QStringList{"read", "--tables", "prices", "--out", "x.csv"} << 2
                                   << "Неизвестная таблица «prices»";
    QTest::addRow("clear without yes") << QStringList{"clear", "--driver-settings", ok} << 2 << "--yes";
    QTest::addRow("dry run of a write")
        << QStringList{"write", "--in", "x.csv", "--dry-run"} << 2 << "--dry-run";
    QTest::addRow("file's values taken by a write")
        << QStringList{"write", "--in", "x.csv", "--take-file-values"} << 2 << "--take-file-values";
    QTest::addRow("bad quantity") << QStringList{"info", "--quantity", "0"} << 2 << "Количество товара";
    QTest::addRow("settings not json")
        << QStringList{"info", "--driver-settings", "{port"} << 2 << "объектом JSON";
    QTest::addRow("settings refused")
        << QStringList{"info", "--driver-settings", compact(device("5.0", {{"delayMs", 99999}}))} << 2
        << "Драйвер не принял";
    QTest::addRow("settings file missing")
        << QStringList{"info", "--driver-settings", "@" + dir.filePath("none.json")} << 2 << "none.json";
    QTest::addRow("in file missing") << QStringList{"write", "--in", dir.filePath("none.csv"),
                                                    "--driver-settings", ok}
                                     << 2 << "none.csv";
    QTest::addRow("out under a file")
        << QStringList{"read", "--tables", "units", "--out", regular + "/x.csv", "--driver-settings", ok} << 2
        << "x.csv";
    // The input file does not exist either, so the expected message shows that the choice of
    // tables is checked before the file is opened.
    QTest::addRow("sync of tables no file holds")
        << QStringList{"sync", "--in", dir.filePath("none.csv"), "--tables", "users", "--driver-settings", ok}
        << 2 << "Ни одна из выбранных таблиц не записывается из файла";
    QTest::addRow("device not answering")
        << QStringList{"info", "--driver-settings", compact(device("5.0", {{"linkLostAfter", 1}}))} << 1
        << "Нет связи с ККТ";
    QTest::addRow("model refused") << QStringList{"info", "--driver-settings",
                                                  compact(device("5.0", {{"modelCode", 71}}))}
                                   << 1 << "не поддерживается";
    // The fault strikes at the hundredth record while the goods table has 320, so the read breaks
    // off inside that table and the message has to name it.
    QTest::addRow("read fails")
        << QStringList{"read", "--out", dir.filePath("failed.csv"), "--driver-settings",
                       compact(
                           device("5.0", {{"failFunction", "libkdrv_read_next_record"}, {"failAt", 100}}))}
        << 1 << "Таблица товаров: ";
    QTest::addRow("quantity cuts the read") << QStringList{"read",
                                                           "--tables",
                                                           "goods",
                                                           "--quantity",
                                                           "10",
                                                           "--out",
                                                           dir.filePath("ten.csv"),
                                                           "--driver-settings",
                                                           ok}
                                            << 3 << "--quantity";
    // A line the table cannot take refuses the file, naming the line, unless
    // the rest is asked for.
    QTest::addRow("bad line refuses the file")
        << QStringList{"write", "--in", QStringLiteral(TEST_DATA_DIR "/goods50-badprice.csv"),
                       "--driver-settings", ok}
        << 2 << "Таблица товаров: строка 6 файла, столбец «Цена»: значение «12р50к»";
    QTest::addRow("sync with nothing usable")
        << QStringList{"sync",
                       "--in",
                       QStringLiteral(TEST_DATA_DIR "/goods50-allbad.csv"),
                       "--skip-bad-rows",
                       "--driver-settings",
                       ok}
        << 2 << "нет строк выбранных таблиц";
    QTest::addRow("file of the other platform")
        << QStringList{"write", "--in", QStringLiteral(TEST_DATA_DIR "/goods50-25section.csv"),
                       "--driver-settings", ok}
        << 2 << "платформы 2.5, а подключена ККТ платформы 5.0";
    QTest::addRow("bad line skipped") << QStringList{"write",
                                                     "--in",
                                                     QStringLiteral(TEST_DATA_DIR "/goods50-badprice.csv"),
                                                     "--skip-bad-rows",
                                                     "--driver-settings",
                                                     ok}
                                      << 3 << "пропущены строки, которые таблица не может принять (1)";
    QTest::addRow("clear on 2.5") << QStringList{"clear", "--yes", "--driver-settings",
                                                 compact(device("2.5"))}
                                  << 2 << "платформы 5.0";
    QTest::addRow("clear") << QStringList{"clear", "--yes", "--driver-settings", ok} << 0 << "очищены";
}

void TestCli::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, says);
    const CliProcess::Run run = cli.run(arguments);
    QVERIFY2(run.code == code, qPrintable(QString::number(run.code) + ": " + run.err));
    // The text is looked for on stderr in the successful row too.
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
}

void TestCli::interruptedReadKeepsWhatItRead_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C") << SIGINT;
    // A scheduler's stop and a closed terminal stop as Ctrl+C does.
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestCli::interruptedReadKeepsWhatItRead()
{
    QFETCH(int, signalNumber);
    // A slow device: the goods read takes minutes unless stopped.
    const QString out = dir.filePath("stopped.csv");
    // The rows share this name, and a file left by an earlier signal must not pass for the result
    // of this one.
    QFile::remove(out);
    QProcess process;
    cli.start(process, {"read", "--out", out, "--result-json", "--driver-settings",
                        compact(device("5.0", {{"delayMs", 5}}))});
    // The device has answered once the command names it.
    QString err = CliProcess::readUntil(process, "подключено");
    // The signal has to come after the connection, or there would be no read to interrupt.
    QVERIFY2(err.contains("подключено"), qPrintable(err));
    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(60000));
    // readUntil() has already taken the first part of the output, so the rest is appended and not
    // put in its place.
    err += QString::fromUtf8(process.readAllStandardError());
    // A normal exit shows that the program handled the signal itself and was not ended by its
    // default action.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The shell's convention: SIGHUP, 1, gives 129, SIGINT, 2, gives 130 and SIGTERM, 15, gives
    // 143.
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    QVERIFY2(err.contains("Чтение прервано"), qPrintable(err));
    // The result says the saved file is incomplete.
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    const QJsonObject result = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    QCOMPARE(result.value("exitCode").toInt(), 128 + signalNumber);
    QVERIFY2(result.value("message").toString().contains("сохранён неполным"), qPrintable(lines.last()));
    // The file holds the goods read before the stop, and only whole records.
    const QList<QStringList> rows = readCsvFile(out);
    // Title and column names must be there even if few goods were read. Fewer than 322 rows in
    // total means that not all 320 goods were, so the read really was cut short.
    QVERIFY(rows.size() >= 2);
    QVERIFY(rows.size() < 2 + 320);
}

void TestCli::serialNumberIsNoPath_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::newRow("plain") << "0072000000000042"
                           << "backup_0072000000000042.csv";
    // The two dots and the slash each become an underscore. Together with the one in the pattern
    // that makes four in the expected name.
    QTest::newRow("a way up") << "../escaped"
                              << "backup____escaped.csv";
    QTest::newRow("a folder") << "a/b"
                              << "backup_a_b.csv";
    QTest::newRow("a line break") << "12\n34"
                                  << "backup_12_34.csv";
    // Letters outside ASCII, digits and the hyphen stay, and just the number sign is replaced.
    QTest::newRow("letters kept") << "Ф72-№5"
                                  << "backup_Ф72-_5.csv";
    QTest::newRow("only dots") << ".."
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

// Runs the command object in this process, since the altered serial number comes from a driver
// object that a child process could not be given.
void TestCli::serialNumberIsNoPath()
{
    QFETCH(QString, serial);
    QFETCH(QString, name);
    // The command in this process, over the emulator answering the serial number.
    HostileSerialDriver driver{QStringLiteral(EMULATOR_DIR)};
    driver.serial = serial;
    setDriverInstanceOverride(&driver);
    QTemporaryDir top;
    // The target lies two folders deep, so a serial number that leads one level up would still put
    // its file under the top folder, where the search below finds it.
    QVERIFY(QDir(top.path()).mkpath("out/inner"));
    const QString pattern = top.filePath("out/inner/backup_{serial}.csv");
    CliOptions options;
    QString error;
    QVERIFY(CliOptions::parse({"read", "--tables", "units", "--quantity", "10", "--out", pattern,
                               "--driver-settings", compact(device("5.0"))},
                              &options, &error));
    // Differs from the codes expected below, so a run that sets no code cannot pass.
    int code = -1;
    QString output;
    {
        CapturedOutput captured(top.filePath("output.txt"));
        CliCommand command(options);
        code = command.run();
        output = captured.text();
    }
    // The override points to a local object, so the shared driver is put back before the checks
    // below, which may return early.
    setDriverInstanceOverride(kdrv.get());
    // The captured output lies in the searched folder as well and must not be counted as a file of
    // the command.
    QFile::remove(top.filePath("output.txt"));
    // Nothing lands outside the folder the pattern names.
    QDirIterator all(top.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (all.hasNext())
        files << QDir(top.path()).relativeFilePath(all.next());
    if (name.isEmpty()) {
        QVERIFY2(code == 1, qPrintable(output));
        QVERIFY2(output.contains("не годится для имени файла"), qPrintable(output));
        // A refused serial number must leave no file at all, not even one under another name.
        QCOMPARE(files, QStringList());
    } else {
        QVERIFY2(code == 0, qPrintable(output));
        QCOMPARE(files, QStringList{"out/inner/" + name});
    }
    // The serial number is shown, its control characters escaped.
    QVERIFY2(!output.contains("12\n34"), qPrintable(output));
    if (serial.contains('\n'))
        QVERIFY2(output.contains("12\\n34"), qPrintable(output));
}

void TestCli::settingsThatAreNotWhatTheySeem_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("says");
    const QString empty = dir.filePath("empty.json");
    const QString blank = dir.filePath("blank.json");
    const QString huge = dir.filePath("huge.json");
    const QString fifo = dir.filePath("settings.fifo");
    // Opening for writing creates the file with no bytes in it; the temporary object closes it at
    // once.
    QFile(empty).open(QIODevice::WriteOnly);
    QFile blankFile(blank);
    QVERIFY(blankFile.open(QIODevice::WriteOnly));
    blankFile.write(" \n\t\n");
    blankFile.close();
    // Over 1 MiB, most of it a hole: no disk spent.
    QFile hugeFile(huge);
    QVERIFY(hugeFile.open(QIODevice::WriteOnly));
    // One byte above the limit of 1048576, so the row tests the boundary itself.
    QVERIFY(hugeFile.resize(1024 * 1024 + 1));
    hugeFile.close();
    // mkfifo fails when the path already exists.
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QTest::addRow("empty text") << ""
                                << "Настройки подключения пусты";
    QTest::addRow("blank text") << "  \t "
                                << "Настройки подключения пусты";
    QTest::addRow("empty file") << "@" + empty << "пуст";
    QTest::addRow("blank file") << "@" + blank << "пуст";
    QTest::addRow("file over 1 MiB") << "@" + huge << "файл больше 1048576 байт";
    // Reading this device has no end, and opening the pipe below for reading normally blocks until
    // someone writes. Both have to be recognised by their kind before any read.
    QTest::addRow("endless device") << "@/dev/zero"
                                    << "это устройство, а не обычный файл";
    QTest::addRow("a pipe no one writes") << "@" + fifo << "это канал (FIFO)";
    QTest::addRow("a folder") << "@" + dir.path() << "это папка";
    QTest::addRow("a key twice") << R"({"platform":"5.0","platform":"2.5"})"
                                 << "ключ «platform» повторяется";
    QTest::addRow("an array") << "[{}]"
                              << "объектом JSON";
}

void TestCli::settingsThatAreNotWhatTheySeem()
{
    QFETCH(QString, settings);
    QFETCH(QString, says);
    // Refused at once, and no device touched (the emulator would make its file).
    QElapsedTimer clock;
    clock.start();
    const CliProcess::Run run = cli.run({"info", "--driver-settings", settings});
    QVERIFY2(run.code == 2, qPrintable(QString::number(run.code) + ": " + run.err));
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    // A generous bound that tells a refusal from an attempt to read a source that does not end.
    QVERIFY(clock.elapsed() < 20000);
    // Neither the emulator's default place nor the one device() names may hold a state file, so
    // the settings were refused before a device was opened.
    QVERIFY(!QFile::exists(dir.filePath("data/lemris-emulator/device.json")));
    QVERIFY(!QFile::exists(dir.filePath("device.json")));
}

void TestCli::malformedSettingsAreQuotedInPart()
{
    // A broken text with a password, and 5 MB of rest: the message names the
    // start of it, without the password, and stays short.
    const QString settings = R"({"platform":"5.0","password":"hunter2-secret","x":")" + QString(5000000, 'y');
    const CliProcess::Run run = cli.run({"info", "--result-json", "--driver-settings", "@" + [&] {
                                             const QString path = dir.filePath("broken.json");
                                             QFile file(path);
                                             file.open(QIODevice::WriteOnly);
                                             // A million ASCII characters stay under the limit of
                                             // 1048576 bytes, so the text reaches the JSON parser
                                             // and is not refused for its size. The cut falls
                                             // inside a string, which leaves the JSON broken.
                                             file.write(settings.left(1000000).toUtf8());
                                             return path;
                                         }()});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(R"({"platform":"5.0")"), qPrintable(run.err));
    // The message also goes into the JSON result on stdout, so both streams have to stay short and
    // free of the hidden value.
    for (const QString &text : {run.err, run.out}) {
        QVERIFY2(!text.contains("hunter2"), qPrintable(text));
        QVERIFY2(text.size() < 1000, qPrintable(text.left(2000)));
    }
    QVERIFY(run.result.value("message").toString().contains("объектом JSON"));
    // The same for a text on the command line, a key of another spelling.
    const CliProcess::Run inline_ = cli.run({"info", "--driver-settings", R"({"AccessPwd": "12345678", )"});
    QCOMPARE(inline_.code, 2);
    // The key may be shown, its value may not.
    QVERIFY2(!inline_.err.contains("12345678") && inline_.err.contains("AccessPwd"), qPrintable(inline_.err));
}

void TestCli::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("says");
    const QString fifo = dir.filePath("in.fifo");
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::addRow("endless device") << "/dev/zero"
                                    << "это устройство, а не обычный файл";
    QTest::addRow("a pipe no one writes") << fifo << "это канал (FIFO)";
    QTest::addRow("a folder") << dir.path() << "это папка";
}

void TestCli::onlyRegularFilesAreRead()
{
    QFETCH(QString, in);
    QFETCH(QString, says);
    QElapsedTimer clock;
    clock.start();
    for (const char *command : {"write", "sync"}) {
        const CliProcess::Run run =
            cli.run({command, "--in", in, "--driver-settings", compact(device("5.0"))});
        QVERIFY2(run.code == 2, qPrintable(QString::number(run.code) + ": " + run.err));
        // The message must give the path as well as the reason.
        QVERIFY2(run.err.contains(says) && run.err.contains(QDir::toNativeSeparators(in)),
                 qPrintable(run.err));
    }
    QVERIFY(clock.elapsed() < 60000);
}

void TestCli::ctrlCStopsALongFileRead()
{
    // A regular file of a gigabyte of zeros (a hole: no disk spent) takes
    // long to read; Ctrl+C ends the command within a second all the same.
    const QString in = dir.filePath("zeros.csv");
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The cast makes this a 64-bit shift, matching the type of the size: 1073741824 bytes.
    QVERIFY(file.resize(qint64(1) << 30));
    file.close();
    QProcess process;
    cli.start(process, {"write", "--in", in, "--driver-settings", compact(device("5.0"))});
    QString err = CliProcess::readUntil(process, "подключено");
    QVERIFY2(err.contains("подключено"), qPrintable(err));
    QTest::qWait(300); // well into the file
    // If the command had already ended, the time measured below would say nothing about the
    // signal.
    QVERIFY(process.state() == QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(30000));
    // Taken as soon as the process has ended, so that reading its output is not counted. The 30
    // seconds above just limit the wait; the requirement is the one second below.
    const qint64 took = clock.elapsed();
    err += QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QVERIFY2(err.contains("в ККТ ничего не записано"), qPrintable(err));
    // init() does not clear this file, so it is removed here.
    QFile::remove(in);
}

// Ctrl+C in the middle of a sync: the program says how many records of how
// many went out, and exactly the others are still to write.
void TestCli::interruptedSyncSaysWhatWasWritten()
{
    const QString plain = compact(device("5.0"));
    QCOMPARE(cli.run({"read", "--tables", "goods", "--out", dir.filePath("before.csv"), "--driver-settings",
                      plain})
                 .code,
             0);
    // With 200 records to write and a delay of 3 ms in the device, the write lasts long enough for
    // the signal to land in the middle of it.
    const QString changed = changePrices(dir.filePath("before.csv"), 200);
    QVERIFY(!changed.isEmpty());
    QProcess process;
    cli.start(process, {"sync", "--tables", "goods", "--in", changed, "--driver-settings",
                        compact(device("5.0", {{"delayMs", 3}}))});
    // The differences are counted once the read is over; the write follows.
    const QString out = CliProcess::readUntil(process, "изменено 200", true);
    QVERIFY2(out.contains("изменено 200"), qPrintable(out));
    // Lets some records go out after the differences were counted. The check on the number written
    // fails if none or all of them had.
    QThread::msleep(300);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 130);
    const QRegularExpression counts(QStringLiteral("записано (\\d+) из 200"));
    const QRegularExpressionMatch said = counts.match(err);
    QVERIFY2(said.hasMatch(), qPrintable(err));
    const int written = said.captured(1).toInt();
    QVERIFY2(written > 0 && written < 200, qPrintable(err));

    const CliProcess::Run left = cli.run({"sync", "--tables", "goods", "--in", changed, "--dry-run",
                                          "--driver-settings", plain, "--result-json"});
    QCOMPARE(left.code, 0);
    // The dry run compares file and device afresh: if 40 records were reported as written, 160
    // must still differ. A record written but not counted, or counted but not written, breaks the
    // sum.
    QCOMPARE(tableOf(left.result, "goods").value("changed").toInt(), 200 - written);
}

// A file of the settings alone writes the settings and leaves the goods
// as the device holds them; the access password never reaches the file.
void TestCli::writeTakesOnlyTheFileSections()
{
    const QString settings = compact(device("2.5"));
    const QString path = dir.filePath("settings.csv");
    QCOMPARE(cli.run({"read", "--tables", "settings", "--out", path, "--driver-settings", settings}).code, 0);
    QList<QStringList> rows = readCsvFile(path);
    QCOMPARE(rows.value(0), QStringList{"Таблица настроек. 1.1"});
    int shopNumber = -1;
    // Starts after the title and the column names.
    for (int i = 2; i < rows.size(); ++i) {
        QVERIFY(rows.at(i).value(0) != "23" && rows.at(i).value(0) != "86");
        if (rows.at(i).value(0) == "1")
            shopNumber = i;
    }
    QVERIFY(shopNumber > 0);
    // The third cell holds the value. This one cell is changed, so the comparison at the end can
    // say exactly what may differ.
    rows[shopNumber][2] = "9";
    QVERIFY(writeCsvFile(path, rows, false));
    QCOMPARE(cli.run({"read", "--out", dir.filePath("before.csv"), "--driver-settings", settings}).code, 0);

    const CliProcess::Run written =
        cli.run({"write", "--in", path, "--driver-settings", settings, "--result-json"});
    QVERIFY2(written.code == 0, qPrintable(written.err));
    QStringList tables;
    for (const QJsonValue &table : written.result.value("tables").toArray())
        tables << table.toObject().value("table").toString();
    // Sections the file lacks must not appear in the result, not even with counts of 0.
    QCOMPARE(tables, QStringList{"settings"});

    QCOMPARE(cli.run({"read", "--out", dir.filePath("after.csv"), "--driver-settings", settings}).code, 0);
    QList<QStringList> expected = readCsvFile(dir.filePath("before.csv"));
    for (QStringList &row : expected) {
        // Id 1 occurs in other sections too, so the name and the number of cells are checked as
        // well to hit just the setting.
        if (row.size() == 3 && row.at(0) == "1" && row.at(1) == "Номер ККТ в магазине")
            row[2] = "9";
    }
    // Comparing the whole file shows that the setting was written and that the goods and lists
    // stayed as they were.
    QCOMPARE(readCsvFile(dir.filePath("after.csv")), expected);
}

void TestCli::rowsPastCapacity_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    for (const char *command : {"write", "sync"}) {
        QTest::addRow("%s", command) << command << false << 2 << "--skip-bad-rows";
        // Skipping the row still leaves something unwritten, hence 3 and not 0.
        QTest::addRow("%s --skip-bad-rows", command) << command << true << 3 << "не записаны";
    }
}

// The device takes 320 goods: a file with a 321st is refused before anything
// is written, the row named, or written without that row with --skip-bad-rows.
void TestCli::rowsPastCapacity()
{
    QFETCH(QString, command);
    QFETCH(bool, skip);
    QFETCH(int, code);
    QFETCH(QString, says);
    // The capacity equals the number of records the demo device already holds, so Id 321 is the
    // first that does not fit.
    const QString settings = compact(device("5.0", {{"goodsCapacity", 320}}));
    const QString read = dir.filePath("capacity.csv");
    QCOMPARE(cli.run({"read", "--tables", "goods", "--out", read, "--driver-settings", settings}).code, 0);
    // The raised prices show afterwards whether anything from the file was written.
    const QString changed = changePrices(read, 2);
    QVERIFY(!changed.isEmpty());
    QList<QStringList> rows = readCsvFile(changed);
    int end = 2;
    while (end < rows.size() && rows.at(end).size() > 1)
        ++end;
    // Id of the first record as the file gives it, used to find the same row again after the run.
    const QString first = rows.at(2).at(0);
    QStringList extra = rows.at(2);
    extra[0] = QStringLiteral("321");
    rows.insert(end, extra);
    const QString path = dir.filePath("past.csv");
    QVERIFY(writeCsvFile(path, rows, false));

    QStringList arguments{command, "--in", path, "--tables", "goods", "--driver-settings", settings};
    if (skip)
        arguments << "--skip-bad-rows";
    const CliProcess::Run run = cli.run(arguments);
    QVERIFY2(run.code == code, qPrintable(QString::number(run.code) + ": " + run.err));
    QVERIFY2(run.err.contains(says) && run.err.contains("не более 320 записей") && run.err.contains("№ 321"),
             qPrintable(run.err));
    const QString after = dir.filePath("after.csv");
    QCOMPARE(cli.run({"read", "--tables", "goods", "--out", after, "--driver-settings", settings}).code, 0);
    // With the option the raised price has arrived; without it the old one must still be there,
    // which proves that the refusal came before the first write.
    QCOMPARE(goodsRow(after, first), goodsRow(skip ? changed : read, first));
    QVERIFY(goodsRow(after, "321").isEmpty());
}

// Gives the tests a QCoreApplication, which needs no display. The moc file is included because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
