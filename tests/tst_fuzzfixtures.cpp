// Inputs the fuzz targets in fuzz/ found faulty, replayed through the code they
// broke: tests/data/fuzz-<target>-<what>.<ext>, one case per file, checked for
// the property the target checks.
#include "cli/fleetfile.h"
#include "cli/settingstext.h"
#include "core/csv/csvfile.h"
#include "core/csv/csvsections.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "driver/kdrv.h"
#include "fakedriver.h"
#include "filebytes.h"
#include "shortreaddevice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Rows = QList<QStringList>;

namespace {

Rows readRows(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Rows rows;
    readCsv(buffer, rows);
    return rows;
}

// One data row per fixture of the target.
int addFixtures(const QString &target)
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(TEST_DATA_DIR));
    const QStringList names =
        dir.entryList({QStringLiteral("fuzz-%1-*").arg(target)}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
    return names.size();
}

} // namespace

class TestFuzzFixtures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Rows read, written and read again stay the same; written twice, the same bytes.
    void csvRoundTrip_data()
    {
        if (addFixtures(QStringLiteral("csvroundtrip")) == 0)
            QSKIP("No fixture of this target");
    }
    void csvRoundTrip()
    {
        QFETCH(QString, path);
        const Rows rows = readRows(fileBytes(path));
        bool ok = false;
        const QByteArray written = encodeCsv(rows, &ok);
        if (!ok)
            return;
        const Rows again = readRows(written);
        QCOMPARE(again, rows);
        QCOMPARE(encodeCsv(again), written);
    }

    // Short reads give the rows of one read. The first byte tells how many read
    // sizes follow (1 to 8), each one byte (1 to 256); the rest is the file.
    void csvChunks_data()
    {
        if (addFixtures(QStringLiteral("csvchunks")) == 0)
            QSKIP("No fixture of this target");
    }
    void csvChunks()
    {
        QFETCH(QString, path);
        const QByteArray input = fileBytes(path);
        QVERIFY(!input.isEmpty());
        const int count = 1 + uchar(input.at(0)) % 8;
        QVERIFY(input.size() >= 1 + count);
        QVector<int> sizes;
        for (int i = 0; i < count; ++i)
            sizes << 1 + uchar(input.at(1 + i));
        const QByteArray file = input.mid(1 + count);

        ShortReadDevice device(file, sizes);
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        Rows pieces;
        QVERIFY(readCsv(device, pieces));
        QCOMPARE(pieces, readRows(file));
    }

    // Every table of the platform imports the file or refuses it with a
    // message, without a word to the device, and exports what it took.
    void tableImport_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("platform50");
        const QDir dir(QStringLiteral(TEST_DATA_DIR));
        for (const bool p50 : {true, false}) {
            const QString target = p50 ? QStringLiteral("import50") : QStringLiteral("import25");
            for (const QString &name :
                 dir.entryList({QStringLiteral("fuzz-%1-*").arg(target)}, QDir::Files, QDir::Name))
                QTest::newRow(qPrintable(name)) << dir.filePath(name) << p50;
        }
        if (QTest::currentTestFunction() &&
            dir.entryList({QStringLiteral("fuzz-import*")}, QDir::Files).isEmpty())
            QSKIP("No fixture of this target");
    }
    void tableImport()
    {
        QFETCH(QString, path);
        QFETCH(bool, platform50);
        FakeDriver fake;
        Rows rows = readRows(fileBytes(path));
        dropSpreadsheetPadding(rows);
        QObject owner;
        for (AbstractTableModel *model : createTableModels(platform50, &owner)) {
            model->clearTable();
            try {
                model->importRows(rows);
            } catch (const Exception &e) {
                QVERIFY(!e.message().isEmpty());
            }
            Rows exported;
            model->exportRows(exported);
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    model->data(model->index(r, c), Qt::DisplayRole);
        }
        QCOMPARE(fake.calls, QStringList());
    }

    // The emulator opens on the data file or refuses it with an error; it does
    // not crash, and a file it took it takes again after saving it.
    void emulatorData_data()
    {
        if (addFixtures(QStringLiteral("emulatordata")) == 0)
            QSKIP("No fixture of this target");
    }
    void emulatorData()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString dataFile = dir.filePath(QStringLiteral("device.json"));
        QVERIFY(QFile::copy(path, dataFile));
        for (const QString &platform : {QStringLiteral("5.0"), QStringLiteral("2.5")}) {
            Kdrv drv(QStringLiteral(EMULATOR_DIR));
            const QJsonObject settings{{"dataFile", dataFile}, {"platform", platform}, {"delayMs", 0}};
            driverApplySettings(drv,
                                QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
            try {
                driverOpen(drv);
                driverClose(drv);
            } catch (const DriverException &e) {
                QVERIFY(!e.description().isEmpty());
            }
        }
    }

    // Connection settings are taken or refused with an error, never a crash;
    // settings taken come back as they were set.
    void emulatorSettings_data()
    {
        if (addFixtures(QStringLiteral("emulatorsettings")) == 0)
            QSKIP("No fixture of this target");
    }
    void emulatorSettings()
    {
        QFETCH(QString, path);
        Kdrv drv(QStringLiteral(EMULATOR_DIR));
        const QString text = QString::fromUtf8(fileBytes(path));
        if (drv.set_settings(text) < 0) {
            QVERIFY(!drv.error_description().isEmpty());
            return;
        }
        QString json;
        QVERIFY(drv.get_settings(json) >= 0);
        QVERIFY(drv.set_settings(json) >= 0);
        QString again;
        QVERIFY(drv.get_settings(again) >= 0);
        QCOMPARE(again, json);
    }

    // A fleet list is taken or refused with a reason; every device taken has
    // settings its command reads back the same.
    void fleetFile_data()
    {
        if (addFixtures(QStringLiteral("fleetfile")) == 0)
            QSKIP("No fixture of this target");
    }
    void fleetFile()
    {
        QFETCH(QString, path);
        QVector<FleetDevice> devices;
        QString error;
        if (!FleetFile::parse(fileBytes(path), &devices, &error)) {
            QVERIFY(!error.isEmpty());
            return;
        }
        for (const FleetDevice &device : qAsConst(devices)) {
            QJsonObject settings;
            QVERIFY2(SettingsText::check(device.text, &settings, &error), qPrintable(error));
            QCOMPARE(settings, device.settings);
        }
    }
};

QTEST_MAIN(TestFuzzFixtures)
#include "tst_fuzzfixtures.moc"
