#include "filebytes.h"
#include "goodsprices.h"
#include "settingsstore.h"

#include "driver/driverhelpers.h"
#include "models/abstracttablemodel.h"
#include "models/csvfile.h"
#include "models/tablemodelfactory.h"
#include "models/tabletasks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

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
    void writeStopEndsAfterTheCurrentRecord_data();
    void writeStopEndsAfterTheCurrentRecord();
    void tablesLimitTheRead_data();
    void tablesLimitTheRead();
    void exitCodes_data();
    void exitCodes();
    void interruptedReadKeepsWhatItRead();
    void writeTakesOnlyTheFileSections();

private:
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
        // The result line of --result-json, when there was one.
        QJsonObject result;
    };
    Run cli(const QStringList &arguments);
    QJsonObject device(const QString &platform, const QJsonObject &extra = {}) const;
    static QString compact(const QJsonObject &settings);
    // What the window saves of the device after reading every table.
    QByteArray windowSave(const QJsonObject &settings);
    // Changes the price of the first `count` goods in the file; returns the new file's path.
    QString changePrices(const QString &from, int count);
    static QJsonObject tableOf(const QJsonObject &result, const QString &name);
    // The goods row of a table file with this Id; empty when there is none.
    static QStringList goodsRow(const QString &path, const QString &id);

    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
};

void TestCli::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral(CLI_PROGRAM)).isExecutable());
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

void TestCli::init()
{
    // Every test starts from the emulator's demo tables.
    QFile::remove(dir.filePath("device.json"));
    QDir(dir.filePath("config")).removeRecursively();
}

void TestCli::cleanup()
{
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

TestCli::Run TestCli::cli(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display at all, and a settings store of the test's own.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CLI_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        run.result = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    return run;
}

QJsonObject TestCli::device(const QString &platform, const QJsonObject &extra) const
{
    QJsonObject settings{{"modelCode", 72},
                         {"platform", platform},
                         {"serialNumber", "0072000000000042"},
                         {"dataFile", dir.filePath("device.json")},
                         {"delayMs", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    return settings;
}

QString TestCli::compact(const QJsonObject &settings)
{
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

QByteArray TestCli::windowSave(const QJsonObject &settings)
{
    driverApplySettings(*kdrv, compact(settings));
    DeviceInfo info;
    const OperationResult connected = TableTasks::connectTask(&info, nullptr);
    if (connected.code != 0)
        return "connect: " + connected.message.toUtf8();
    QObject owner;
    const QVector<AbstractTableModel *> models = createTableModels(info.platform50, &owner);
    for (AbstractTableModel *model : models) {
        if (info.platform50)
            model->setCommodityQuantity(500); // the window's default
    }
    const OperationResult read = TableTasks::readTask(models, ReadMode::AllTables, nullptr);
    if (read.code != 0)
        return "read: " + read.message.toUtf8();
    const QString path = dir.filePath("window.csv");
    const OperationResult saved = TableTasks::saveTask(models, path);
    driverClose(*kdrv);
    if (saved.code != 0)
        return "save: " + saved.message.toUtf8();
    return fileBytes(path);
}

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
    QTest::addColumn<QStringList>("lines");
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
    const Run run = cli({"info", "--driver-settings", compact(device(platform, extra))});
    QCOMPARE(run.code, 0);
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

void TestCli::readMatchesWindowSave()
{
    QFETCH(QString, platform);
    const QJsonObject settings = device(platform);
    const QString out = dir.filePath("cli.csv");
    const Run run = cli({"read", "--out", out, "--driver-settings", compact(settings)});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QByteArray saved = fileBytes(out);
    QVERIFY(saved.size() > 1000);
    QCOMPARE(saved, windowSave(settings));
}

void TestCli::serialInOutName()
{
    const QString settingsFile = dir.filePath("device-settings.json");
    QFile file(settingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(device("5.0")).toJson());
    file.close();
    const Run run = cli({"read", "--tables", "units", "--out", dir.filePath("{serial}_units.csv"),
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
    stored.setValue("driverSettings", compact(device("5.0", {{"serialNumber", "0082000000000777"}})));
    stored.setValue("quantity", 100);
    stored.sync();
    Run run = cli({"info"});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains("Заводской номер: 0082000000000777"), qPrintable(run.out + run.err));

    // The window's goods quantity too, with its warning; --quantity overrides it.
    run = cli({"read", "--tables", "goods", "--out", dir.filePath("goods.csv"), "--result-json"});
    QCOMPARE(run.code, 3);
    QCOMPARE(tableOf(run.result, "goods").value("read").toInt(), 100);
    QVERIFY2(run.err.contains("прочитано записей — 100, в ККТ их 320"), qPrintable(run.err));
    run = cli({"read", "--tables", "goods", "--quantity", "400", "--out", dir.filePath("goods.csv"),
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

void TestCli::writeReadsBackEqual()
{
    QFETCH(QString, platform);
    const QString settings = compact(device(platform));
    QCOMPARE(cli({"read", "--out", dir.filePath("before.csv"), "--driver-settings", settings}).code, 0);
    const QString changed = changePrices(dir.filePath("before.csv"), 5);
    QVERIFY(!changed.isEmpty());
    const Run written = cli({"write", "--in", changed, "--driver-settings", settings, "--result-json"});
    QVERIFY2(written.code == 0, qPrintable(written.err));
    // Every row of the file counts as changed, as after the window's Open.
    QVERIFY(tableOf(written.result, "goods").value("written").toInt() > 5);
    QCOMPARE(cli({"read", "--out", dir.filePath("after.csv"), "--driver-settings", settings}).code, 0);
    QVERIFY(fileBytes(changed) != fileBytes(dir.filePath("before.csv")));
    if (platform == "2.5") {
        QCOMPARE(fileBytes(dir.filePath("after.csv")), fileBytes(changed));
        return;
    }
    // A 5.0 file leaves out the records the device holds empty; written as
    // the window's Open and Write do, their Ids come back as records not in
    // use. Every line of the file comes back as it was, in its order.
    const QList<QByteArray> expected = fileBytes(changed).split('\n');
    const QList<QByteArray> got = fileBytes(dir.filePath("after.csv")).split('\n');
    int at = 0;
    for (const QByteArray &line : expected) {
        while (at < got.size() && got.at(at) != line)
            ++at;
        QVERIFY2(at < got.size(), line.constData());
    }
}

void TestCli::syncWritesOnlyTheDifferences()
{
    // On 2.5 every goods record goes out in one raw write of its own, so a
    // device that fails the fourth such write proves at most three were made.
    const QString plain = compact(device("2.5"));
    QCOMPARE(cli({"read", "--out", dir.filePath("before.csv"), "--driver-settings", plain}).code, 0);
    const QString changed = changePrices(dir.filePath("before.csv"), 3);
    QVERIFY(!changed.isEmpty());
    const auto failingWrite = [this](int n) {
        return compact(device("2.5", {{"failFunction", "libkdrv_write_device_setting_raw"}, {"failAt", n}}));
    };

    Run run =
        cli({"sync", "--in", changed, "--dry-run", "--driver-settings", failingWrite(1), "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QJsonObject goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), 3);
    QCOMPARE(goods.value("added").toInt(), 0);
    QCOMPARE(goods.value("unchanged").toInt(), 257);
    QVERIFY(!goods.contains("written"));
    QCOMPARE(fileBytes(dir.filePath("device.json")).isEmpty(), false);

    run = cli({"sync", "--in", changed, "--driver-settings", failingWrite(4), "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), 3);
    QCOMPARE(goods.value("written").toInt(), 3);

    // Up to date now: a second sync reads and writes nothing.
    run = cli({"sync", "--in", changed, "--driver-settings", failingWrite(1), "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), 0);
    QCOMPARE(goods.value("unchanged").toInt(), 260);

    QCOMPARE(cli({"read", "--out", dir.filePath("after.csv"), "--driver-settings", plain}).code, 0);
    QCOMPARE(fileBytes(dir.filePath("after.csv")), fileBytes(changed));
}

void TestCli::syncOnPlatform50_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("dryRun");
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
    QCOMPARE(
        cli({"read", "--out", dir.filePath("before.csv"), "--driver-settings", compact(device("5.0"))}).code,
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
    const Run run = cli(arguments);
    QVERIFY2(run.code == code, qPrintable(run.err));
    const QJsonObject goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("changed").toInt(), changes);
    QCOMPARE(goods.value("unchanged").toInt(), 320 - changes);
    // The lists of the file are as the device holds them.
    for (const char *list : {"suppliers", "units", "agents"}) {
        QCOMPARE(tableOf(run.result, list).value("changed").toInt(), 0);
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
    QCOMPARE(cli({"read", "--out", dir.filePath("before.csv"), "--driver-settings", settings}).code, 0);
    // A record one past the device's last: a copy of the first under Id 321.
    QList<QStringList> rows = readCsvFile(dir.filePath("before.csv"));
    int end = 2;
    while (end < rows.size() && rows.at(end).size() > 1)
        ++end;
    QStringList added = rows.at(2);
    added[0] = "321";
    rows.insert(end, added);
    const QString in = dir.filePath("added.csv");
    QString error;
    QVERIFY(writeCsvFile(in, rows, false, &error));

    Run run = cli({"sync", "--in", in, "--driver-settings", settings, "--result-json"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QJsonObject goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("added").toInt(), 1);
    QCOMPARE(goods.value("changed").toInt(), 0);
    QCOMPARE(goods.value("written").toInt(), 1);
    QVERIFY2(run.err.contains("Таблица товаров: добавлено 1, изменено 0, без изменений 320"),
             qPrintable(run.err));

    run = cli({"sync", "--in", in, "--driver-settings", settings, "--result-json"});
    goods = tableOf(run.result, "goods");
    QCOMPARE(goods.value("added").toInt(), 0);
    QCOMPARE(goods.value("unchanged").toInt(), 321);
    QCOMPARE(cli({"read", "--out", dir.filePath("after.csv"), "--driver-settings", settings}).code, 0);
    QCOMPARE(goodsRow(dir.filePath("after.csv"), "321").mid(1), rows.at(2).mid(1));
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
    QCOMPARE(cli({"read", "--tables", "goods", "--out", before, "--driver-settings", settings}).code, 0);
    const QString changed = changePrices(before, 3);
    QVERIFY(!changed.isEmpty());

    // The window's Open and Write of the file, stopped as a Ctrl+C does
    // while the second record goes out.
    driverApplySettings(*kdrv, settings);
    DeviceInfo info;
    QCOMPARE(TableTasks::connectTask(&info, nullptr).code, 0);
    QObject owner;
    AbstractTableModel *goods = createTableModels(info.platform50, &owner).first();
    QVERIFY(goods->isCommodityTable());
    QCOMPARE(TableTasks::openTask({goods}, changed).code, 0);
    int steps = 0;
    connect(goods, &AbstractTableModel::step, this, [&] {
        if (++steps == 2)
            goods->markWriteStopped();
    });
    TaskProgress progress;
    QCOMPARE(TableTasks::writeTask({goods}, &progress).code, 0);
    QCOMPARE(steps, 2);
    QCOMPARE(progress.started, 1);
    QCOMPARE(progress.completed, 0);
    // Nothing counts as written: the rows stay changed for a later write.
    QVERIFY(goods->changedRowCount() > 3);
    driverClose(*kdrv);

    const QString after = dir.filePath("after.csv");
    QCOMPARE(cli({"read", "--tables", "goods", "--out", after, "--driver-settings", settings}).code, 0);
    QCOMPARE(goodsRow(after, "1"), goodsRow(changed, "1"));
    QCOMPARE(goodsRow(after, "2"), goodsRow(changed, "2"));
    QCOMPARE(goodsRow(after, "3"), goodsRow(before, "3"));
    QVERIFY(goodsRow(changed, "3") != goodsRow(before, "3"));
}

void TestCli::tablesLimitTheRead_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("tables");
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
    QTest::addRow("2.5 lacks agents") << "2.5"
                                      << "agents,goods" << QStringList{"goods"};
}

void TestCli::tablesLimitTheRead()
{
    QFETCH(QString, platform);
    QFETCH(QString, tables);
    QFETCH(QStringList, read);
    const QString out = dir.filePath("part.csv");
    QFile::remove(out);
    QStringList arguments{
        "read", "--out", out, "--result-json", "--driver-settings", compact(device(platform))};
    if (!tables.isEmpty())
        arguments << "--tables" << tables;
    const Run run = cli(arguments);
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
    const auto blank = [](const QStringList &row) { return row.isEmpty() || row == QStringList{QString()}; };
    int sections = 0;
    for (int i = 0; i < rows.size(); ++i)
        sections += !blank(rows.at(i)) && (i == 0 || blank(rows.at(i - 1))) ? 1 : 0;
    QCOMPARE(sections, read.size());
}

void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QString ok = compact(device("5.0"));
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
    QTest::addRow("sync of tables no file holds")
        << QStringList{"sync", "--in", dir.filePath("none.csv"), "--tables", "users", "--driver-settings", ok}
        << 2 << "Ни одна из выбранных таблиц не записывается из файла";
    QTest::addRow("device not answering")
        << QStringList{"info", "--driver-settings", compact(device("5.0", {{"linkLostAfter", 1}}))} << 1
        << "Нет связи с ККТ";
    QTest::addRow("model refused") << QStringList{"info", "--driver-settings",
                                                  compact(device("5.0", {{"modelCode", 71}}))}
                                   << 1 << "не поддерживается";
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
                                      << 3 << "строки, которые таблица не может принять (1)";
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
    const Run run = cli(arguments);
    QVERIFY2(run.code == code, qPrintable(QString::number(run.code) + ": " + run.err));
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
}

void TestCli::interruptedReadKeepsWhatItRead()
{
    // A slow device: the goods read takes minutes unless stopped.
    const QString out = dir.filePath("stopped.csv");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CLI_PROGRAM),
                  {"read", "--out", out, "--driver-settings", compact(device("5.0", {{"delayMs", 5}}))});
    QVERIFY(process.waitForStarted());
    // The device has answered once the command names it.
    QString err;
    while (!err.contains("подключено") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    QVERIFY2(err.contains("подключено"), qPrintable(err));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    err += QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QVERIFY2(err.contains("Чтение прервано"), qPrintable(err));
    // The file holds the goods read before the stop, and only whole records.
    const QList<QStringList> rows = readCsvFile(out);
    QVERIFY(rows.size() >= 2);
    QVERIFY(rows.size() < 2 + 320);
}

// A file of the settings alone writes the settings and leaves the goods
// as the device holds them; the access password never reaches the file.
void TestCli::writeTakesOnlyTheFileSections()
{
    const QString settings = compact(device("2.5"));
    const QString path = dir.filePath("settings.csv");
    QCOMPARE(cli({"read", "--tables", "settings", "--out", path, "--driver-settings", settings}).code, 0);
    QList<QStringList> rows = readCsvFile(path);
    QCOMPARE(rows.value(0), QStringList{"Таблица настроек. 1.1"});
    int shopNumber = -1;
    for (int i = 2; i < rows.size(); ++i) {
        QVERIFY(rows.at(i).value(0) != "23" && rows.at(i).value(0) != "86");
        if (rows.at(i).value(0) == "1")
            shopNumber = i;
    }
    QVERIFY(shopNumber > 0);
    rows[shopNumber][2] = "9";
    QVERIFY(writeCsvFile(path, rows, false));
    QCOMPARE(cli({"read", "--out", dir.filePath("before.csv"), "--driver-settings", settings}).code, 0);

    const Run written = cli({"write", "--in", path, "--driver-settings", settings, "--result-json"});
    QVERIFY2(written.code == 0, qPrintable(written.err));
    QStringList tables;
    for (const QJsonValue &table : written.result.value("tables").toArray())
        tables << table.toObject().value("table").toString();
    QCOMPARE(tables, QStringList{"settings"});

    QCOMPARE(cli({"read", "--out", dir.filePath("after.csv"), "--driver-settings", settings}).code, 0);
    QList<QStringList> expected = readCsvFile(dir.filePath("before.csv"));
    for (QStringList &row : expected) {
        if (row.size() == 3 && row.at(0) == "1" && row.at(1) == "Номер ККТ в магазине")
            row[2] = "9";
    }
    QCOMPARE(readCsvFile(dir.filePath("after.csv")), expected);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
