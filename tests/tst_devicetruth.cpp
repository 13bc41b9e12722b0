// What the grid believes of the device against what the emulated device
// holds, through the real loader and the table tasks: a backup written back
// changes nothing, a file opened over a read marks only what differs, the
// device's own rows are no errors, a write that stops or fails leaves marked
// exactly the rows the device does not hold, and files the tables cannot
// take change nothing.
#include "core/tasks/tabletasks.h"

#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/rowstore.h"
#include "core/table/tablemodelfactory.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "rawtablerequest.h"
#include "tablecells.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestDeviceTruth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void backupWrittenBackChangesNothing_data();
    void backupWrittenBackChangesNothing();
    void fileOverReadMarksOnlyDifferences();
    void deviceOwnRowsAreNoErrors();
    void stoppedWriteMarksExactlyUnwritten_data();
    void stoppedWriteMarksExactlyUnwritten();
    void goodsRecordWrittenInPartStaysMarked();
    void otherPlatformFileRefused_data();
    void otherPlatformFileRefused();
    void badLinesChangeNothingUnlessSkipped();
    void backupRestoresDevice_data();
    void backupRestoresDevice();
    void openLeavesTablesWithoutSection_data();
    void openLeavesTablesWithoutSection();

private:
    void connectDevice(const QString &platform, const QJsonObject &extra = {});
    QVector<AbstractTableModel *> readAll(bool platform50, int quantity = 400);
    QString save(const QVector<AbstractTableModel *> &models, const QString &name);
    // Rows of `model` whose grid values differ from `device`'s (a fresh read).
    static QVector<int> rowsDiffering(const AbstractTableModel *model, const AbstractTableModel *device);
    static QVector<int> rowsChanged(const AbstractTableModel *model);

    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
    std::unique_ptr<QObject> owner;
};

void TestDeviceTruth::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

void TestDeviceTruth::cleanup()
{
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
    owner.reset();
    QFile::remove(dir.filePath("device.json"));
}

void TestDeviceTruth::connectDevice(const QString &platform, const QJsonObject &extra)
{
    QJsonObject settings{
        {"modelCode", 72}, {"platform", platform}, {"dataFile", dir.filePath("device.json")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
    driverApplySettings(*kdrv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*kdrv);
}

QVector<AbstractTableModel *> TestDeviceTruth::readAll(bool platform50, int quantity)
{
    if (!owner)
        owner = std::make_unique<QObject>();
    const QVector<AbstractTableModel *> models = createTableModels(platform50, owner.get());
    for (AbstractTableModel *model : models)
        model->setCommodityQuantity(quantity);
    const OperationResult read = TableTasks::readTask(models, ReadMode::AllTables, nullptr);
    QCoreApplication::sendPostedEvents();
    if (read.code != 0)
        qWarning() << read.message;
    return models;
}

QString TestDeviceTruth::save(const QVector<AbstractTableModel *> &models, const QString &name)
{
    const QString path = dir.filePath(name);
    const OperationResult saved = TableTasks::saveTask(models, path);
    if (saved.code != 0)
        qWarning() << saved.message;
    return path;
}

QVector<int> TestDeviceTruth::rowsDiffering(const AbstractTableModel *model, const AbstractTableModel *device)
{
    const Table grid = tableOf(model);
    const Table held = tableOf(device);
    QVector<int> rows;
    for (int r = 0; r < grid.size(); ++r) {
        if (r >= held.size() || grid.at(r) != held.at(r))
            rows.append(r);
    }
    return rows;
}

QVector<int> TestDeviceTruth::rowsChanged(const AbstractTableModel *model)
{
    QVector<int> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->isRowChanged(r))
            rows.append(r);
    }
    return rows;
}

void TestDeviceTruth::backupWrittenBackChangesNothing_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("2.5") << QStringLiteral("2.5");
    QTest::newRow("5.0") << QStringLiteral("5.0");
}

// Read, save, write the file back (as `write --in` does, with nothing read),
// read again: the same file byte for byte; the device's empty goods places
// are no rows to write. Opened over a read, the backup changes no row.
void TestDeviceTruth::backupWrittenBackChangesNothing()
{
    QFETCH(QString, platform);
    const bool platform50 = platform == QLatin1String("5.0");
    connectDevice(platform);
    const QString backup = save(readAll(platform50), "backup.csv");

    const QVector<AbstractTableModel *> fromFile = createTableModels(platform50, owner.get());
    QCOMPARE(TableTasks::openTask(fromFile, backup).code, 0);
    QCoreApplication::sendPostedEvents();
    if (platform50) {
        // The demo's empty places (38, 121, …) are gaps in the file.
        const AbstractTableModel *goods = fromFile.first();
        QVERIFY(goods->rowCount() > 38);
        QVERIFY(!goods->isRowChanged(37));
        QVERIFY(goods->isRowChanged(36));
    }
    QCOMPARE(TableTasks::writeTask(fromFile).code, 0);
    QCoreApplication::sendPostedEvents();
    for (const AbstractTableModel *model : fromFile)
        QCOMPARE(model->changedRowCount(), 0);

    const QVector<AbstractTableModel *> again = readAll(platform50);
    QCOMPARE(readCsvFile(save(again, "again.csv")), readCsvFile(backup));
    QFile a(backup), b(dir.filePath("again.csv"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());

    // The backup opened over what was read: nothing differs from the device.
    QCOMPARE(TableTasks::openTask(again, backup, TableTasks::OpenMode::OverReadWhereKnown).code, 0);
    QCoreApplication::sendPostedEvents();
    for (const AbstractTableModel *model : again)
        QVERIFY2(model->changedRowCount() == 0, qPrintable(model->tableName()));
}

// One price changed in the file: one row marked, one record written, and the
// device's value still there to put back.
void TestDeviceTruth::fileOverReadMarksOnlyDifferences()
{
    connectDevice("5.0");
    const QVector<AbstractTableModel *> models = readAll(true);
    const QString path = save(models, "backup.csv");
    QList<QStringList> rows = readCsvFile(path);
    const int priceColumn = rows.at(1).indexOf(QStringLiteral("Цена"));
    QCOMPARE(rows.at(6).first(), QStringLiteral("5"));
    const QString oldPrice = rows.at(6).at(priceColumn);
    rows[6][priceColumn] = QString::number(oldPrice.toLongLong() + 100);
    QVERIFY(writeCsvFile(path, rows, false));

    QCOMPARE(TableTasks::openTask(models, path, TableTasks::OpenMode::OverReadWhereKnown).code, 0);
    QCoreApplication::sendPostedEvents();
    AbstractTableModel *goods = models.first();
    QCOMPARE(rowsChanged(goods), QVector<int>{4});
    for (const AbstractTableModel *model : models.mid(1))
        QCOMPARE(model->changedRowCount(), 0);
    const QModelIndex price = goods->index(4, Korvel50ModelCommodities::Price);
    QCOMPARE(goods->rowStore()->snapshotData(price, Qt::EditRole).toDouble(), oldPrice.toDouble() / 100);

    int steps = 0;
    connect(goods, &AbstractTableModel::step, this, [&steps] { ++steps; });
    QCOMPARE(TableTasks::writeTask(models).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(steps, 1);
    QCOMPARE(goods->changedRowCount(), 0);
}

// A fresh read holds no errors (the empty places are the device's own); a
// value the device refuses is marked with its reason, and the device does
// refuse it.
void TestDeviceTruth::deviceOwnRowsAreNoErrors()
{
    connectDevice("5.0");
    const QVector<AbstractTableModel *> models = readAll(true);
    for (const AbstractTableModel *model : models)
        QVERIFY2(model->invalidRowCount() == 0, qPrintable(model->tableName()));
    AbstractTableModel *goods = models.first();
    // An empty place, edited: its planned status 0 is no value to write.
    QVERIFY(goods->setData(goods->index(37, Korvel50ModelCommodities::Name), QStringLiteral("Новый товар")));
    QVERIFY(goods->isRowInvalid(37));
    const QString why =
        goods->data(goods->index(37, Korvel50ModelCommodities::Name), Qt::ToolTipRole).toString();
    QVERIFY2(why.contains(QStringLiteral("Планируемый статус")), qPrintable(why));
    QVERIFY(goods->setData(goods->index(0, Korvel50ModelCommodities::Department), 9));
    QVERIFY(goods->isRowInvalid(0));
    QVERIFY(goods->data(goods->index(0, Korvel50ModelCommodities::Department), Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("Номер отдела")));

    // The device refuses what the grid marks: record 1 with department 9.
    const QVariantList record{
        1u, QStringLiteral("4600000000017"), 1000.0, 1u, 1u, 9u, 1u, 4u, 0u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 0u};
    QVERIFY_EXCEPTION_THROWN(rawTableRequest(*kdrv, 41, 97, record), DriverException);
}

void TestDeviceTruth::stoppedWriteMarksExactlyUnwritten_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<int>("stopAfter"); // steps before a stop; 0: none
    for (const QString &platform : {QStringLiteral("2.5"), QStringLiteral("5.0")}) {
        const QByteArray p = platform.toLatin1();
        QTest::addRow("%s stopped", p.constData()) << platform << QJsonObject() << 17;
        QTest::addRow("%s link lost", p.constData()) << platform << QJsonObject{{"linkLostAfter", 60}} << 0;
        QTest::addRow("%s failed", p.constData()) << platform << QJsonObject{{"failAt", 45}} << 0;
    }
}

// Prices of 30 goods changed; the write ends part way. The rows still marked
// are exactly those whose device record differs from the grid, and a second
// write completes the rest.
void TestDeviceTruth::stoppedWriteMarksExactlyUnwritten()
{
    QFETCH(QString, platform);
    QFETCH(QJsonObject, faults);
    QFETCH(int, stopAfter);
    const bool platform50 = platform == QLatin1String("5.0");
    connectDevice(platform);
    const QVector<AbstractTableModel *> models = readAll(platform50, 100);
    AbstractTableModel *goods = models.first();
    const int priceColumn = platform50 ? int(Korvel50ModelCommodities::Price) : 2;
    // Places in use only: an empty place edited needs values of its own.
    for (int r = 0; r < 30; ++r) {
        const QModelIndex price = goods->index(r, priceColumn);
        QVERIFY(goods->setData(price, goods->data(price, Qt::EditRole).toDouble() + 1.5));
    }
    QCOMPARE(goods->changedRowCount(), 30);

    connectDevice(platform, faults);
    int steps = 0;
    connect(
        goods, &AbstractTableModel::step, this,
        [&] {
            if (++steps == stopAfter)
                goods->markWriteStopped();
        },
        Qt::DirectConnection);
    const OperationResult written = TableTasks::writeTask({goods});
    QCoreApplication::sendPostedEvents();
    QCOMPARE(written.code != 0, stopAfter == 0);
    const int left = goods->changedRowCount();
    QVERIFY2(left > 0 && left < 30, qPrintable(QString::number(left)));

    connectDevice(platform);
    QObject readOwner;
    AbstractTableModel *device = createTableModels(platform50, &readOwner).first();
    device->setCommodityQuantity(100);
    QCOMPARE(TableTasks::readTask({device}, ReadMode::AllTables, nullptr).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rowsChanged(goods), rowsDiffering(goods, device));

    QCOMPARE(TableTasks::writeTask({goods}).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(goods->changedRowCount(), 0);
    QCOMPARE(TableTasks::readTask({device}, ReadMode::AllTables, nullptr).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rowsDiffering(goods, device), QVector<int>());
}

// The record of a 5.0 goods row goes out, its name does not: the row stays
// marked, says so, and the next write sends only the name.
void TestDeviceTruth::goodsRecordWrittenInPartStaysMarked()
{
    connectDevice("5.0");
    const QVector<AbstractTableModel *> models = readAll(true, 20);
    AbstractTableModel *goods = models.first();
    QVERIFY(goods->setData(goods->index(2, Korvel50ModelCommodities::Price), 77.5));
    QVERIFY(goods->setData(goods->index(2, Korvel50ModelCommodities::Name), QStringLiteral("Новое имя")));

    // The record is the first command, the name the second.
    connectDevice("5.0", {{"failFunction", "libkdrv_begin_read_records"}, {"failAt", 2}});
    const OperationResult written = TableTasks::writeTask({goods});
    QCoreApplication::sendPostedEvents();
    QVERIFY(written.code != 0);
    QVERIFY2(written.message.contains(QStringLiteral("записана не полностью")), qPrintable(written.message));
    QVERIFY(goods->isRowChanged(2));
    QCOMPARE(goods->rowStore()->snapshotData(goods->index(2, Korvel50ModelCommodities::Price), Qt::EditRole),
             QVariant(77.5));

    connectDevice("5.0");
    int steps = 0;
    connect(goods, &AbstractTableModel::step, this, [&steps] { ++steps; });
    QCOMPARE(TableTasks::writeTask({goods}).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(steps, 1);
    QCOMPARE(rawTableRequest(*kdrv, 41, 66, {0u, 3u, 1030u}, "s").at(0).toString(),
             QStringLiteral("Новое имя"));
}

void TestDeviceTruth::otherPlatformFileRefused_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("opened");
    QTest::newRow("5.0 file on 2.5") << QStringLiteral("5.0") << QStringLiteral("2.5");
    QTest::newRow("2.5 file on 5.0") << QStringLiteral("2.5") << QStringLiteral("5.0");
}

// A file of the other platform is refused with both platforms named; no
// table changes, none is emptied.
void TestDeviceTruth::otherPlatformFileRefused()
{
    QFETCH(QString, saved);
    QFETCH(QString, opened);
    connectDevice(saved);
    const QString path = save(readAll(saved == QLatin1String("5.0"), 50), "other.csv");
    cleanup();
    connectDevice(opened);
    const QVector<AbstractTableModel *> models = readAll(opened == QLatin1String("5.0"), 50);
    const Table goodsBefore = tableOf(models.first());
    QVector<int> counts;
    for (const AbstractTableModel *model : models)
        counts << model->rowCount();

    for (const auto mode : {TableTasks::OpenMode::Replace, TableTasks::OpenMode::OverReadWhereKnown}) {
        const OperationResult result = TableTasks::openTask(models, path, mode);
        QCoreApplication::sendPostedEvents();
        QVERIFY(result.code != 0);
        QVERIFY2(result.message.contains(QStringLiteral("платформы %1").arg(saved)) &&
                     result.message.contains(QStringLiteral("платформы %1").arg(opened)),
                 qPrintable(result.message));
        QCOMPARE(tableOf(models.first()), goodsBefore);
        for (int i = 0; i < models.size(); ++i)
            QCOMPARE(models.at(i)->rowCount(), counts.at(i));
    }
}

// A barcode a spreadsheet wrote as «4,60785E+12» and a short row between
// good ones: both listed with their file lines, nothing replaced until the
// rest is asked for; then only they are left out.
void TestDeviceTruth::badLinesChangeNothingUnlessSkipped()
{
    connectDevice("5.0");
    const QVector<AbstractTableModel *> models = readAll(true, 30);
    const QString path = save(models, "bad.csv");
    QList<QStringList> rows = readCsvFile(path);
    const int barcodeColumn = rows.at(1).indexOf(QStringLiteral("Штрихкод"));
    rows[4][barcodeColumn] = QStringLiteral("4,60785E+12");
    rows[7] = rows.at(7).mid(0, 5);
    const int nameColumn = rows.at(1).indexOf(QStringLiteral("Название"));
    rows[9][nameColumn] = QStringLiteral("Изменено в файле");
    QVERIFY(writeCsvFile(path, rows, false));
    AbstractTableModel *goods = models.first();
    const Table before = tableOf(goods);

    TableTasks::TableFile file;
    QCOMPARE(TableTasks::loadTask(models, path, &file).code, 0);
    QCOMPARE(file.badLines.size(), 2);
    QVERIFY2(file.badLines.at(0).contains(QStringLiteral("строка 5 файла, столбец «Штрихкод»: значение "
                                                         "«4,60785E+12»")),
             qPrintable(file.badLines.at(0)));
    QVERIFY2(file.badLines.at(1).contains(QStringLiteral("строка 8 файла")), qPrintable(file.badLines.at(1)));

    QVERIFY(TableTasks::openTask(models, path, TableTasks::OpenMode::OverReadWhereKnown).code != 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tableOf(goods), before);

    QCOMPARE(TableTasks::openTask(models, path, TableTasks::OpenMode::OverReadWhereKnown, true).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rowsChanged(goods), QVector<int>{rows.at(9).first().toInt() - 1});
    QCOMPARE(goods->rowCount(), before.size());
}

namespace {

// The sections a save adds after the ones of older files.
const QStringList addedTitles{
    QStringLiteral("Товар по умолчанию. 5.1"), QStringLiteral("Таблица настроек. 1.1"),
    QStringLiteral("Таблица единиц измерения. 1.1"), QStringLiteral("Таблица поставщиков. 1.1")};

// An empty line of a file, as the reader gives it.
bool blank(const QStringList &row)
{
    return row.isEmpty() || row == QStringList{QString()};
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The section titles of a table file, in order.
QStringList titlesOf(const QList<QStringList> &rows)
{
    QStringList titles;
    for (int i = 0; i < rows.size(); ++i) {
        if (!blank(rows.at(i)) && rows.at(i).size() == 1 && (i == 0 || blank(rows.at(i - 1))))
            titles << rows.at(i).first();
    }
    return titles;
}

// The title of the section a table saves, or none.
QString sectionTitle(AbstractTableModel *model)
{
    QList<QStringList> section;
    model->exportRows(section);
    return section.isEmpty() ? QString() : section.first().first();
}

AbstractTableModel *tableNamed(const QVector<AbstractTableModel *> &models, const char *className)
{
    for (AbstractTableModel *model : models) {
        if (qstrcmp(model->metaObject()->className(), className) == 0)
            return model;
    }
    return nullptr;
}

} // namespace

void TestDeviceTruth::backupRestoresDevice_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("secrets"); // the demo's passwords and PIN as the tables show them
    QTest::newRow("2.5") << QStringLiteral("2.5")
                         << QStringList{QStringLiteral("0030"), QStringLiteral("00001234"),
                                        QStringLiteral("1234")};
    QTest::newRow("5.0") << QStringLiteral("5.0")
                         << QStringList{QStringLiteral("2929"), QStringLiteral("1111"),
                                        QStringLiteral("2222"), QStringLiteral("3333"),
                                        QStringLiteral("4444"), QStringLiteral("5555"),
                                        QStringLiteral("6666")};
}

// The demo device's backup holds every table but the users, after the
// sections older files hold (which stay as they were), and no secret. Put on
// a device holding other values (5.0: cleared; 2.5: other settings and
// suppliers written) as `write --in` does, it reads back as the same file.
void TestDeviceTruth::backupRestoresDevice()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, secrets);
    const bool platform50 = platform == QLatin1String("5.0");
    connectDevice(platform);
    const QVector<AbstractTableModel *> models = readAll(platform50);
    if (platform50) {
        // Values of its own, which a clear resets.
        AbstractTableModel *standard = tableNamed(models, "Korvel50ModelDefaultCommodity");
        const QVector<int> values{3, 2, 6, 4, 1};
        for (int row = 0; row < values.size(); ++row)
            QVERIFY(standard->setData(standard->index(row, 0), values.at(row)));
        QCOMPARE(TableTasks::writeTask({standard}).code, 0);
        QCoreApplication::sendPostedEvents();
    }
    const QString backup = save(models, "backup.csv");
    const QList<QStringList> rows = readCsvFile(backup);
    const QStringList titles = titlesOf(rows);
    QStringList added;
    for (const QString &title : titles) {
        if (addedTitles.contains(title))
            added << title;
    }
    QCOMPARE(added.size(), platform50 ? 1 : 3);
    QCOMPARE(titles.mid(titles.size() - added.size()), added);

    // Today's sections first, byte for byte as a file of them alone.
    QVector<AbstractTableModel *> older;
    for (AbstractTableModel *model : models) {
        if (model->hasFileSection() && model->fileSectionOrder() == 0)
            older << model;
    }
    const QByteArray olderBytes = bytesOf(save(older, "older.csv"));
    QVERIFY(!olderBytes.isEmpty());
    QVERIFY(bytesOf(backup).startsWith(olderBytes));

    // No user, no password, no PIN.
    for (const QStringList &row : rows) {
        for (const QString &field : row)
            QVERIFY2(!secrets.contains(field) && !field.contains(QStringLiteral("Пароль")) &&
                         !field.contains(QStringLiteral("Пин-код")) &&
                         !field.contains(QStringLiteral("Системный администратор")),
                     qPrintable(row.join(QLatin1Char(';'))));
    }

    // Another device's values.
    if (platform50) {
        QCOMPARE(TableTasks::clearTask().code, 0);
    } else {
        AbstractTableModel *settings = tableNamed(models, "Korvel25ModelSettings");
        QVERIFY(settings->setData(settings->index(0, 0), 7));                           // shop number
        QVERIFY(settings->setData(settings->index(58, 0), QStringLiteral("*")));        // separator
        QVERIFY(settings->setData(settings->index(87, 0), QStringLiteral("10.1.2.3"))); // IP address
        QVERIFY(settings->setData(settings->index(52, 0), QStringLiteral("010425")));   // a date
        QVERIFY(settings->setData(settings->index(109, 0), 2));                         // tax system
        AbstractTableModel *suppliers = tableNamed(models, "Korvel25ModelSuppliers");
        QVERIFY(suppliers->setData(suppliers->index(0, 0), QStringLiteral("Другой поставщик")));
        QVERIFY(suppliers->setData(suppliers->index(15, 1), QStringLiteral("7700000000")));
        QCOMPARE(TableTasks::writeTask(models).code, 0);
        QCoreApplication::sendPostedEvents();
    }
    QVERIFY(bytesOf(save(readAll(platform50), "other.csv")) != bytesOf(backup));

    const QVector<AbstractTableModel *> fromFile = createTableModels(platform50, owner.get());
    QCOMPARE(TableTasks::openTask(fromFile, backup, TableTasks::OpenMode::Replace).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(TableTasks::writeTask(fromFile).code, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(bytesOf(save(readAll(platform50), "restored.csv")), bytesOf(backup));
}

void TestDeviceTruth::openLeavesTablesWithoutSection_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("keepAdded"); // the file keeps the added sections, or only the older ones
    for (const QString &platform : {QStringLiteral("2.5"), QStringLiteral("5.0")}) {
        const QByteArray p = platform.toLatin1();
        QTest::addRow("%s older sections", p.constData()) << platform << false;
        QTest::addRow("%s added sections", p.constData()) << platform << true;
    }
}

// A table whose section the file lacks keeps its rows and its unwritten
// edits, however the file is opened; the tables of the file take it.
void TestDeviceTruth::openLeavesTablesWithoutSection()
{
    QFETCH(QString, platform);
    QFETCH(bool, keepAdded);
    const bool platform50 = platform == QLatin1String("5.0");
    connectDevice(platform);
    const QVector<AbstractTableModel *> models = readAll(platform50, 50);
    const QList<QStringList> full = readCsvFile(save(models, "full.csv"));
    QList<QStringList> part;
    bool keep = false;
    for (int i = 0; i < full.size(); ++i) {
        if (i == 0 || blank(full.at(i - 1)))
            keep = addedTitles.contains(full.at(i).value(0)) == keepAdded;
        if (keep)
            part << full.at(i);
    }
    const QString path = dir.filePath("part.csv");
    QVERIFY(writeCsvFile(path, part, false));

    // An unwritten edit in a table the file leaves out.
    QVector<AbstractTableModel *> leftOut;
    for (AbstractTableModel *model : models) {
        const QString title = sectionTitle(model);
        if (title.isEmpty() || addedTitles.contains(title) != keepAdded)
            leftOut << model;
    }
    AbstractTableModel *edited = keepAdded ? models.first()
                                           : tableNamed(models, platform50 ? "Korvel50ModelDefaultCommodity"
                                                                           : "Korvel25ModelSettings");
    QVERIFY(leftOut.contains(edited));
    QVERIFY(
        edited->setData(edited->index(0, platform50 && keepAdded ? int(Korvel50ModelCommodities::Price) : 0),
                        keepAdded ? QVariant(12.5) : QVariant(3)));
    QVector<Table> before;
    QVector<QVector<int>> changed;
    for (const AbstractTableModel *model : qAsConst(leftOut)) {
        before << tableOf(model);
        changed << rowsChanged(model);
    }
    QCOMPARE(rowsChanged(edited), QVector<int>{0});

    for (const auto mode : {TableTasks::OpenMode::OverReadWhereKnown, TableTasks::OpenMode::Replace}) {
        QCOMPARE(TableTasks::openTask(models, path, mode).code, 0);
        QCoreApplication::sendPostedEvents();
        for (int i = 0; i < leftOut.size(); ++i) {
            QVERIFY2(tableOf(leftOut.at(i)) == before.at(i), qPrintable(leftOut.at(i)->tableName()));
            QCOMPARE(rowsChanged(leftOut.at(i)), changed.at(i));
        }
    }
}

QTEST_MAIN(TestDeviceTruth)
#include "tst_devicetruth.moc"
