/*
 * Runs the command-line program as a real process on fleets of emulated devices and checks its
 * exit codes, its printed results and the files it leaves. The settings built by device go through
 * writeFleet into a fleet file, the tests start the program on that file, and the outcome is
 * compared with single-device runs or known counts. The stop tests use startSlowFleet to catch a
 * fleet in the middle of its reads and then look its children up in /proc, so they need a
 * Linux-style procfs. Data files, fleet file and backups share one temporary directory, which init
 * replaces, so no test relies on another having run.
 */
#include "cliprocess.h"
#include "filebytes.h"
#include "goodsprices.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// lemris-cli --fleet against three emulated devices, each with a data file
// and serial number of its own, every child a real lemris-cli process.
class TestCliFleet : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so both rows of
    // a data-driven test start without data files or backups.
    void init();
    void readFleetWithAFailingDevice_data();
    void readFleetWithAFailingDevice();
    void syncFleetWritesTheChangesOnce();
    void signalStopsTheFleetAndItsChildren_data();
    void signalStopsTheFleetAndItsChildren();
    void noChildOutlivesTheFleet();
    void oneDeviceTwiceRunsNothing();

private:
    // The program with the test's own settings store.
    CliProcess cli() const { return CliProcess(dir->filePath("config")); }
    QJsonObject device(int n, const QString &platform, const QJsonObject &extra = {}) const;
    // Pads n to two digits, which keeps the serial 16 digits long for n up to 99: serial(1) is
    // 0072000000000001.
    static QString serial(int n)
    {
        return QStringLiteral("00720000000000%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    // Returns the path of the written file, or an empty string on failure; QVERIFY cannot be used
    // here because it returns without a value, so callers check the result.
    QString writeFleet(const QList<QJsonObject> &devices);
    // Starts the fleet on slow devices and waits until `children` of its
    // processes run; their ids in `pids`.
    bool startSlowFleet(QProcess &process, int children, QList<pid_t> *pids, int delayMs = 5);
    // Finds direct children only; a grandchild, or a child whose parent has already died, is not
    // listed.
    static QList<pid_t> childrenOf(pid_t parent);
    static bool alive(pid_t pid);

    // Replacing or destroying the QTemporaryDir deletes the directory with all its files, so paths
    // from an earlier test must not be kept.
    QScopedPointer<QTemporaryDir> dir;
};

void TestCliFleet::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QVERIFY(QFileInfo(QStringLiteral(CLI_PROGRAM)).isExecutable());
}

QJsonObject TestCliFleet::device(int n, const QString &platform, const QJsonObject &extra) const
{
    // The data file's name depends on n alone, so calls with the same n, in a fleet or in a single
    // run, reach the same stored device.
    QJsonObject settings{{"modelCode", 72},
                         {"platform", platform},
                         {"serialNumber", serial(n)},
                         {"dataFile", dir->filePath(QStringLiteral("device%1.json").arg(n))},
                         {"delayMs", 0}};
    // Insert replaces an existing key, so extra can override a default such as delayMs as well as
    // add a new setting like linkLostAfter.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    return settings;
}

QString TestCliFleet::writeFleet(const QList<QJsonObject> &devices)
{
    QByteArray text = "# the shops of the north\n";
    for (const QJsonObject &settings : devices)
        text += QJsonDocument(settings).toJson(QJsonDocument::Compact) + "\n\n";
    const QString path = dir->filePath(QStringLiteral("fleet.txt"));
    // The local QFile is flushed and closed on return, so the text is on disk before a caller
    // starts the program.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

void TestCliFleet::readFleetWithAFailingDevice_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("summary table") << false;
    QTest::newRow("json") << true;
}

void TestCliFleet::readFleetWithAFailingDevice()
{
    QFETCH(bool, json);
    // The second device loses its link in the middle of the goods.
    const QList<QJsonObject> devices{device(1, "5.0"), device(2, "5.0", {{"linkLostAfter", 40}}),
                                     device(3, "2.5")};
    const QString fleet = writeFleet(devices);
    QVERIFY(!fleet.isEmpty());
    // The {serial} mark gives each device a backup name of its own. With three devices and -j 2
    // the results must still come out in file order, which the loops over i below rely on.
    QStringList arguments{"read", "--out", dir->filePath("backup-{serial}.csv"), "--fleet", fleet, "-j", "2"};
    if (json)
        arguments << "--json";
    const CliProcess::Run run = cli().run(arguments);
    // One failed device is enough for exit code 1, even though the other two succeed.
    QVERIFY2(run.code == 1, qPrintable(run.out + run.err));

    // Each device that answered is backed up under its own serial number,
    // byte for byte as a read of that device alone saves it.
    for (int n : {1, 3}) {
        const QString single = dir->filePath(QStringLiteral("single%1.csv").arg(n));
        const CliProcess::Run alone =
            cli().run({"read", "--out", single, "--driver-settings",
                       QString::fromUtf8(QJsonDocument(devices.at(n - 1)).toJson(QJsonDocument::Compact))});
        QVERIFY2(alone.code == 0, qPrintable(alone.err));
        const QByteArray backup = fileBytes(dir->filePath(QStringLiteral("backup-%1.csv").arg(serial(n))));
        QVERIFY(!backup.isEmpty());
        QCOMPARE(backup, fileBytes(single));
    }
    // A lost link must leave no backup at all, unlike a stop by signal, where the partial file is
    // kept.
    QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("backup-%1.csv").arg(serial(2)))));
    // What the failing child said reaches stderr under its device.
    QVERIFY2(QRegularExpression(QStringLiteral("(^|\\n)(%1|строка 4): .*Нет связи с ККТ").arg(serial(2)))
                 .match(run.err)
                 .hasMatch(),
             qPrintable(run.err));

    if (json) {
        const QJsonArray outcomes = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(outcomes.size(), 3);
        const int lines[] = {2, 4, 6};
        const int codes[] = {0, 1, 0};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject outcome = outcomes.at(i).toObject();
            QCOMPARE(outcome.value("line").toInt(), lines[i]);
            QCOMPARE(outcome.value("exitCode").toInt(), codes[i]);
            QCOMPARE(outcome.value("serial").toString(), serial(i + 1));
            if (codes[i] == 0) {
                QVERIFY(!outcome.value("tables").toArray().isEmpty());
                QCOMPARE(outcome.value("message").toString(), QString());
            } else {
                QVERIFY2(outcome.value("message").toString().contains(QStringLiteral("Нет связи с ККТ")),
                         qPrintable(outcome.value("message").toString()));
            }
        }
        const QJsonObject goods = outcomes.at(0).toObject().value("tables").toArray().at(0).toObject();
        QCOMPARE(goods.value("table").toString(), QStringLiteral("goods"));
        QCOMPARE(goods.value("read").toInt(), 320);
        // The remaining checks are for the text table, which a --json run does not print.
        return;
    }
    const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header, three device rows and one total; empty lines were dropped by the split.
    QCOMPARE(rows.size(), 5);
    QVERIFY(rows.at(0).startsWith(QStringLiteral("Строка")));
    for (const char *title : {"ККТ", "Результат", "Записи", "Время", "Сообщение"})
        QVERIFY2(rows.at(0).contains(title), qPrintable(rows.at(0)));
    const QString results[] = {"успешно", "ошибка", "успешно"};
    for (int i = 0; i < 3; ++i) {
        const QString row = rows.at(i + 1);
        QVERIFY2(row.contains(serial(i + 1)) && row.contains(results[i]), qPrintable(row));
    }
    QVERIFY(rows.at(1).contains(QStringLiteral("прочитано ")));
    QVERIFY(rows.at(2).contains(QStringLiteral("Нет связи с ККТ")));
    QVERIFY2(rows.at(4).startsWith(QStringLiteral("Итого")) &&
                 rows.at(4).contains(QStringLiteral("ККТ: 3")) &&
                 rows.at(4).contains(QStringLiteral("ошибка 1, успешно 2")),
             qPrintable(rows.at(4)));
}

void TestCliFleet::syncFleetWritesTheChangesOnce()
{
    // A price list pushed to three devices: each takes the changed records,
    // and a second run finds them all up to date.
    const QList<QJsonObject> devices{device(1, "5.0"), device(2, "5.0"), device(3, "5.0")};
    const QString fleet = writeFleet(devices);
    QVERIFY(!fleet.isEmpty());
    const QString prices = dir->filePath("prices.csv");
    // The price list comes from device 1, and the counts below hold for the other two only because
    // their emulated goods start out the same.
    CliProcess::Run run =
        cli().run({"read", "--out", prices, "--driver-settings",
                   QString::fromUtf8(QJsonDocument(devices.at(0)).toJson(QJsonDocument::Compact))});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QString raised = dir->filePath("raised.csv");
    QVERIFY(raiseGoodsPrices(prices, raised, 3));

    const QStringList sync{"sync", "--in", raised, "--fleet", fleet, "-j", "2", "--json"};
    // The data files outlive each process, so the second pass meets the prices written by the
    // first.
    for (int pass : {1, 2}) {
        run = cli().run(sync);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        const QJsonArray outcomes = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(outcomes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject outcome = outcomes.at(i).toObject();
            QCOMPARE(outcome.value("serial").toString(), serial(i + 1));
            // Found by name, not position. If the goods table is missing, the object stays empty,
            // its counts read as 0, and the check fails in both passes, since neither expects 0
            // unchanged records.
            QJsonObject goods;
            for (const QJsonValue &table : outcome.value("tables").toArray()) {
                if (table.toObject().value("table").toString() == QLatin1String("goods"))
                    goods = table.toObject();
            }
            // Three prices were raised among 320 goods: the first pass must report 3 changed and
            // 317 unchanged, the second 0 and 320.
            const int changes = pass == 1 ? 3 : 0;
            QVERIFY2(goods.value("changed").toInt() == changes &&
                         goods.value("unchanged").toInt() == 320 - changes,
                     qPrintable(QJsonDocument(outcome).toJson()));
            QCOMPARE(goods.value("written").toInt(), changes);
        }
    }
    // Every device now holds the file's prices, each in its own data file.
    for (int n = 1; n <= 3; ++n) {
        const QString back = dir->filePath(QStringLiteral("back%1.csv").arg(n));
        run = cli().run({"read", "--out", back, "--driver-settings",
                         QString::fromUtf8(QJsonDocument(devices.at(n - 1)).toJson(QJsonDocument::Compact))});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // Comparing whole files also catches a sync that altered anything besides the three
        // prices.
        QCOMPARE(fileBytes(back), fileBytes(raised));
    }
}

QList<pid_t> TestCliFleet::childrenOf(pid_t parent)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // Entries of /proc that are not numbers are not processes.
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and this open; it is then simply skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, never ") ".
        const QByteArray text = stat.readAll();
        // Cutting after the last bracket keeps spaces in the name from shifting the fields. From
        // "4242 (lemris-cli) S 4200 ..." remains "S 4200 ...", so field 0 is the state and field 1
        // the parent.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == parent)
            found << pid;
    }
    return found;
}

// A process without a stat file counts as gone, and so does a zombie, which keeps its /proc entry
// until it is reaped.
bool TestCliFleet::alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // A zombie is dead; only its parent (init, after the fleet) has not reaped it.
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

bool TestCliFleet::startSlowFleet(QProcess &process, int children, QList<pid_t> *pids, int delayMs)
{
    QList<QJsonObject> devices;
    for (int n = 1; n <= children; ++n)
        devices << device(n, "5.0", {{"delayMs", delayMs}});
    const QString fleet = writeFleet(devices);
    // -j equals the number of devices so that all of them run at once; with a lower value the wait
    // below could not see the full count of children.
    cli().start(process, {"read", "--out", dir->filePath("backup-{serial}.csv"), "--fleet", fleet, "-j",
                          QString::number(children)});
    if (!process.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    // Started, and into the goods read: each device has made its data file.
    while (clock.elapsed() < 60000) {
        *pids = childrenOf(pid_t(process.processId()));
        // Both conditions are needed: the right number of processes shows that they were started,
        // the data files that each got as far as its device.
        bool reading = pids->size() == children;
        for (int n = 1; n <= children; ++n)
            reading = reading && QFile::exists(dir->filePath(QStringLiteral("device%1.json").arg(n)));
        if (reading) {
            // Half a second more lets the reads gather some records, so that a stop finds
            // something to save.
            QTest::qWait(500);
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

void TestCliFleet::signalStopsTheFleetAndItsChildren_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestCliFleet::signalStopsTheFleetAndItsChildren()
{
    QFETCH(int, signalNumber);
    // A scheduler's stop: the devices stop as on Ctrl+C, the fleet waits for
    // them, says what each did and ends with the signal's code.
    QProcess process;
    QList<pid_t> children;
    QVERIFY(startSlowFleet(process, 2, &children));
    ::kill(pid_t(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(60000));
    // A normal exit shows that the program handled the signal and ended by itself; the code is
    // then 143 for SIGTERM (15) and 129 for SIGHUP (1).
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    // Checked at once, without polling: the children must already be gone when the fleet ends.
    for (const pid_t child : qAsConst(children))
        QVERIFY(!alive(child));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList rows = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Header, two device rows and the total.
    QCOMPARE(rows.size(), 4);
    for (int row : {1, 2}) {
        QVERIFY2(rows.at(row).contains(QStringLiteral("прервано")) &&
                     rows.at(row).contains(QStringLiteral("сохранён неполным")) &&
                     rows.at(row).contains(QStringLiteral("прочитано")),
                 qPrintable(out));
    }
    // What each read before the stop is saved.
    for (int n : {1, 2})
        QVERIFY(QFile::exists(dir->filePath(QStringLiteral("backup-%1.csv").arg(serial(n)))));
}

void TestCliFleet::noChildOutlivesTheFleet()
{
    // The fleet killed outright (no summary possible): its child, minutes
    // from the end of its read, still stops at once.
    QProcess process;
    QList<pid_t> children;
    // The longer delay of 50 ms keeps the child from finishing its read by itself within the wait
    // below, which would pass the test for the wrong reason.
    QVERIFY(startSlowFleet(process, 1, &children, 50));
    ::kill(pid_t(process.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the fleet has no chance to pass the stop on and the child must
    // notice the loss itself. Its id was taken beforehand, as an orphan gets a new parent and
    // childrenOf would no longer find it.
    QVERIFY(process.waitForFinished(10000));
    QElapsedTimer clock;
    clock.start();
    while (alive(children.first()) && clock.elapsed() < 10000)
        QTest::qWait(50);
    QVERIFY(!alive(children.first()));
}

void TestCliFleet::oneDeviceTwiceRunsNothing()
{
    // Two entries on one data file: refused before any device is touched.
    QJsonObject again = device(1, "5.0");
    again.insert("serialNumber", serial(9));
    const QString fleet = writeFleet({device(1, "5.0"), device(2, "5.0"), again});
    const CliProcess::Run run =
        cli().run({"read", "--out", dir->filePath("backup-{serial}.csv"), "--fleet", fleet});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(QStringLiteral("записи 2 и 6 называют одну ККТ")), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // Had a device been opened, its data file would be listed here; directories are not counted.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"fleet.txt"});
}

// Supplies a main without a GUI, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_clifleet.moc"
