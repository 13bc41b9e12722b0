// The table sets against the emulated device through the real loader and the
// read, write and clear tasks: what a clear followed by a write sends, and
// cancels that arrive in the middle of an exchange.
#include "core/tasks/tabletasks.h"
#include "rawtablerequest.h"

#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "driver/driverhelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>

class TestKorvel50Emulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void clearThenWriteSendsOnlyWhatWasShown();
    void cancelIsNeverLost_data();
    void cancelIsNeverLost();

private:
    void connectDevice(const QString &platform, int delayMs);
    QVariantList defaultCommodity();

    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
};

void TestKorvel50Emulator::initTestCase()
{
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

void TestKorvel50Emulator::cleanup()
{
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
    QFile::remove(dir.filePath("device.json"));
}

void TestKorvel50Emulator::connectDevice(const QString &platform, int delayMs)
{
    const QJsonObject settings{{"modelCode", 72},
                               {"platform", platform},
                               {"dataFile", dir.filePath("device.json")},
                               {"delayMs", delayMs}};
    driverApplySettings(*kdrv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*kdrv);
}

QVariantList TestKorvel50Emulator::defaultCommodity()
{
    return rawTableRequest(*kdrv, 40, 68, {}, "iiiii");
}

// Read only the goods, clear the device, decline the reload, write: the
// goods the user saw go back; tables never read (the default commodity among
// them, whose construction values nobody saw) send nothing.
void TestKorvel50Emulator::clearThenWriteSendsOnlyWhatWasShown()
{
    connectDevice("5.0", 0);
    QObject owner;
    const QVector<AbstractTableModel *> models = createTableModels(true, &owner);
    for (AbstractTableModel *model : models)
        model->setCommodityQuantity(50);
    QCOMPARE(TableTasks::readTask(models, ReadMode::CommoditiesOnly, nullptr).code, 0);
    QCoreApplication::sendPostedEvents();
    AbstractTableModel *goods = models.first();
    QCOMPARE(goods->rowCount(), 50);
    const QString firstName = goods->data(goods->index(0, 0)).toString();

    QCOMPARE(TableTasks::clearTask().code, 0);
    const QVariantList cleared = defaultCommodity();
    for (AbstractTableModel *model : models)
        model->forgetSnapshot();
    QCoreApplication::sendPostedEvents();
    // Record 38 is a place the device held empty, as the cleared device
    // holds it again: no row to write.
    for (AbstractTableModel *model : models)
        QCOMPARE(model->writeStepCount(), model == goods ? 49 : 0);

    const OperationResult written = TableTasks::writeTask(models);
    QCOMPARE(written.code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(defaultCommodity(), cleared);
    QCOMPARE(defaultCommodity().at(4).toInt(), 4); // payment method "Полный расчет"
    QCOMPARE(rawTableRequest(*kdrv, 41, 66, {0u, 1u, 1030u}, "s").at(0).toString(), firstName);
    for (AbstractTableModel *model : models)
        QCOMPARE(model->writeStepCount(), 0);
}

void TestKorvel50Emulator::cancelIsNeverLost_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("table"); // index in the platform's table set
    for (const QString &platform : {QStringLiteral("2.5"), QStringLiteral("5.0")}) {
        QObject owner;
        const QVector<AbstractTableModel *> models = createTableModels(platform == "5.0", &owner);
        for (int i = 0; i < models.size(); ++i) {
            QTest::addRow("%s %s", qPrintable(platform), models.at(i)->metaObject()->className())
                << platform << i;
        }
    }
}

// The user cancels at once, while the table's first exchange (a count, or its
// first record) is still under way: the table stops within a record or two,
// where a lost cancel reads it whole.
void TestKorvel50Emulator::cancelIsNeverLost()
{
    QFETCH(QString, platform);
    QFETCH(int, table);
    connectDevice(platform, 0);
    QObject owner;
    AbstractTableModel *model = createTableModels(platform == "5.0", &owner).at(table);
    model->setCommodityQuantity(30);
    std::atomic_int steps{0};
    connect(
        model, &AbstractTableModel::step, model, [&steps] { ++steps; }, Qt::DirectConnection);
    QCOMPARE(TableTasks::readTask({model}, ReadMode::AllTables, nullptr).code, 0);
    const int whole = steps.exchange(0);
    if (whole < 5)
        QSKIP("the table reads in too few steps to tell a lost cancel");
    driverClose(*kdrv);

    // Every exchange takes a while, as over a serial link.
    connectDevice(platform, 100);
    std::atomic_bool canceled{false};
    std::atomic_bool started{false};
    QFuture<OperationResult> read = QtConcurrent::run([&] {
        started = true;
        return TableTasks::readTask({model}, ReadMode::AllTables, &canceled);
    });
    // Into the first exchange: whenever the cancel lands, the outcome must be
    // the same; the pause only makes the hardest moment the likely one.
    while (!started)
        QThread::yieldCurrentThread();
    QThread::msleep(30);
    if (read.isFinished())
        QSKIP("the read asks the device nothing: it ended before any cancel");
    // What the progress dialog's cancel does.
    canceled = true;
    model->markReadCanceled();
    read.waitForFinished();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(read.result().code, 0);
    QVERIFY2(steps <= 2, qPrintable(QStringLiteral("%1 of %2 records read").arg(steps.load()).arg(whole)));
}

QTEST_MAIN(TestKorvel50Emulator)
#include "tst_korvel50emulator.moc"
