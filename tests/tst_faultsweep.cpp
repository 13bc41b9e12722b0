// Every operation against an emulated device that fails at each of its calls
// in turn (failAt) and loses the link after each of them (linkLostAfter),
// through the real loader and the read, write and clear tasks. After each run:
// a failure is reported with the device's error, the device holds only values
// somebody saw or typed, exactly the rows that did not reach it stay changed
// (a record whose commands the device carried out is written, whichever
// later call failed), a retry completes, and a failed read keeps only rows
// the device gave.
//
// A write fails at each of its calls, the closing ones included; long reads
// and clears are sampled, SWEEP=full tries every call (tests/README.md).
#include "core/tasks/tabletasks.h"

#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "driver/driverhelpers.h"
#include "tablecells.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The device data is cut to this many goods per platform, so that a sweep
// over every call of a read stays short.
const int goodsKept = 12;
// A run that takes longer than this is a hang.
const int runLimitMs = 60000;
const char linkError[] = "Нет связи с ККТ";

enum class Operation { ReadAll, ReadGoods, Write, Clear };

// The failures on cue of one run.
struct Fault
{
    int failAt = 0;
    int linkLostAfter = 0;
    QString failFunction = QString();
};

using Tables = QVector<Table>;

Tables tablesOf(const QVector<AbstractTableModel *> &models)
{
    Tables tables;
    for (const AbstractTableModel *model : models)
        tables.append(tableOf(model));
    return tables;
}

QString describe(const Cell &c)
{
    return c.first.toString() +
           (c.second.isValid() ? QStringLiteral("/%1").arg(c.second.toInt()) : QString());
}

// The calls to fail: all of 1..n in a full sweep, else the first ones, the
// last ones and an even sample between.
QVector<int> points(int n, bool full)
{
    QVector<int> result;
    for (int k = 1; k <= n; ++k) {
        if (full || k <= 40 || k > n - 10 || k % qMax(1, n / 40) == 0)
            result.append(k);
    }
    return result;
}

} // namespace

class TestFaultSweep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sweep_data();
    void sweep();
    void flagQueryFailureIsReported_data();
    void flagQueryFailureIsReported();

private:
    void resetDevice();
    void connectDevice(bool platform50, Fault fault = Fault());
    int exchanges();
    QVector<AbstractTableModel *> models(bool platform50, QObject *parent);
    OperationResult bounded(const std::function<OperationResult()> &task);
    Tables deviceTables(bool platform50);
    OperationResult runOperation(Operation operation, const QVector<AbstractTableModel *> &models);
    void checkRun(bool platform50, Operation operation, Fault fault, int calls, const Tables &before,
                  const Tables &cleared);

    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
    QByteArray baseData;
    std::atomic_bool clearFailed{false};
    bool full = false;
};

void TestFaultSweep::initTestCase()
{
    QVERIFY(dir.isValid());
    full = qgetenv("SWEEP") == "full";
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
    // The demo device, with fewer goods.
    connectDevice(true);
    driverClose(*kdrv);
    QFile file(dir.filePath("device.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject platforms = root.value("platforms").toObject();
    QVERIFY(!platforms.isEmpty());
    for (const QString &platform : platforms.keys()) {
        QJsonObject tables = platforms.value(platform).toObject();
        QJsonArray goods = tables.value("goods").toArray();
        QVERIFY(goods.size() > goodsKept);
        while (goods.size() > goodsKept)
            goods.removeLast();
        tables.insert("goods", goods);
        platforms.insert(platform, tables);
    }
    root.insert("platforms", platforms);
    baseData = QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void TestFaultSweep::cleanup()
{
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

void TestFaultSweep::resetDevice()
{
    QFile file(dir.filePath("device.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(baseData);
}

void TestFaultSweep::connectDevice(bool platform50, Fault fault)
{
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
    const QJsonObject settings{{"modelCode", 72},
                               {"platform", platform50 ? "5.0" : "2.5"},
                               {"dataFile", dir.filePath("device.json")},
                               {"delayMs", 0},
                               {"failAt", fault.failAt},
                               {"linkLostAfter", fault.linkLostAfter},
                               {"failFunction", fault.failFunction}};
    driverApplySettings(*kdrv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*kdrv);
}

int TestFaultSweep::exchanges()
{
    QString count;
    if (kdrv->get_single_setting(QStringLiteral("exchangeCount"), count) < 0)
        qFatal("The emulator does not count exchanges");
    return count.toInt();
}

QVector<AbstractTableModel *> TestFaultSweep::models(bool platform50, QObject *parent)
{
    const QVector<AbstractTableModel *> tables = createTableModels(platform50, parent);
    for (AbstractTableModel *model : tables)
        model->setCommodityQuantity(500);
    return tables;
}

// Runs a task on a worker as the application does, the GUI thread taking
// the rows it hands over; a task that does not end in time is a hang.
OperationResult TestFaultSweep::bounded(const std::function<OperationResult()> &task)
{
    QFuture<OperationResult> future = QtConcurrent::run(task);
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (timer.elapsed() > runLimitMs)
            qFatal("The operation did not end within %d ms", runLimitMs);
    }
    QCoreApplication::sendPostedEvents();
    return future.result();
}

// What the device holds, read by a fresh table set over a sound link.
Tables TestFaultSweep::deviceTables(bool platform50)
{
    connectDevice(platform50);
    QObject scope;
    const QVector<AbstractTableModel *> fresh = models(platform50, &scope);
    const OperationResult result =
        bounded([fresh] { return TableTasks::readTask(fresh, ReadMode::AllTables, nullptr); });
    if (result.code != 0)
        qWarning("%s", qPrintable(result.message));
    return tablesOf(fresh);
}

// Swaps the first two rows of every table with two rows or more and gives
// the last row the first one's values: values each table takes.
OperationResult TestFaultSweep::runOperation(Operation operation, const QVector<AbstractTableModel *> &tables)
{
    switch (operation) {
    case Operation::ReadAll:
        return bounded([tables] { return TableTasks::readTask(tables, ReadMode::AllTables, nullptr); });
    case Operation::ReadGoods:
        return bounded([tables] { return TableTasks::readTask(tables, ReadMode::CommoditiesOnly, nullptr); });
    case Operation::Write:
        return bounded([tables] { return TableTasks::writeTask(tables); });
    case Operation::Clear:
        clearFailed = false;
        return bounded([this, tables] {
            const OperationResult cleared = TableTasks::clearTask();
            clearFailed = cleared.code != 0;
            if (cleared.code != 0)
                return cleared;
            return TableTasks::readTask(tables, ReadMode::AllTables, nullptr);
        });
    }
    return OperationResult();
}

void TestFaultSweep::sweep_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addColumn<int>("operation");
    for (bool platform50 : {false, true}) {
        const char *platform = platform50 ? "5.0" : "2.5";
        QTest::addRow("%s read all", platform) << platform50 << int(Operation::ReadAll);
        QTest::addRow("%s read goods", platform) << platform50 << int(Operation::ReadGoods);
        QTest::addRow("%s write", platform) << platform50 << int(Operation::Write);
        if (platform50)
            QTest::addRow("%s clear and reload", platform) << platform50 << int(Operation::Clear);
    }
}

void TestFaultSweep::sweep()
{
    QFETCH(bool, platform50);
    QFETCH(int, operation);
    const Operation op = Operation(operation);

    // What the device holds before, and after a sound clear.
    resetDevice();
    const Tables before = deviceTables(platform50);
    Tables cleared;
    if (op == Operation::Clear) {
        connectDevice(platform50);
        QCOMPARE(bounded([] { return TableTasks::clearTask(); }).code, 0);
        cleared = deviceTables(platform50);
    }

    // The calls the operation makes over a sound link.
    resetDevice();
    int calls = 0;
    {
        QObject scope;
        const QVector<AbstractTableModel *> tables = models(platform50, &scope);
        if (op == Operation::Write) {
            connectDevice(platform50);
            QCOMPARE(runOperation(Operation::ReadAll, tables).code, 0);
            editFewRows(tables);
        }
        connectDevice(platform50);
        const OperationResult result = runOperation(op, tables);
        QVERIFY2(result.code == 0, qPrintable(result.message));
        calls = exchanges();
    }
    QVERIFY(calls > 0);

    const bool every = full || op == Operation::Write;
    for (int k : points(calls, every)) {
        checkRun(platform50, op, {k, 0}, calls, before, cleared);
        if (QTest::currentTestFailed())
            return;
    }
    for (int k : points(calls, every)) {
        checkRun(platform50, op, {0, k - 1}, calls, before, cleared);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestFaultSweep::flagQueryFailureIsReported_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("function");
    for (const char *function : {"read_model_flags", "get_param_bool"}) {
        QTest::addRow("clear, %s", function) << int(Operation::Clear) << QString::fromLatin1(function);
        QTest::addRow("write, %s", function) << int(Operation::Write) << QString::fromLatin1(function);
    }
}

// The clear and the end of a write ask whether the device is a 5.0 one; an
// answer that failed is no "no": the operation fails and says why, and a
// write is not reported done without its closing command.
void TestFaultSweep::flagQueryFailureIsReported()
{
    QFETCH(int, operation);
    QFETCH(QString, function);
    resetDevice();
    const Tables before = deviceTables(true);
    QObject scope;
    const QVector<AbstractTableModel *> tables = models(true, &scope);
    if (Operation(operation) == Operation::Write) {
        QCOMPARE(runOperation(Operation::ReadAll, tables).code, 0);
        editFewRows(tables);
    }
    connectDevice(true, {1, 0, function});
    const OperationResult result = Operation(operation) == Operation::Clear
                                       ? bounded([] { return TableTasks::clearTask(); })
                                       : runOperation(Operation::Write, tables);
    QCOMPARE(result.code, 3);
    QVERIFY2(result.message.contains(QString::fromUtf8(linkError)), qPrintable(result.message));
    if (Operation(operation) == Operation::Clear)
        QCOMPARE(deviceTables(true), before);
}

void TestFaultSweep::checkRun(bool platform50, Operation op, Fault fault, int calls, const Tables &before,
                              const Tables &cleared)
{
    const QString run = QStringLiteral("failAt %1, linkLostAfter %2 of %3 calls")
                            .arg(fault.failAt)
                            .arg(fault.linkLostAfter)
                            .arg(calls);
    const bool fails = fault.failAt > 0 || (fault.linkLostAfter > 0 && fault.linkLostAfter < calls);
    resetDevice();
    QObject scope;
    const QVector<AbstractTableModel *> tables = models(platform50, &scope);
    if (op == Operation::Write) {
        connectDevice(platform50);
        QCOMPARE(runOperation(Operation::ReadAll, tables).code, 0);
        editFewRows(tables);
    }
    const Tables grid = tablesOf(tables);

    connectDevice(platform50, fault);
    const OperationResult result = runOperation(op, tables);
    if (!fails) {
        QVERIFY2(result.code == 0, qPrintable(run + ": " + result.message));
        return;
    }
    QVERIFY2(result.code == 3,
             qPrintable(run + QStringLiteral(": reported %1 %2").arg(result.code).arg(result.message)));
    QVERIFY2(result.message.contains(QString::fromUtf8(linkError)), qPrintable(run + ": " + result.message));

    const Tables shown = tablesOf(tables);
    const Tables device = deviceTables(platform50);

    if (op == Operation::Write) {
        // Each cell on the device is the old or the new value; the rows
        // shown as changed are exactly those that differ from the device
        // (the emulator's failing call does nothing, so what it holds is
        // what the device confirmed).
        for (int t = 0; t < tables.size(); ++t) {
            QCOMPARE(device.at(t).size(), grid.at(t).size());
            for (int r = 0; r < grid.at(t).size(); ++r) {
                for (int c = 0; c < grid.at(t).at(r).size(); ++c) {
                    const Cell &held = device.at(t).at(r).at(c);
                    QVERIFY2(held == before.at(t).at(r).at(c) || held == grid.at(t).at(r).at(c),
                             qPrintable(run + QStringLiteral(": table %1 row %2 column %3 holds %4")
                                                  .arg(t)
                                                  .arg(r + 1)
                                                  .arg(c)
                                                  .arg(describe(held))));
                }
                const bool differs = device.at(t).at(r) != grid.at(t).at(r);
                if (differs) {
                    QVERIFY2(tables.at(t)->isRowChanged(r),
                             qPrintable(run + QStringLiteral(": table %1 row %2 not written but not changed")
                                                  .arg(t)
                                                  .arg(r + 1)));
                } else if (tables.at(t)->isRowChanged(r)) {
                    QFAIL(qPrintable(
                        run +
                        QStringLiteral(": table %1 row %2 written but still changed").arg(t).arg(r + 1)));
                }
            }
        }
        // The same write again over a sound link completes it.
        connectDevice(platform50);
        const OperationResult retry = runOperation(Operation::Write, tables);
        QVERIFY2(retry.code == 0, qPrintable(run + ": retry: " + retry.message));
        QCOMPARE(deviceTables(platform50), tablesOf(tables));
        return;
    }

    // The device holds what it held, or what a clear leaves; a clear may
    // have gone through in part (the goods base, then the lists).
    for (int t = 0; t < tables.size(); ++t) {
        const bool asBefore = device.at(t) == before.at(t);
        const bool asCleared = op == Operation::Clear && device.at(t) == cleared.at(t);
        QVERIFY2(asBefore || asCleared,
                 qPrintable(run + QStringLiteral(": table %1 changed on the device").arg(t)));
    }
    // A failed read keeps only rows the device gave, each unchanged; a
    // table it did not reach keeps what it showed.
    for (int t = 0; t < tables.size(); ++t) {
        const Table &rows = shown.at(t);
        if (rows == grid.at(t))
            continue;
        QVERIFY2(rows.size() <= device.at(t).size(),
                 qPrintable(run + QStringLiteral(": table %1 shows %2 rows of %3")
                                      .arg(t)
                                      .arg(rows.size())
                                      .arg(device.at(t).size())));
        for (int r = 0; r < rows.size(); ++r) {
            QVERIFY2(
                rows.at(r) == device.at(t).at(r),
                qPrintable(run +
                           QStringLiteral(": table %1 row %2 differs from the device").arg(t).arg(r + 1)));
            QVERIFY2(
                !tables.at(t)->isRowChanged(r),
                qPrintable(run + QStringLiteral(": table %1 row %2 shown as changed").arg(t).arg(r + 1)));
        }
    }
    // A read says that it left a table in part.
    if (op != Operation::Clear || !clearFailed)
        QVERIFY2(result.message.contains(QStringLiteral("прочитана не полностью")),
                 qPrintable(run + ": " + result.message));
}

int main(int argc, char **argv)
{
    // A full sweep runs one test function for far longer than QTest's five
    // minute watchdog allows.
    if (qEnvironmentVariable("SWEEP") == QLatin1String("full") &&
        !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    QApplication app(argc, argv);
    TestFaultSweep test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faultsweep.moc"
