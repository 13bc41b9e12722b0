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

// lemris-cli --fleet against three emulated devices, each with a data file
// and serial number of its own, every child a real lemris-cli process.
class TestCliFleet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readFleetWithAFailingDevice_data();
    void readFleetWithAFailingDevice();
    void syncFleetWritesTheChangesOnce();

private:
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };
    Run cli(const QStringList &arguments);
    QJsonObject device(int n, const QString &platform, const QJsonObject &extra = {}) const;
    static QString serial(int n)
    {
        return QStringLiteral("00720000000000%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    QString writeFleet(const QList<QJsonObject> &devices);

    QScopedPointer<QTemporaryDir> dir;
};

void TestCliFleet::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QVERIFY(QFileInfo(QStringLiteral(CLI_PROGRAM)).isExecutable());
}

TestCliFleet::Run TestCliFleet::cli(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath("config"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CLI_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
    } else {
        run.code = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QJsonObject TestCliFleet::device(int n, const QString &platform, const QJsonObject &extra) const
{
    QJsonObject settings{{"modelCode", 72},
                         {"platform", platform},
                         {"serialNumber", serial(n)},
                         {"dataFile", dir->filePath(QStringLiteral("device%1.json").arg(n))},
                         {"delayMs", 0}};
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
    QStringList arguments{"read", "--out", dir->filePath("backup-{serial}.csv"), "--fleet", fleet, "-j", "2"};
    if (json)
        arguments << "--json";
    const Run run = cli(arguments);
    QVERIFY2(run.code == 1, qPrintable(run.out + run.err));

    // Each device that answered is backed up under its own serial number,
    // byte for byte as a read of that device alone saves it.
    for (int n : {1, 3}) {
        const QString single = dir->filePath(QStringLiteral("single%1.csv").arg(n));
        const Run alone =
            cli({"read", "--out", single, "--driver-settings",
                 QString::fromUtf8(QJsonDocument(devices.at(n - 1)).toJson(QJsonDocument::Compact))});
        QVERIFY2(alone.code == 0, qPrintable(alone.err));
        const QByteArray backup = fileBytes(dir->filePath(QStringLiteral("backup-%1.csv").arg(serial(n))));
        QVERIFY(!backup.isEmpty());
        QCOMPARE(backup, fileBytes(single));
    }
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
        return;
    }
    const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    Run run = cli({"read", "--out", prices, "--driver-settings",
                   QString::fromUtf8(QJsonDocument(devices.at(0)).toJson(QJsonDocument::Compact))});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QString raised = dir->filePath("raised.csv");
    QVERIFY(raiseGoodsPrices(prices, raised, 3));

    const QStringList sync{"sync", "--in", raised, "--fleet", fleet, "-j", "2", "--json"};
    for (int pass : {1, 2}) {
        run = cli(sync);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        const QJsonArray outcomes = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(outcomes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject outcome = outcomes.at(i).toObject();
            QCOMPARE(outcome.value("serial").toString(), serial(i + 1));
            QJsonObject goods;
            for (const QJsonValue &table : outcome.value("tables").toArray()) {
                if (table.toObject().value("table").toString() == QLatin1String("goods"))
                    goods = table.toObject();
            }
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
        run = cli({"read", "--out", back, "--driver-settings",
                   QString::fromUtf8(QJsonDocument(devices.at(n - 1)).toJson(QJsonDocument::Compact))});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(fileBytes(back), fileBytes(raised));
    }
}

QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_clifleet.moc"
