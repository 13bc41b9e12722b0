/*
 * Runs FleetRunner for real, with a Python script in place of the command line, and checks exit
 * codes, the table or JSON on the output stream and the text on the error stream. A test describes
 * its devices as JSON settings, and keys such as exitCode, sleep or die tell the script how to
 * behave. The helpers device() and lines() make the fleet text, and run() writes it to a file,
 * executes the runner and returns what it wrote. Files in a temporary folder, new for each test,
 * serve as marks between the children and the test.
 */
#include "cli/fleetrunner.h"

#include "memorystream.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The fleet runner against a scripted stand-in of the command line
// (support/fakefleetchild.py), which acts as each device's settings say.
class TestFleetRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before every test function and again before every data row, while
    // initTestCase runs once at the start.
    void init();
    void threeDevicesOneFails();
    void exitCodeIsTheWorstDevice_data();
    void exitCodeIsTheWorstDevice();
    void runsAtMostJobsAtOnce_data();
    void runsAtMostJobsAtOnce();
    void jsonArrayFleetGivesJsonResults();
    void badFleetFileRunsNothing_data();
    void badFleetFileRunsNothing();
    void childWithoutResultFails_data();
    void childWithoutResultFails();
    void cancelStartsNoMoreDevices();
    void ctrlCStopsTheFleet_data();
    void ctrlCStopsTheFleet();
    void childKilledBySignalKeepsItsCounts();
    void settingsGoThroughAPipe();
    void deviceTextsCannotForgeOutput();

private:
    struct Run
    {
        // The value -1 is a placeholder that run() overwrites with the runner's own code.
        int exitCode = -1;
        QString out;
        QString err;
    };
    // An empty program means the Python interpreter found in initTestCase. The timeout bounds each
    // child and is in milliseconds.
    Run run(const QByteArray &fleet, int jobs = 1, bool json = false, const QStringList &extraArguments = {},
            int timeoutMs = 60000, const QString &program = {});
    QString device(const QJsonObject &settings) const;

    QString python;
    // TEST_DATA_DIR has to be a string literal from the build, since it is joined to the rest of
    // the path at compile time.
    QString script = QStringLiteral(TEST_DATA_DIR "/../support/fakefleetchild.py");
    QScopedPointer<QTemporaryDir> dir;
};

void TestFleetRunner::initTestCase()
{
    // The result is empty when there is no python3 on the PATH. Failing here gives one clear
    // reason instead of a failure in each test.
    python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QVERIFY2(!python.isEmpty(), "python3 runs the stand-in command");
    QVERIFY(QFile::exists(script));
}

void TestFleetRunner::init()
{
    // Replacing the old object also removes its folder, so marks such as «ran», «ready» or the
    // barrier's files can't leak from one data row into the next.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

// Writes the fleet file, fills the request, executes the runner and collects its streams. The
// fleet file is always written, so a test for a missing one has to build its own request.
TestFleetRunner::Run TestFleetRunner::run(const QByteArray &fleet, int jobs, bool json,
                                          const QStringList &extraArguments, int timeoutMs,
                                          const QString &program)
{
    const QString fleetPath = dir->filePath(QStringLiteral("fleet.txt"));
    QFile file(fleetPath);
    // QVERIFY can't be used here because it returns without a value, and this method returns a
    // Run. qFatal ends the test program instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(fleet) != fleet.size())
        qFatal("cannot write the fleet file");
    // The runner opens the file by its path, so the buffered bytes must be on disk first.
    file.close();

    FleetRequest request;
    request.program = program.isEmpty() ? python : program;
    // The script comes first because the program is the interpreter. The {serial} mark is passed
    // as it stands, and jsonArrayFleetGivesJsonResults checks that it reaches the child unchanged.
    // Extra arguments come before those the runner appends itself.
    request.childArguments = QStringList{script, QStringLiteral("read"), QStringLiteral("--out"),
                                         QStringLiteral("/backup/{serial}.csv")} +
                             extraArguments;
    request.fleetFile = fleetPath;
    request.jobs = jobs;
    request.json = json;
    MemoryStream out;
    MemoryStream err;
    FleetRunner runner(out.file(), err.file());
    // The bound is set before execute(), which starts the children and returns when the run is
    // over.
    runner.setChildTimeout(timeoutMs);
    Run result;
    result.exitCode = runner.execute(request);
    // Both streams are read after execute() has returned, so they hold the complete output.
    result.out = out.text();
    result.err = err.text();
    return result;
}

// The compact form has no line breaks, which the format of one device a line depends on. Breaks
// inside a value are escaped by JSON.
QString TestFleetRunner::device(const QJsonObject &settings) const
{
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

// Entry i of the list lands on line i + 1. A comment passed as an entry takes a line too, and so
// shifts the numbers of the devices after it.
static QByteArray lines(const QStringList &devices)
{
    return devices.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// The start of each column of a table row, found by the header's titles.
static QList<int> columnStarts(const QString &header, const QStringList &titles)
{
    // A title that is not found gives -1, which the caller's checks on the first column and on the
    // order reject.
    QList<int> starts;
    for (const QString &title : titles)
        starts << header.indexOf(title);
    return starts;
}

void TestFleetRunner::threeDevicesOneFails()
{
    // These counts feed the total row: 320 and 5 read make 325, and the 3 written come from this
    // table alone.
    const QJsonArray goods{QJsonObject{{"table", "goods"}, {"read", 320}, {"written", 3}}};
    const QJsonArray units{QJsonObject{{"table", "units"}, {"read", 5}}};
    const Run result =
        run(lines({
                device({{"serialNumber", "0001"},
                        {"sleep", 0.3},
                        {"tables", goods},
                        {"stderr", QJsonArray{"Товары: 320 записей за 0,3 с"}}}),
                QStringLiteral("# closed for repairs"),
                device({{"serialNumber", "0002"},
                        {"exitCode", 1},
                        {"message",
                         "Товары: нет связи с ККТ: устройство не отвечает.\n\nТаблица прочитана не вся."},
                        {"stderr", QJsonArray{"Товары: нет связи с ККТ: устройство не отвечает.", "",
                                              "Таблица прочитана не вся."}}}),
                device({{"serialNumber", "0003"}, {"tables", units}}),
            }),
            2);
    QCOMPARE(result.exitCode, 1);

    const QStringList rows = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header, three devices and the total.
    QCOMPARE(rows.size(), 5);
    const QStringList titles{"Строка", "ККТ", "Результат", "Записи", "Время", "Сообщение"};
    const QList<int> starts = columnStarts(rows.at(0), titles);
    QCOMPARE(starts.first(), 0);
    // The order of the titles is checked here, and also that each was found: a -1 after the
    // leading 0 would break the sorting.
    QVERIFY(std::is_sorted(starts.begin(), starts.end()));
    // Rows come in the file's order whichever child ended first.
    const QStringList expected[] = {
        {"1", "0001", "успешно", "прочитано 320, записано 3", "0,5 с", ""},
        // A message of several lines keeps the table one row a device.
        {"3", "0002", "ошибка", "—", "0,5 с",
         "Товары: нет связи с ККТ: устройство не отвечает. Таблица прочитана не вся."},
        {"4", "0003", "успешно", "прочитано 5", "0,5 с", ""},
        {"Итого", "ККТ: 3", "ошибка 1, успешно 2", "прочитано 325, записано 3", "", ""},
    };
    for (int r = 0; r < 4; ++r) {
        const QString row = rows.at(r + 1);
        for (int c = 0; c < titles.size(); ++c) {
            // An empty expected cell is not compared. The total's time depends on the machine, so
            // it is matched by a pattern after the loop.
            if (expected[r].at(c).isEmpty())
                continue;
            // Time is right-aligned, its end under its title's; the rest start under theirs.
            const QString &cell = expected[r].at(c);
            // The title «Время» and the cell «0,5 с» both have 5 characters, so here the cell
            // starts exactly under its title. A cell of 6 characters would start one place further
            // left.
            const int timeEnd = starts.at(4) + titles.at(4).size();
            const int at = c == 4 ? timeEnd - cell.size() : starts.at(c);
            // A space or the row's edge must stand on both sides. Otherwise an expected «1» would
            // also match the beginning of a longer number.
            const bool bounded =
                (at == 0 || row.at(at - 1) == QLatin1Char(' ')) &&
                (at + cell.size() == row.size() || row.at(at + cell.size()) == QLatin1Char(' '));
            QVERIFY2(row.mid(at, cell.size()) == cell && bounded,
                     qPrintable(QStringLiteral("row %1 column %2: «%3»").arg(r + 1).arg(titles.at(c), row)));
        }
    }
    // One digit after a decimal comma, at the very end of the row: the total has no message after
    // its time.
    QVERIFY2(QRegularExpression(QStringLiteral("\\d+,\\d с$")).match(rows.last()).hasMatch(),
             qPrintable(rows.last()));

    // The children's own words reach stderr under their serial numbers.
    QVERIFY2(result.err.contains(QStringLiteral("0001: Товары: 320 записей за 0,3 с\n")),
             qPrintable(result.err));
    // The child's empty line between the two is dropped, so the prefixed lines follow each other
    // directly.
    QVERIFY(result.err.contains(QStringLiteral("0002: Товары: нет связи с ККТ: устройство не отвечает.\n"
                                               "0002: Таблица прочитана не вся.\n")));
    // This device has no «stderr» in its settings, so the line is the script's own. It shows that
    // ordinary text before the result is passed on, while the result line itself is not, as the
    // next check confirms.
    QVERIFY(result.err.contains(QStringLiteral("0003: a line before the result\n")));
    QVERIFY(!result.err.contains(QStringLiteral("\"exitCode\"")));
}

// From mild to grave the rows give 0, 3, 1, 2. A code outside the known ones, such as 7, counts as
// 1 and therefore outranks the 3 beside it.
void TestFleetRunner::exitCodeIsTheWorstDevice_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("all done") << QList<int>{0, 0} << 0;
    QTest::newRow("warnings") << QList<int>{0, 3, 0} << 3;
    QTest::newRow("a failure beats warnings") << QList<int>{3, 1, 0} << 1;
    QTest::newRow("bad usage beats a failure") << QList<int>{1, 2, 3} << 2;
    QTest::newRow("an unknown code is a failure") << QList<int>{3, 7} << 1;
}

void TestFleetRunner::exitCodeIsTheWorstDevice()
{
    QFETCH(QList<int>, codes);
    QFETCH(int, exitCode);
    QStringList devices;
    for (int i = 0; i < codes.size(); ++i)
        devices << device({{"serialNumber", QString::number(i + 1)}, {"exitCode", codes.at(i)}});
    // JSON output is used because it gives each device's code as a number.
    const Run result = run(lines(devices), 2, true);
    QCOMPARE(result.exitCode, exitCode);
    const QJsonArray outcomes = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(outcomes.size(), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        // The unknown code is turned into 1 in the device's own result too, not just in the code
        // of the whole run.
        const int expected = codes.at(i) == 7 ? 1 : codes.at(i);
        QCOMPARE(outcomes.at(i).toObject().value("exitCode").toInt(), expected);
    }
    // Children may end in any order when several run at once. If swapping the arguments changed
    // the answer, the fleet's exit code could depend on which device was quicker.
    for (int a : {0, 1, 2, 3, 130, 7}) {
        for (int b : {0, 1, 2, 3, 130, 7})
            QCOMPARE(FleetRunner::worseExitCode(a, b), FleetRunner::worseExitCode(b, a));
    }
}

void TestFleetRunner::runsAtMostJobsAtOnce_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("devices");
    QTest::newRow("one at a time") << 1 << 3;
    QTest::newRow("two at once") << 2 << 3;
    QTest::newRow("two at once, four devices") << 2 << 4;
    QTest::newRow("more jobs than devices") << 5 << 3;
}

void TestFleetRunner::runsAtMostJobsAtOnce()
{
    QFETCH(int, jobs);
    QFETCH(int, devices);
    // The children share this folder through their settings and leave their counts in it, so it
    // must exist before the first one starts.
    const QString barrier = dir->filePath(QStringLiteral("barrier"));
    QVERIFY(QDir().mkpath(barrier));
    // Each child waits until as many children as may run at once have started:
    // a runner that starts fewer leaves it waiting, one that starts more is
    // seen by the children counting each other.
    const int together = qMin(jobs, devices);
    QStringList fleet;
    // Every device gets the same barrier and the same count. With 5 jobs and 3 devices the count
    // is 3, as a count of 5 could never be reached.
    for (int i = 0; i < devices; ++i)
        fleet << device(
            {{"serialNumber", QString::number(i + 1)}, {"barrier", barrier}, {"barrierCount", together}});
    const Run result = run(lines(fleet), jobs);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    const QStringList seen = QDir(barrier).entryList({QStringLiteral("seen-*")});
    // One file for each device shows that all of them ran, including those that had to wait for a
    // free place.
    QCOMPARE(seen.size(), devices);
    int most = 0;
    for (const QString &name : seen) {
        QFile file(QDir(barrier).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Content that is not a number reads as 0 and can't raise the maximum.
        most = qMax(most, file.readAll().toInt());
    }
    // The highest count must match exactly: less means that the runner did not use its jobs, more
    // means that it exceeded them.
    QCOMPARE(most, together);
}

void TestFleetRunner::jsonArrayFleetGivesJsonResults()
{
    const QJsonArray tables{
        QJsonObject{{"table", "goods"}, {"read", 10}, {"added", 1}, {"changed", 2}, {"unchanged", 7}}};
    const QJsonObject first{
        {"serialNumber", "0072000000000001"}, {"modelName", "Касса №1"}, {"tables", tables}};
    const QJsonObject second{
        {"serialNumber", "0072000000000002"}, {"exitCode", 3}, {"message", "Товары: пропущено 2 записи"}};
    // The indented form spreads the array over many lines and a comment precedes it, so this also
    // takes the array path of the fleet parser.
    const QByteArray fleet =
        "# two shops\n" + QJsonDocument(QJsonArray{first, second}).toJson(QJsonDocument::Indented);
    const Run result = run(fleet, 2, true, {QStringLiteral("--tables"), QStringLiteral("goods,units")});
    // One device ends with 0 and the other with 3, and the warning decides the result.
    QCOMPARE(result.exitCode, 3);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError && document.isArray(), qPrintable(result.out));
    const QJsonArray outcomes = document.array();
    QCOMPARE(outcomes.size(), 2);
    const QJsonObject one = outcomes.at(0).toObject();
    const QJsonObject two = outcomes.at(1).toObject();
    // For an array this is the element's position, not a line of the text, where the first element
    // stands below the comment and the bracket.
    QCOMPARE(one.value("line").toInt(), 1);
    QCOMPARE(two.value("line").toInt(), 2);
    QCOMPARE(one.value("serial").toString(), QStringLiteral("0072000000000001"));
    // The name does not come from the device's settings, where modelName is «Касса №1».
    QCOMPARE(one.value("model").toString(), QStringLiteral("KORVEL test"));
    QCOMPARE(one.value("tables").toArray(), tables);
    QCOMPARE(one.value("exitCode").toInt(), 0);
    QCOMPARE(two.value("exitCode").toInt(), 3);
    QCOMPARE(two.value("message").toString(), QStringLiteral("Товары: пропущено 2 записи"));
    // A fixed value can be expected because this is not a time measured by the runner: in
    // threeDevicesOneFails a device that sleeps and two that don't all show 0,5 too.
    QCOMPARE(two.value("seconds").toDouble(), 0.5);

    // The child got the command unchanged ({serial} is its own business), its
    // device's settings through a pipe and the request for a result line.
    const QStringList expected{
        QStringLiteral("read"),     QStringLiteral("--out"),        QStringLiteral("/backup/{serial}.csv"),
        QStringLiteral("--tables"), QStringLiteral("goods,units"),  QStringLiteral("--driver-settings"),
        QStringLiteral("@-"),       QStringLiteral("--result-json")};
    // The child's «args» leave out the script's path. The first three come from run(), the next
    // two from this test, and the last three are appended by the runner.
    QStringList arguments;
    for (const QJsonValue &argument : one.value("args").toArray())
        arguments << argument.toString();
    QCOMPARE(arguments, expected);
    // The total row belongs to the table. In the JSON output it would spoil the array for whoever
    // parses it.
    QVERIFY(!result.out.contains(QStringLiteral("Итого")));
}

void TestFleetRunner::badFleetFileRunsNothing_data()
{
    QTest::addColumn<QByteArray>("fleet");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray("\n# none\n") << "в нём нет ни одной ККТ";
    QTest::newRow("second line broken") << QByteArray("{}\n{\"serialNumber\": \n{}\n")
                                        << "строка 2 — не объект JSON с настройками подключения";
    QTest::newRow("array of strings") << QByteArray("[\"0001\"]") << "элемент 1 массива";
}

void TestFleetRunner::badFleetFileRunsNothing()
{
    QFETCH(QByteArray, fleet);
    QFETCH(QString, error);
    // The path goes to the children after --touch. That the file does not exist afterwards is the
    // evidence that none was started.
    const QString ran = dir->filePath(QStringLiteral("ran"));
    const Run result = run(fleet, 2, false, {QStringLiteral("--touch"), ran});
    QCOMPARE(result.exitCode, 2);
    // A refused file gives no table at all, not even a header.
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.startsWith(QStringLiteral("Файл списка ККТ «")) && result.err.contains(error),
             qPrintable(result.err));
    QVERIFY(!QFile::exists(ran));

    // A fleet file that is not there is bad usage as well.
    const Run missing = [&] {
        // The request is built by hand because run() would create the fleet file. The members are
        // filled in the order of their declaration: program, arguments, fleet file, jobs, JSON
        // output.
        FleetRequest request{
            python, {script, QStringLiteral("--touch"), ran}, dir->filePath("absent"), 1, false};
        MemoryStream out;
        MemoryStream err;
        FleetRunner runner(out.file(), err.file());
        // Values in braces are evaluated from left to right, so execute() has finished before the
        // two streams are read. Moving the exit code behind them would capture empty texts.
        return Run{runner.execute(request), out.text(), err.text()};
    }();
    QCOMPARE(missing.exitCode, 2);
    QVERIFY(missing.err.startsWith(QStringLiteral("Не удалось прочитать файл списка ККТ «")));
    QVERIFY(!QFile::exists(ran));
}

void TestFleetRunner::childWithoutResultFails_data()
{
    QTest::addColumn<QJsonObject>("failing");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Part of what the runner must write to its error stream. A row that leaves it empty skips
    // that check.
    QTest::addColumn<QString>("passedOn");

    // How it ended is the summary, not its last line of stderr.
    QTest::newRow("killed by a signal")
        << QJsonObject{{"die", true}, {"stderr", QJsonArray{"Товары: чтение", "подключено"}}} << QString()
        << 1 << "прервано (сигнал 9)"
        << "строка 2: Товары: чтение\nстрока 2: подключено\n";
    QTest::newRow("killed silently") << QJsonObject{{"die", true}} << QString() << 1 << "прервано (сигнал 9)"
                                     << "";
    // An exit code of 0 is not enough: without a result line the device counts as failed. The last
    // thing the child said becomes the message.
    QTest::newRow("no result line, exit 0")
        << QJsonObject{{"noResult", true}, {"stderr", QJsonArray{"Нет связи с ККТ"}}} << QString() << 1
        << "Нет связи с ККТ"
        << "строка 2: Нет связи с ККТ\n";
    // The code for bad usage is kept even though no result line came, while other codes without a
    // result become 1.
    QTest::newRow("no result line, bad usage")
        << QJsonObject{{"noResult", true}, {"exitCode", 2}, {"stderr", QJsonArray{"Не задан файл: --out"}}}
        << QString() << 2 << "Не задан файл: --out"
        << "";
    // The device's code becomes 1, but the message keeps the original 5 for whoever looks for the
    // cause.
    QTest::newRow("no result line, nothing said")
        << QJsonObject{{"noResult", true}, {"exitCode", 5}} << QString() << 1
        << "Команда завершилась, не сообщив результата (код выхода 5)."
        << "";
    // What a hanging child said depends on how far it got when stopped.
    QTest::newRow("hangs") << QJsonObject{{"hang", true}} << QString() << 1
                           << "Команда не завершилась за 3,0 с и остановлена."
                           << "";
    // The program is the same for the whole fleet, so neither device can start here. The test
    // looks at the second, which has no settings and is therefore named by its line.
    QTest::newRow("program missing")
        << QJsonObject() << "/nonexistent/lemris-cli" << 1
        << "Не удалось запустить программу «/nonexistent/lemris-cli»."
        << "строка 2: Не удалось запустить программу «/nonexistent/lemris-cli».\n";
}

void TestFleetRunner::childWithoutResultFails()
{
    QFETCH(QJsonObject, failing);
    QFETCH(QString, program);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, passedOn);
    const QByteArray fleet = lines({device({{"serialNumber", "0001"}}), device(failing)});
    // The short bound of 3000 ms appears in the expected message as 3,0 с, so the two must be
    // changed together.
    const Run result = run(fleet, 2, true, {}, failing.contains("hang") ? 3000 : 60000, program);
    QCOMPARE(result.exitCode, exitCode);
    const QJsonArray outcomes = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(outcomes.size(), 2);
    const QJsonObject failed = outcomes.at(1).toObject();
    QCOMPARE(failed.value("line").toInt(), 2);
    QCOMPARE(failed.value("serial").toString(), QString());
    QCOMPARE(failed.value("exitCode").toInt(), exitCode);
    QCOMPARE(failed.value("message").toString(), message);
    // A missing key would give an empty array as well, so this checks that no counts are claimed,
    // not that the key is present.
    QCOMPARE(failed.value("tables").toArray(), QJsonArray());
    // The time varies from run to run, so just its presence as a number is checked.
    QVERIFY(failed.value("seconds").isDouble());
    if (!passedOn.isEmpty())
        QVERIFY2(result.err.contains(passedOn), qPrintable(result.err));
    // The bound holds for every child, so only a generous one lets the other device end.
    if (program.isEmpty() && !failing.contains("hang"))
        QCOMPARE(outcomes.at(0).toObject().value("exitCode").toInt(), 0);
}

void TestFleetRunner::cancelStartsNoMoreDevices()
{
    const QString ran = dir->filePath(QStringLiteral("ran"));
    const QByteArray fleet =
        lines({device({{"serialNumber", "0001"}}),
               device({{"serialNumber", "0002"}, {"exitCode", 130}, {"message", "Отменено."}}),
               device({{"serialNumber", "0003"}, {"exitCode", 0}})});
    // With one job the order is fixed: the first device is done before the second reports 130, and
    // the third is still waiting at that moment.
    const Run result = run(fleet, 1, false);
    // Cancelling outranks the success of the first device.
    QCOMPARE(result.exitCode, 130);
    const QStringList rows = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 5);
    QVERIFY(rows.at(1).contains(QStringLiteral("успешно")));
    QVERIFY(rows.at(2).contains(QStringLiteral("отменено")));
    // The device that never ran still has its row, with its own line number and a message that
    // tells it from one that was interrupted.
    QVERIFY2(rows.at(3).startsWith(QStringLiteral("3 ")) && rows.at(3).contains(QStringLiteral("отменено")) &&
                 rows.at(3).endsWith(QStringLiteral("Не запускалась: команда отменена.")),
             qPrintable(rows.at(3)));
    // The two cancelled are the second device, which ended with 130, and the third, which was
    // never started.
    QVERIFY(rows.at(4).contains(QStringLiteral("отменено 2, успешно 1")));
}

void TestFleetRunner::ctrlCStopsTheFleet_data()
{
    QTest::addColumn<int>("signalNumber");
    // Passed to the child as dieOnInterrupt: false lets it end in order and report, true makes it
    // die without a result.
    QTest::addColumn<bool>("dies");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("passedOn");
    QTest::newRow("Ctrl+C, the child ends as cancelled") << SIGINT << false << "Прервано."
                                                         << "0002: Прервано.\n";
    // A second signal after the child restored the default action kills it.
    QTest::newRow("Ctrl+C, the child dies of the signal") << SIGINT << true << "прервано (сигнал 9)"
                                                          << "";
    // A scheduler's stop and a closed terminal stop the fleet as Ctrl+C does.
    QTest::newRow("SIGTERM") << SIGTERM << false << "Прервано."
                             << "0002: Прервано.\n";
    QTest::newRow("SIGHUP") << SIGHUP << false << "Прервано."
                            << "0002: Прервано.\n";
    QTest::newRow("SIGTERM, the child dies") << SIGTERM << true << "прервано (сигнал 9)"
                                             << "";
}

void TestFleetRunner::ctrlCStopsTheFleet()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, dies);
    QFETCH(QString, message);
    QFETCH(QString, passedOn);
    // A signal while the second device runs: it is interrupted, the third never starts.
    const QString ready = dir->filePath(QStringLiteral("ready"));
    // The second child makes the file «ready» when it waits for the signal. The text in the third
    // device's settings would reach the error stream if that device ran.
    const QByteArray fleet =
        lines({device({{"serialNumber", "0001"}}),
               device({{"serialNumber", "0002"}, {"waitForInterrupt", ready}, {"dieOnInterrupt", dies}}),
               device({{"serialNumber", "0003"}, {"stderr", QJsonArray{"третья запущена"}}})});
    // The call to run() below blocks, so the signal has to come from a timer that fires while the
    // runner is processing events.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(ready)) {
            // Stopping first makes sure that the signal is sent once, although the file stays in
            // place.
            poll.stop();
            // The signal goes to this test process itself. The runner's handlers must be installed
            // by then, as the default action would end the test program.
            std::raise(signalNumber);
        }
    });
    poll.start(20);
    const Run result = run(fleet, 1, true);
    // This is the shell's convention of 128 plus the signal's number: SIGINT is 2 and gives 130,
    // SIGTERM is 15 and gives 143.
    QCOMPARE(result.exitCode, 128 + signalNumber);
    const QJsonArray outcomes = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(outcomes.size(), 3);
    QCOMPARE(outcomes.at(0).toObject().value("exitCode").toInt(), 0);
    // The device's code names the signal that stopped the fleet, even where the child died of
    // signal 9 and the message says so.
    QCOMPARE(outcomes.at(1).toObject().value("exitCode").toInt(), 128 + signalNumber);
    QCOMPARE(outcomes.at(1).toObject().value("message").toString(), message);
    QCOMPARE(outcomes.at(2).toObject().value("exitCode").toInt(), 128 + signalNumber);
    QCOMPARE(outcomes.at(2).toObject().value("message").toString(),
             QStringLiteral("Не запускалась: команда отменена."));
    // The third device's message could be right although the child had run; the missing text shows
    // that it did not.
    QVERIFY(!result.err.contains(QStringLiteral("третья запущена")));
    QVERIFY(result.err.contains(passedOn));
    // The runner's handlers are gone with the run.
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        // With a null second argument the call changes nothing and just reports the current
        // action.
        sigaction(number, nullptr, &action);
        // A handler left behind would outlive the runner and keep Ctrl+C from ending the process
        // in the usual way.
        QVERIFY(action.sa_handler == SIG_DFL);
    }
}

void TestFleetRunner::childKilledBySignalKeepsItsCounts()
{
    // The child reported a table done, then died: the summary says how it
    // ended (not its last line of stderr) and counts what it reported.
    const QJsonArray partial{QJsonObject{{"table", "goods"}, {"read", 320}}};
    const Run result = run(lines({device({{"serialNumber", "0001"},
                                          {"partial", partial},
                                          {"stderr", QJsonArray{"подключено"}},
                                          {"die", true}}),
                                  device({{"serialNumber", "0002"}})}),
                           1, false);
    // A child killed by a signal counts as a failure, and the second device still runs and
    // succeeds.
    QCOMPARE(result.exitCode, 1);
    const QStringList rows = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header, two devices and the total.
    QCOMPARE(rows.size(), 4);
    // The 320 comes from the «partial» report made before the child died, as no final result line
    // followed it.
    QVERIFY2(rows.at(1).contains(QStringLiteral("прочитано 320")) &&
                 rows.at(1).endsWith(QStringLiteral("прервано (сигнал 9)")),
             qPrintable(rows.at(1)));
    // The line of counts is the runner's, not a message to pass on.
    QVERIFY2(!result.err.contains(QStringLiteral("partial")), qPrintable(result.err));
}

void TestFleetRunner::settingsGoThroughAPipe()
{
    // No device's settings on a command line every user of the machine can read.
    const Run result = run(lines({device({{"serialNumber", "0001"}, {"password", "s3cret-pass"}})}), 1, true);
    QCOMPARE(result.exitCode, 0);
    const QJsonObject outcome = QJsonDocument::fromJson(result.out.toUtf8()).array().at(0).toObject();
    const QJsonArray args = outcome.value("args").toArray();
    // The loop below would pass on an empty list, so the child must really have reported its
    // arguments.
    QVERIFY(!args.isEmpty());
    for (const QJsonValue &arg : args)
        QVERIFY2(!arg.toString().contains(QStringLiteral("s3cret")), qPrintable(arg.toString()));
    // This argument stands where the settings would be and makes the child read them from its
    // standard input.
    QVERIFY(args.contains(QJsonValue(QStringLiteral("@-"))));
    // The child got them whole nonetheless: it answered with the serial number given.
    QCOMPARE(outcome.value("serial").toString(), QStringLiteral("0001"));
}

void TestFleetRunner::deviceTextsCannotForgeOutput()
{
    // A serial number and a message with line breaks and a terminal escape.
    const QString serial = QStringLiteral("0001\n9999  успешно");
    const QString message = QStringLiteral("сбой\x1b[2J\rподделка");
    const QJsonObject settings{{"serialNumber", serial},
                               {"message", message},
                               {"exitCode", 1},
                               {"stderr", QJsonArray{"строка\rподделка"}}};
    const Run table = run(lines({device(settings)}), 1, false);
    const QStringList rows = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3); // the header, the device, the total: no forged row
    // The break is shown as a backslash and the letter n, so the serial number stays readable and
    // on one row.
    QVERIFY2(rows.at(1).contains(QStringLiteral("0001\\n9999")), qPrintable(rows.at(1)));
    // (A line break in a message becomes a space: one row a device.)
    QVERIFY2(rows.at(1).contains(QStringLiteral("сбой\\x1b[2J подделка")), qPrintable(rows.at(1)));
    // Both streams are searched for characters below 0x20. The line feed is allowed because the
    // runner ends its own lines with it.
    for (const QString &text : {table.out, table.err}) {
        for (const QChar ch : text)
            QVERIFY2(ch.unicode() >= 0x20 || ch == QLatin1Char('\n'), qPrintable(text));
    }
    // Every line of stderr carries the device's prefix, escaped.
    for (const QString &line : table.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(QStringLiteral("0001\\n9999  успешно: ")), qPrintable(line));
    // JSON keeps the text as it was, escaped as JSON escapes it.
    const Run json = run(lines({device(settings)}), 1, true);
    // The parsed serial number has its line break again, so the escaping for the table must not be
    // applied to the JSON output.
    const QJsonObject outcome = QJsonDocument::fromJson(json.out.toUtf8()).array().at(0).toObject();
    QCOMPARE(outcome.value("serial").toString(), serial);
    // The raw character may not occur in the text itself; JSON writes it as an escape sequence
    // that parsing turns back.
    QVERIFY(!json.out.contains(QChar(0x1b)));
}

// The application object made here has no graphical part, so the tests run without a display, and
// it provides the event handling that the timer in ctrlCStopsTheFleet needs.
QTEST_GUILESS_MAIN(TestFleetRunner)
#include "tst_fleetrunner.moc"
