#include "app/mainwindow.h"
#include "core/csv/csvfile.h"
#include "core/p25/commodity25record.h"
#include "core/p25/korvel25modelcommodities.h"
#include "core/settings/settingsstore.h"
#include "core/table/cellstate.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "fakedriver.h"
#include "grid/delegates/doubleitemdelegate.h"
#include "grid/delegates/editorrefusal.h"
#include "grid/delegates/listitemdelegate.h"
#include "grid/delegates/numberitemdelegate.h"
#include "grid/delegates/stringitemdelegate.h"
#include "grid/messageboxes.h"
#include "grid/viewsetup.h"

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(Commodity25Row)

namespace {

using M = Korvel25ModelCommodities;
using R = Commodity25Record;

constexpr uint32_t ParamTable = 65618;
constexpr uint32_t ParamRow = 65619;
constexpr uint32_t ParamField = 65620;
constexpr uint32_t ParamValue = 65621;
constexpr uint32_t ParamValueKind = 65759;

// A record byte by byte: the name (already in RU-866) padded with spaces,
// then hex strings of the 8 barcode bytes, the 8 price bytes, the eight code
// bytes (tax system, tax, department, flags, unit, payment subject, payment
// method, supplier) and, for an extended record, the 5 bytes after them.
QByteArray rawRecord(const QByteArray &name, const char *barcode, const char *price, const char *codes,
                     const char *extension = nullptr)
{
    QByteArray record = name;
    record.append(128 - name.size(), ' ');
    record += QByteArray::fromHex(barcode);
    record += QByteArray::fromHex(price);
    record += QByteArray::fromHex(codes);
    if (extension)
        record += QByteArray::fromHex(extension);
    return record;
}

QByteArray simpleRecord(int n, bool extended = false)
{
    QByteArray name = "Goods " + QByteArray::number(n);
    return rawRecord(name, "0000000000000460", "0000000000001000", "0102030004010401",
                     extended ? "0000FFFFFF" : nullptr);
}

Commodity25Row row(const QString &name, const QString &barcode, qint64 kopecks, bool used = true,
                   bool askPrice = false)
{
    Commodity25Row r;
    r.name = name;
    r.barcode = barcode;
    r.kopecks = kopecks;
    r.used = used;
    r.askPrice = askPrice;
    return r;
}

// The goods table of a 2.5 device behind a FakeDriver: records from 1,
// "no more records" (75) past the last one, writes stored in place.
struct Goods25Device
{
    QVector<QByteArray> records;
    QList<QPair<int, QByteArray>> writes;
    int reads = 0;
    int sizeQueries = 0;
    std::function<void(int)> afterRead;

    // `count` records; the device describes its record field as 152 or 157
    // bytes (query kind 1), empty table or not.
    Goods25Device(FakeDriver &fake, int count, bool extended)
    {
        for (int n = 1; n <= count; ++n)
            records << simpleRecord(n, extended);
        fake.device = [this, extended](FakeDriver &drv, const QString &call) {
            if (call == QLatin1String("query_data") && drv.params.value(65587).toInt() == 1) {
                if (drv.params.value(ParamTable).toInt() != 1 || drv.params.value(ParamField).toInt() != 0) {
                    drv.setError(7, QStringLiteral("Неверный параметр"));
                    return -1;
                }
                ++sizeQueries;
                drv.queueAnswer(65760, extended ? 157 : 152);
                return 0;
            }
            const bool raw = call == QLatin1String("read_device_setting_raw") ||
                             call == QLatin1String("write_device_setting_raw");
            if (!raw)
                return 0;
            if (drv.params.value(ParamTable).toInt() != 1 || drv.params.value(ParamField).toInt() != 0 ||
                drv.params.value(ParamValueKind).toInt() != 0) {
                drv.setError(7, QStringLiteral("Неверный параметр"));
                return -1;
            }
            const int n = drv.params.value(ParamRow).toInt();
            const bool write = call == QLatin1String("write_device_setting_raw");
            if (write && n > records.size() && n <= R::RecordCount) // the table grows to the record
                records.resize(n);
            if (n < 1 || n > records.size()) {
                drv.setError(75, QStringLiteral("Нет записи"));
                return -1;
            }
            if (write) {
                const QByteArray record = drv.params.value(ParamValue).toByteArray();
                writes.append({n, record});
                records[n - 1] = record;
                return 0;
            }
            drv.queueAnswer(ParamValue, records.at(n - 1));
            ++reads;
            if (afterRead)
                afterRead(reads);
            return 0;
        };
    }
};

QList<QStringList> fixture(const QString &name)
{
    return readCsvFile(QStringLiteral(TEST_DATA_DIR "/") + name);
}

const QStringList header12{"Id",
                           "Название",
                           "Штрихкод",
                           "Цена",
                           "Система налогообложения",
                           "Номер налога",
                           "Секция",
                           "Флаги",
                           "Ед. изм.",
                           "Предмет расчета",
                           "Способ расчета",
                           "Поставщик"};

// A one-row import file over the 12 columns, with one cell replaced.
QList<QStringList> fileWith(int column, const QString &value)
{
    QStringList cells{"1", "Хлеб", "460", "4650", "1", "2", "3", "1", "4", "1", "4", "5"};
    cells[column] = value;
    return {{"Таблица товаров. 1.1"}, header12, cells, {}};
}

} // namespace

class TestKorvel25ModelCommodities : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<M> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    QVariant background(int r, int c) const { return model->data(model->index(r, c), CellStateRole); }

    // The first line the import leaves out, as an open lists it; the import
    // takes the rest.
    QString importError(const QList<QStringList> &file)
    {
        const QStringList bad = model->checkFile(file).badLines;
        model->importRows(file);
        return bad.value(0);
    }

    static QString emulatorSettings(const QTemporaryDir &dir, int recordLength)
    {
        const QJsonObject settings{{"dataFile", dir.filePath(QStringLiteral("device.json"))},
                                   {"platform", "2.5"},
                                   {"recordLength", recordLength},
                                   {"delayMs", 0}};
        return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    }

    // The emulated 2.5 device with its data file in `dir`, answering driverInstance().
    std::unique_ptr<Kdrv> connectEmulator(const QTemporaryDir &dir, int recordLength)
    {
        fake.reset();
        auto drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
        driverApplySettings(*drv, emulatorSettings(dir, recordLength));
        driverOpen(*drv);
        setDriverInstanceOverride(drv.get());
        return drv;
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        fake = std::make_unique<FakeDriver>();
        model = std::make_unique<M>();
        tester = std::make_unique<QAbstractItemModelTester>(model.get());
    }

    void cleanup()
    {
        tester.reset();
        model.reset();
        fake.reset();
        setDriverInstanceOverride(nullptr);
    }

    void records_data()
    {
        QTest::addColumn<Commodity25Row>("row");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<Commodity25Row>("decoded");

        Commodity25Row plain = row(QStringLiteral("Молоко №1"), QStringLiteral("4600000000001"), 29);
        plain.taxSystem = 2;
        plain.taxNumber = 6;
        plain.department = 5;
        plain.unitNumber = 16;
        plain.paymentSubject = 26;
        plain.paymentMethod = 7;
        plain.supplierNumber = 16;
        const QByteArray plainRecord = rawRecord("\x8C\xAE\xAB\xAE\xAA\xAE \x24\x31", "0004600000000001",
                                                 "0000000000000029", "02060500101A0710");
        QTest::newRow("basic") << plain << false << plainRecord << plain;

        Commodity25Row marked = plain;
        marked.marking = 17485;
        QTest::newRow("extended, GS1")
            << marked << true << plainRecord + QByteArray::fromHex("444DFFFFFF") << marked;

        // The editor's highest price, 2^40 - 1 kopecks.
        Commodity25Row highest =
            row(QString(), QStringLiteral("9999999999999999"), 1099511627775, true, true);
        highest.marking = 65535;
        QTest::newRow("highest digits, ask price")
            << highest << true
            << rawRecord("", "9999999999999999", "0001099511627775", "0101010100010100", "FFFFFFFFFF")
            << highest;

        // Sixteen nines of kopecks: more digits than a double holds exactly.
        Commodity25Row dearest = row(QString(), QStringLiteral("1"), 9999999999999999);
        QTest::newRow("highest price")
            << dearest << false << rawRecord("", "0000000000000001", "9999999999999999", "0101010000010100")
            << dearest;

        Commodity25Row zeros = row(QString(), QStringLiteral("00001234567890123456"), 100);
        Commodity25Row zerosRead = zeros;
        zerosRead.barcode = QStringLiteral("1234567890123456");
        QTest::newRow("leading zeros are not digits")
            << zeros << false << rawRecord("", "1234567890123456", "0000000000000100", "0101010000010100")
            << zerosRead;

        Commodity25Row empty = row(QString(), QString(), 0);
        Commodity25Row zero = empty;
        zero.barcode = QStringLiteral("0");
        const QByteArray emptyRecord =
            rawRecord("", "0000000000000000", "0000000000000000", "0101010000010100");
        QTest::newRow("empty barcode reads as 0") << empty << false << emptyRecord << zero;
        QTest::newRow("barcode 0") << zero << false << emptyRecord << zero;

        Commodity25Row unused = row(QStringLiteral("Снят"), QStringLiteral("123"), 100, false, true);
        Commodity25Row unusedRead = unused;
        unusedRead.askPrice = false;
        QTest::newRow("not in use") << unused << false
                                    << rawRecord("\x91\xAD\xEF\xE2", "0000000000000123", "0000000000000100",
                                                 "010101FF00010100")
                                    << unusedRead;
    }

    void records()
    {
        QFETCH(Commodity25Row, row);
        QFETCH(bool, extended);
        QFETCH(QByteArray, record);
        QFETCH(Commodity25Row, decoded);

        const QByteArray encoded = R::encode(row, extended);
        QCOMPARE(encoded.size(), extended ? 157 : 152);
        QCOMPARE(encoded.left(128), record.left(128));
        QCOMPARE(encoded.mid(128).toHex(), record.mid(128).toHex());
        const Commodity25Row back = R::decode(record);
        QVERIFY(back == decoded);
        QCOMPARE(back.name, decoded.name);
        QCOMPARE(back.barcode, decoded.barcode);
        QCOMPARE(back.kopecks, decoded.kopecks);
    }

    // The name field is 128 bytes whatever the name: a long name is cut,
    // characters the code page lacks leave spaces, guillemets become quotes.
    void nameFieldStaysInPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("200 characters") << QString(200, QLatin1Char('x')) << QByteArray(128, 'x');
        QTest::newRow("128 and a dropped one")
            << QString(127, QLatin1Char('y')) + QChar(0x00E9) + QLatin1Char('z')
            << QByteArray(127, 'y') + 'z';
        QTest::newRow("guillemets") << QStringLiteral("«A»") << QByteArray("\"A\"") + QByteArray(125, ' ');
    }

    void nameFieldStaysInPlace()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, field);
        const QByteArray record = R::encode(row(name, QStringLiteral("77"), 100), false);
        QCOMPARE(record.size(), 152);
        QCOMPARE(record.left(128), field.leftJustified(128, ' '));
        QCOMPARE(record.mid(128, 8).toHex(), QByteArray("0000000000000077"));
    }

    // A barcode that is not digits or does not fit the 16 digits, or a price
    // outside them, has no record: nothing half-right (such as a barcode 0)
    // is produced.
    void unstorableRows_data()
    {
        QTest::addColumn<Commodity25Row>("row");
        QTest::addColumn<int>("problem");
        QTest::newRow("17 digits") << row(QString(), QStringLiteral("12345678901234567"), 1)
                                   << int(R::BarcodeTooLong);
        QTest::newRow("20 digits") << row(QString(), QStringLiteral("99999999999999999999"), 1)
                                   << int(R::BarcodeTooLong);
        QTest::newRow("letters") << row(QString(), QStringLiteral("46O1"), 1) << int(R::BarcodeNotDigits);
        QTest::newRow("space") << row(QString(), QStringLiteral(" 123"), 1) << int(R::BarcodeNotDigits);
        QTest::newRow("sign") << row(QString(), QStringLiteral("+123"), 1) << int(R::BarcodeNotDigits);
        QTest::newRow("Arabic-Indic digits")
            << row(QString(), QStringLiteral("\u0661\u0662"), 1) << int(R::BarcodeNotDigits);
        QTest::newRow("negative price") << row(QString(), QString(), -1) << int(R::PriceOutOfRange);
        QTest::newRow("price over 16 digits")
            << row(QString(), QString(), 10000000000000000) << int(R::PriceOutOfRange);
    }

    void unstorableRows()
    {
        QFETCH(Commodity25Row, row);
        QFETCH(int, problem);
        QCOMPARE(int(R::problem(row)), problem);
        QVERIFY(R::encode(row, false).isEmpty());
        QVERIFY(R::encode(row, true).isEmpty());
    }

    void readEndsQuietlyAtNoMoreRecords()
    {
        fake->queueAnswer(ParamValue, simpleRecord(1));
        fake->queueAnswer(ParamValue, simpleRecord(2));
        fake->queueAnswer(ParamValue, simpleRecord(3));
        fake->failAt(QStringLiteral("read_device_setting_raw"), 75, QStringLiteral("Нет записи"), 4);
        QSignalSpy steps(model.get(), &M::step);

        model->readFromDevice();

        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(steps.count(), 3);
        QCOMPARE(model->data(model->index(2, M::Name)).toString(), QStringLiteral("Goods 3"));
        QCOMPARE(model->data(model->index(2, M::Price)).toString(), QStringLiteral("10.00"));
        QVERIFY(!background(0, M::Name).isValid());
        QCOMPARE(model->writeStepCount(), 0);
        // Each record: table, row, field, value kind, then the read.
        QCOMPARE(fake->calls.mid(0, 6),
                 QStringList({"set_param_int(65618, 1)", "set_param_int(65619, 1)", "set_param_int(65620, 0)",
                              "set_param_int(65759, 0)", "read_device_setting_raw()",
                              "get_param_bytearray(65621)"}));
        QCOMPARE(fake->callsMatching({"read_device_setting_raw"}).size(), 4);
    }

    // 75 ends the table only as the read's own answer: from the getter or an
    // address setter it is a failure.
    void endCodeFromAnotherCallIsAFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("occurrence");
        QTest::newRow("getter") << QStringLiteral("get_param_bytearray") << 3;
        QTest::newRow("address") << QStringLiteral("set_param_int") << 10;
    }

    void endCodeFromAnotherCallIsAFailure()
    {
        QFETCH(QString, failing);
        QFETCH(int, occurrence);
        for (int n = 1; n <= 5; ++n)
            fake->queueAnswer(ParamValue, simpleRecord(n));
        fake->failAt(failing, 75, QStringLiteral("Нет записи"), occurrence);
        QVERIFY_EXCEPTION_THROWN(model->readFromDevice(), DriverException);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fake->callsMatching({"read_device_setting_raw"}).size(), occurrence == 3 ? 3 : 2);
        QCOMPARE(model->rowCount(), 2); // the records before the failing one
    }

    void readPublishesBatchesOf51_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("published"); // rows after each reset, after the clear
        QTest::newRow("50") << 50 << QList<int>{50};
        QTest::newRow("51") << 51 << QList<int>{51};
        QTest::newRow("103") << 103 << QList<int>{51, 102, 103};
    }

    void readPublishesBatchesOf51()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, published);
        Goods25Device device(*fake, count, false);
        QList<int> rowsAtReset;
        QList<int> readsAtReset;
        const auto onPublished = [&] {
            rowsAtReset << model->rowCount();
            readsAtReset << device.reads;
        };
        connect(model.get(), &QAbstractItemModel::modelReset, this, onPublished);
        connect(model.get(), &QAbstractItemModel::rowsInserted, this, onPublished);

        model->readFromDevice();

        QCOMPARE(rowsAtReset.takeFirst(), 0); // the clear
        QCOMPARE(rowsAtReset, published);
        if (count == 51)
            QCOMPARE(readsAtReset.last(), 51); // published at the 51st, before probing the 52nd
    }

    void readFailureKeepsRowsBeforeIt_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("150-byte record")
            << QByteArray(150, '\0') << 11
            << QStringLiteral("Некорректный размер данных (150, ожидается 152 или 157)");
        QTest::newRow("driver error") << QByteArray() << 3 << QStringLiteral("Нет связи");
    }

    void readFailureKeepsRowsBeforeIt()
    {
        QFETCH(QByteArray, bad);
        QFETCH(int, code);
        QFETCH(QString, text);
        Goods25Device device(*fake, 53, false);
        if (!bad.isEmpty())
            device.records[52] = bad;
        else
            fake->failAt(QStringLiteral("read_device_setting_raw"), code, text, 53);

        try {
            model->readFromDevice();
            QFAIL("the read should fail");
        } catch (const DriverException &e) {
            QCOMPARE(e.code(), code);
            QCOMPARE(e.description(), text);
        }
        QCOMPARE(model->rowCount(), 52); // every record before the failing one, published or not
    }

    void cancelKeepsWhatWasRead()
    {
        Goods25Device device(*fake, 100, false);
        device.afterRead = [this](int reads) {
            if (reads == 3)
                model->markReadCanceled();
        };
        model->readFromDevice();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(device.reads, 3);
        QVERIFY(!background(2, M::Barcode).isValid());

        // The next read starts afresh.
        device.afterRead = nullptr;
        model->readFromDevice();
        QCOMPARE(model->rowCount(), 100);
    }

    // The record size decides whether the marking exists: editable column,
    // CSV column and the bytes written.
    void recordSizeDecidesMarking_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::newRow("152 bytes") << false;
        QTest::newRow("157 bytes") << true;
    }

    void recordSizeDecidesMarking()
    {
        QFETCH(bool, extended);
        Goods25Device device(*fake, 2, extended);
        model->readFromDevice();
        QCOMPARE(model->extendedRecord(), extended);
        QCOMPARE(bool(model->flags(model->index(0, M::Marking)) & Qt::ItemIsEditable), extended);

        QList<QStringList> csv{{"stale"}};
        model->exportRows(csv);
        QCOMPARE(csv.size(), 4);
        QCOMPARE(csv.at(0), QStringList{"Таблица товаров. 1.1"});
        QCOMPARE(csv.at(1).size(), extended ? 13 : 12);
        QCOMPARE(csv.at(1).last(),
                 extended ? QStringLiteral("Признак маркировки") : QStringLiteral("Поставщик"));
        QCOMPARE(csv.at(2).size(), csv.at(1).size());

        // A record without the field takes no marking.
        QCOMPARE(model->setData(model->index(1, M::Marking), 17485), extended);
        QVERIFY(model->setData(model->index(1, M::Department), 2));
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.size(), 1);
        QCOMPARE(device.writes.first().first, 2);
        QCOMPARE(device.writes.first().second.size(), extended ? 157 : 152);
        if (extended)
            QCOMPARE(device.writes.first().second.mid(152).toHex(), QByteArray("444dffffff"));
    }

    void exportCells()
    {
        model->importRows(
            {{"t"}, header12, {"3", "Соль", "0", "29", "0", "1", "1", "0", "0", "1", "4", "0"}, {}});
        QList<QStringList> csv;
        QSignalSpy steps(model.get(), &M::step);
        model->exportRows(csv);
        QCOMPARE(steps.count(), 3);
        // Record numbers the file skipped are no records: they stay out.
        QCOMPARE(csv.size(), 3);
        QCOMPARE(csv.at(1), header12);
        QCOMPARE(csv.at(2), QStringList({"3", "Соль", "", "29", "0", "1", "1", "0", "0", "1", "4", "0"}));
        // Rows not in use are exported too, with 255.
        QVERIFY(model->setData(model->index(0, M::Name), QStringLiteral("Вода")));
        QVERIFY(model->setData(model->index(0, M::Used), Qt::Unchecked, Qt::CheckStateRole));
        model->exportRows(csv);
        QCOMPARE(csv.size(), 4);
        QCOMPARE(csv.at(2), QStringList({"1", "Вода", "", "0", "1", "1", "1", "255", "0", "1", "1", "0"}));
    }

    // A 2.5 backup holds every record: a record number the file skips says
    // nothing of the device's record. Over a read it stays as read, and the
    // columns the file lacks keep the device's values.
    void gapsAndMissingColumnsOverRead()
    {
        Goods25Device device(*fake, 5, false);
        model->readFromDevice();
        QCoreApplication::sendPostedEvents();
        const QList<QStringList> file{{"Таблица товаров. 1.1"},
                                      {"Id", "Название", "Цена"},
                                      {"2", "Goods 2", "1000"},
                                      {"5", "Хлеб", "2000"},
                                      {}};
        model->setImportOverRead(true);
        model->importRows(file);
        model->setImportOverRead(false);
        QCoreApplication::sendPostedEvents();

        QCOMPARE(model->rowCount(), 5);
        for (int r = 0; r < 4; ++r) {
            QVERIFY2(!model->isRowChanged(r), qPrintable(QString::number(r)));
            QCOMPARE(model->data(model->index(r, M::Name)).toString(), QStringLiteral("Goods %1").arg(r + 1));
        }
        QVERIFY(model->isRowChanged(4));
        QCOMPARE(model->data(model->index(4, M::Name)).toString(), QStringLiteral("Хлеб"));
        QCOMPARE(model->data(model->index(4, M::TaxNumber), Qt::EditRole).toLongLong(), 2);
        QCOMPARE(model->data(model->index(4, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Checked));

        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.size(), 1);
        QCOMPARE(device.writes.at(0).first, 5);
        QCOMPARE(device.writes.at(0).second.mid(144), simpleRecord(5).mid(144));
    }

    // With nothing read, a record number the file skips is never written nor
    // saved, until the user fills it in.
    void gapsOverNothingReadStayOut()
    {
        Goods25Device device(*fake, 5, false);
        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->writeStepCount(), 2);
        QList<QStringList> csv;
        model->exportRows(csv);
        QCOMPARE(csv.size(), 4);
        QCOMPARE(csv.at(2).first(), QStringLiteral("2"));
        QCOMPARE(csv.at(3).first(), QStringLiteral("5"));

        QVERIFY(model->setData(model->index(0, M::Name), QStringLiteral("Соль")));
        QVERIFY(model->setData(model->index(4, M::Marking), 0)); // a basic device
        QCOMPARE(model->writeStepCount(), 3);
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.size(), 3);
        QCOMPARE(device.writes.at(0).first, 1);
        QCOMPARE(device.writes.at(1).first, 2);
        QCOMPARE(device.writes.at(2).first, 5);
        QCOMPARE(device.records.at(2), simpleRecord(3));
    }

    void writeSendsOnlyChangedRows()
    {
        Goods25Device device(*fake, 4, false);
        model->readFromDevice();
        fake->clearCalls();
        fake->paramLog.clear();

        // One kopeck up is a change; a tenth of a kopeck is not.
        QVERIFY(model->setData(model->index(1, M::Price), 10.01));
        QVERIFY(model->setData(model->index(2, M::Price), 10.004));
        QVERIFY(model->setData(model->index(3, M::Used), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(background(1, M::Price), stateValue(Changed));
        QVERIFY(!background(1, M::Name).isValid());
        QVERIFY(!background(2, M::Price).isValid());
        QCOMPARE(background(3, M::Used), stateValue(Changed));
        QCOMPARE(model->writeStepCount(), 2);

        QSignalSpy steps(model.get(), &M::step);
        QVERIFY(model->writeToDevice());
        QCOMPARE(steps.count(), 2);
        QCOMPARE(device.writes.size(), 2);
        QCOMPARE(device.writes.at(0).first, 2);
        QCOMPARE(device.writes.at(0).second.mid(136, 8).toHex(), QByteArray("0000000000001001"));
        QCOMPARE(device.writes.at(1).first, 4);
        QCOMPARE(static_cast<uchar>(device.writes.at(1).second.at(147)), uchar(0xFF));
        QCOMPARE(fake->paramLog.size(), 10);
        QCOMPARE(fake->paramLog.at(0).first, ParamTable);
        QCOMPARE(fake->paramLog.at(1).first, ParamRow);
        QCOMPARE(fake->paramLog.at(2).first, ParamField);
        QCOMPARE(fake->paramLog.at(3).first, ParamValueKind);
        QCOMPARE(fake->paramLog.at(4).first, ParamValue);
        // Records are written without a commit and without reading first.
        QVERIFY(fake->callsMatching({"commit_settings", "read_device_setting_raw"}).isEmpty());

        model->acceptChanges();
        QCOMPARE(model->writeStepCount(), 0);
        QVERIFY(!background(1, M::Price).isValid());
    }

    // Rows from a file, with no read since the model was made: the device's
    // record size is asked once before the first write: record 1 shows it,
    // and an empty table, which has no record 1, describes its record field.
    void writeAfterImportLearnsRecordSize_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<int>("records");
        QTest::newRow("152 bytes") << false << 5;
        QTest::newRow("157 bytes") << true << 5;
        QTest::newRow("152 bytes, empty table") << false << 0;
        QTest::newRow("157 bytes, empty table") << true << 0;
    }

    void writeAfterImportLearnsRecordSize()
    {
        QFETCH(bool, extended);
        QFETCH(int, records);
        Goods25Device device(*fake, records, extended);
        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        if (!extended)
            QVERIFY(model->setData(model->index(4, M::Marking), 0));
        // Records 2 and 5: the record numbers the file skips are none to write.
        QCOMPARE(model->writeStepCount(), 2);
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.reads, records > 0 ? 1 : 0);
        QCOMPARE(device.sizeQueries, records > 0 ? 0 : 1);
        // Before the first write: record 1, then (empty table) the field's size.
        QStringList asked{"read_device_setting_raw()"};
        if (records == 0)
            asked << "set_param_int(65587, 1)"
                  << "query_data()"
                  << "get_param_int(65760)";
        const QStringList beforeWrite =
            fake->calls.mid(0, fake->calls.indexOf(QStringLiteral("write_device_setting_raw()")));
        QCOMPARE(beforeWrite.filter(QRegularExpression(QStringLiteral(
                     "^(read_device|query_data|get_param_int\\(65760|set_param_int\\(65587)"))),
                 asked);
        QCOMPARE(device.writes.size(), 2);
        for (const auto &write : qAsConst(device.writes))
            QCOMPARE(write.second.size(), extended ? 157 : 152);
        QCOMPARE(model->extendedRecord(), extended);
        QCOMPARE(R::decode(device.records.at(4)).marking, extended ? 17485 : 0);

        model->clearTable();
        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        if (!extended)
            QVERIFY(model->setData(model->index(4, M::Marking), 0));
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.reads + device.sizeQueries, 1); // known from now on
    }

    // A barcode the record cannot hold exactly is refused with a reason;
    // the cell keeps its value.
    void barcodeRefusedInEditor_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("17 digits") << "12345678901234567"
                                   << "длиннее 16 цифр";
        QTest::newRow("letters") << "46O0"
                                 << "только цифры";
        QTest::newRow("inner space") << "46 0"
                                     << "только цифры";
    }

    void barcodeRefusedInEditor()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, reason);
        Goods25Device device(*fake, 3, false);
        model->readFromDevice();
        QSignalSpy refused(model.get(), &M::editRefused);

        QVERIFY(!model->setData(model->index(2, M::Barcode), barcode));
        QCOMPARE(model->data(model->index(2, M::Barcode)).toString(), QStringLiteral("460"));
        QCOMPARE(refused.count(), 1);
        const QString text = refused.first().first().toString();
        QVERIFY2(text.contains(QStringLiteral("строке 3")) && text.contains(reason), qPrintable(text));

        QVERIFY(model->setData(model->index(2, M::Barcode), QStringLiteral("1234567890123456")));
        QVERIFY(model->setData(model->index(1, M::Barcode), QStringLiteral("00001234567890123456")));
        QCOMPARE(refused.count(), 1);
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.at(0).second.mid(128, 8).toHex(), QByteArray("1234567890123456"));
    }

    // A typed name is kept as the device will hold it; a character the code
    // page lacks refuses the edit, naming the character.
    void nameTakesCodePage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // empty: refused
        QTest::addColumn<QString>("unheld"); // the character the refusal names
        QTest::newRow("guillemets") << "Тест «ёлка» №5"
                                    << "Тест \"ёлка\" №5"
                                    << "";
        QTest::newRow("page's own signs") << "Ә $1 — €2"
                                          << "Ә $1 — €2"
                                          << "";
        QTest::newRow("outer spaces") << "  Хлеб  "
                                      << "Хлеб"
                                      << "";
        QTest::newRow("en dash") << "Тест «ёлка» №5 – ok"
                                 << ""
                                 << "–";
        QTest::newRow("accented letter") << "Café"
                                         << ""
                                         << "é";
        QTest::newRow("emoji") << "Торт \U0001F382"
                               << ""
                               << "\U0001F382";
    }

    void nameTakesCodePage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, unheld);
        Goods25Device device(*fake, 2, true);
        model->readFromDevice();
        QSignalSpy refused(model.get(), &M::editRefused);

        const QModelIndex name = model->index(1, M::Name);
        QCOMPARE(model->setData(name, typed), !shown.isEmpty());
        if (shown.isEmpty()) {
            QCOMPARE(model->data(name).toString(), QStringLiteral("Goods 2"));
            QCOMPARE(refused.count(), 1);
            const QString text = refused.first().first().toString();
            QVERIFY2(text.contains(QStringLiteral("«%1»").arg(unheld)) &&
                         text.contains(QStringLiteral("строке 2")),
                     qPrintable(text));
            QCOMPARE(model->writeStepCount(), 0);
            return;
        }
        QCOMPARE(refused.count(), 0);
        QCOMPARE(model->data(name).toString(), shown);
        QCOMPARE(model->data(name, Qt::EditRole).toString(), shown);
        // What is shown is what the device gives back.
        QVERIFY(model->writeToDevice());
        QCOMPARE(R::decode(device.records.at(1)).name, shown);
    }

    // A file may hold any barcode; the write refuses the whole table before
    // anything reaches the device.
    void overlongBarcodeRefusedAtWrite()
    {
        Goods25Device device(*fake, 3, false);
        model->readFromDevice();
        QVERIFY(model->setData(model->index(0, M::Name), QStringLiteral("Новое")));
        model->clearTable();
        model->importRows(
            {{"t"},
             header12,
             {"1", "Хлеб", "460", "4650", "1", "2", "3", "1", "4", "1", "4", "5"},
             {"2", "Соль", "123456789012345678", "2900", "1", "2", "3", "1", "4", "1", "4", "5"},
             {}});
        try {
            model->writeToDevice();
            QFAIL("the write should be refused");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(QStringLiteral("строке 2")), qPrintable(e.message()));
        }
        QVERIFY(device.writes.isEmpty());
    }

    void importFixture()
    {
        Goods25Device device(*fake, 1, true);
        model->readFromDevice(); // a 157-byte device takes the marking column
        model->clearTable();
        QSignalSpy steps(model.get(), &M::step);

        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));

        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(steps.count(), 5);
        // Ids 2 and 5: the record numbers the file skips are no rows to write.
        QCOMPARE(model->writeStepCount(), 2);
        QVERIFY(!background(0, M::Name).isValid());
        QCOMPARE(background(1, M::Name), stateValue(Changed));
        const Commodity25Row defaults;
        for (int r : {0, 2, 3}) {
            QCOMPARE(model->data(model->index(r, M::Name)).toString(), QString());
            QCOMPARE(model->data(model->index(r, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QCOMPARE(model->data(model->index(r, M::TaxSystem), Qt::EditRole).toLongLong(),
                     defaults.taxSystem);
        }
        // Id 2 twice: the later row wins (flags 0: in use, no price asked).
        QCOMPARE(model->data(model->index(1, M::Name)).toString(), QStringLiteral("Соль"));
        QCOMPARE(model->data(model->index(1, M::Barcode)).toString(), QString());
        QCOMPARE(model->data(model->index(1, M::Price)).toString(), QStringLiteral("0.29"));
        QCOMPARE(model->data(model->index(1, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->data(model->index(1, M::AskPrice), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Id 5: flags 1, barcode 000123, marking kept on a 157-byte device,
        // the name as the device's code page keeps it.
        QCOMPARE(model->data(model->index(4, M::Name)).toString(), QStringLiteral("Хлеб \"Бородинский\""));
        QCOMPARE(model->data(model->index(4, M::Barcode)).toString(), QStringLiteral("123"));
        QCOMPARE(model->data(model->index(4, M::Price)).toString(), QStringLiteral("46.50"));
        QCOMPARE(model->data(model->index(4, M::Department)).toLongLong(), 3);
        QCOMPARE(model->data(model->index(4, M::UnitNumber)).toLongLong(), 4);
        QCOMPARE(model->data(model->index(4, M::SupplierNumber)).toLongLong(), 5);
        QCOMPARE(model->data(model->index(4, M::PaymentMethod)).toString(), QStringLiteral("Полный расчет"));
        QCOMPARE(model->data(model->index(4, M::Marking)).toString(), QStringLiteral("GS1"));
        QCOMPARE(model->data(model->index(4, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->data(model->index(4, M::AskPrice), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The open names the line whose name changed (Id 5 is line 3).
        QVERIFY2(model->importProblem().contains(QStringLiteral("строки файла: 3)")),
                 qPrintable(model->importProblem()));
    }

    // The file's marking is kept whatever the device's record size, known
    // or not yet: it is never replaced by 0, and a save keeps the column.
    void importKeepsMarking_data()
    {
        QTest::addColumn<int>("readFirst"); // 0: nothing read, else the record size read
        QTest::newRow("nothing read") << 0;
        QTest::newRow("152 bytes read") << 152;
        QTest::newRow("157 bytes read") << 157;
    }

    void importKeepsMarking()
    {
        QFETCH(int, readFirst);
        Goods25Device device(*fake, 1, readFirst == 157);
        if (readFirst) {
            model->readFromDevice();
            model->clearTable();
        }
        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        QCOMPARE(model->data(model->index(4, M::Marking), Qt::EditRole).toLongLong(), 17485);
        QCOMPARE(model->data(model->index(4, M::Marking)).toString(), QStringLiteral("GS1"));
        QVERIFY(model->flags(model->index(4, M::Marking)) & Qt::ItemIsEditable);
        QList<QStringList> csv;
        model->exportRows(csv);
        QCOMPARE(csv.at(1).last(), QStringLiteral("Признак маркировки"));
        QCOMPARE(csv.size(), 4); // Ids 2 and 5: the file's gaps stay gaps
        QCOMPARE(csv.at(3).last(), QStringLiteral("17485"));
    }

    // A device whose records have no marking field refuses a marked row
    // before anything is written; cleared, the marking is not in the way.
    void writeRefusesMarkingOnBasicDevice()
    {
        Goods25Device device(*fake, 5, false);
        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        try {
            model->writeToDevice();
            QFAIL("the write should be refused");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(QStringLiteral("строке 5")) &&
                         e.message().contains(QStringLiteral("маркировки")),
                     qPrintable(e.message()));
        }
        QVERIFY(device.writes.isEmpty());
        QVERIFY(model->flags(model->index(4, M::Marking)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(3, M::Marking)) & Qt::ItemIsEditable));
        QVERIFY(model->setData(model->index(4, M::Marking), 0));
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.size(), 2); // Ids 2 and 5: the file's gaps are none to write
        QCOMPARE(device.writes.at(1).second.size(), 152);
    }

    // Names the code page changes are shown as the device will hold them,
    // and the open says which lines changed.
    void importReportsChangedNames()
    {
        QList<QStringList> file = fileWith(1, QStringLiteral("Тест «ёлка» №5 – ok"));
        QStringList second = file.at(2);
        second[0] = QStringLiteral("2");
        second[1] = QStringLiteral("Соль");
        file.insert(3, second);
        QStringList third = second;
        third[0] = QStringLiteral("3");
        third[1] = QStringLiteral("Кофе «Арабика»");
        file.insert(4, third);
        QCOMPARE(importError(file), QString());
        QCOMPARE(model->data(model->index(0, M::Name)).toString(), QStringLiteral("Тест \"ёлка\" №5  ok"));
        QCOMPARE(model->data(model->index(1, M::Name)).toString(), QStringLiteral("Соль"));
        QCOMPARE(model->data(model->index(2, M::Name)).toString(), QStringLiteral("Кофе \"Арабика\""));
        QVERIFY2(model->importProblem().contains(QStringLiteral("строки файла: 3, 5)")),
                 qPrintable(model->importProblem()));
    }

    // Files saved from a 5.0 device mark records not in use with bit 7
    // (128, 129): they must not come back into use. The section ends at the
    // empty line, before the next table's section.
    void importFrom50File()
    {
        model->importRows(fixture(QStringLiteral("goods25-from50.csv")));
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->data(model->index(0, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model->data(model->index(1, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model->data(model->index(2, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->data(model->index(2, M::AskPrice), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->data(model->index(2, M::PaymentSubject), Qt::EditRole).toLongLong(), 4);
    }

    void importFieldCountMessage()
    {
        QCOMPARE(importError(fixture(QStringLiteral("goods25-shortrow.csv"))),
                 QStringLiteral("В строке 4 недостаточно параметров (ожидается 12, найдено 11)"));
        // The short row is left out; the row before it goes in.
        QCOMPARE(model->rowCount(), 1);
    }

    // A value that is not a number, or does not fit its field, leaves its
    // line out with the message of its column.
    void importRefusesBadCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const auto msg = [](const char *field, const char *value) {
            return QStringLiteral("Неверный формат поля \"%1\" строки 3 - <%2>")
                .arg(QString::fromUtf8(field), QString::fromUtf8(value));
        };
        QTest::newRow("Id letters") << 0 << "x1" << msg("Id", "x1");
        QTest::newRow("price letters") << 3 << "12a" << msg("Цена", "12a");
        QTest::newRow("price negative") << 3 << "-1" << msg("Цена", "-1");
        QTest::newRow("price 17 digits") << 3 << "10000000000000000" << msg("Цена", "10000000000000000");
        QTest::newRow("price with decimals") << 3 << "4650.5" << msg("Цена", "4650.5");
        QTest::newRow("barcode letters") << 2 << "46O1" << msg("Штрихкод", "46O1");
        QTest::newRow("barcode inner space") << 2 << "460 1" << msg("Штрихкод", "460 1");
        QTest::newRow("barcode sign") << 2 << "-460" << msg("Штрихкод", "-460");
        QTest::newRow("supplier 300") << 11 << "300" << msg("Поставщик", "300");
        QTest::newRow("department -1") << 6 << "-1" << msg("Секция", "-1");
        QTest::newRow("tax system 256") << 4 << "256" << msg("Система налогообложения", "256");
        QTest::newRow("tax 1.5") << 5 << "1.5" << msg("Номер налога", "1.5");
        QTest::newRow("flags 256") << 7 << "256" << msg("Флаги", "256");
        QTest::newRow("unit empty") << 8 << "" << msg("Ед. изм.", "");
        QTest::newRow("subject 999") << 9 << "999" << msg("Предмет расчета", "999");
        QTest::newRow("method x") << 10 << "x" << msg("Способ расчета", "x");
        // The device would cut a name at its NUL: refused, and not echoed.
        const QString noControl =
            QStringLiteral("Неверный формат поля \"Название\" строки 3: нужен текст без "
                           "управляющих символов (табуляции, перевода строки и других)");
        QTest::newRow("name with a NUL")
            << 1 << QStringLiteral("Ну") + QChar(0) + QStringLiteral("ль") << noControl;
        QTest::newRow("name with a tab") << 1 << QStringLiteral("Хлеб\tбелый") << noControl;
        QTest::newRow("name with a line break") << 1 << QStringLiteral("Хлеб\r\nбелый") << noControl;
    }

    void importRefusesBadCells()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QCOMPARE(importError(fileWith(column, value)), message);
        QCOMPARE(model->rowCount(), 0);
        // Typing is held to the same rule.
        if (column == 1) {
            QCOMPARE(importError(fileWith(column, QStringLiteral("Хлеб"))), QString());
            QVERIFY(!model->setData(model->index(0, M::Name), value));
            QCOMPARE(model->data(model->index(0, M::Name)).toString(), QStringLiteral("Хлеб"));
        }
    }

    // The highest price is taken exactly, shown exactly and written exactly.
    void importTakesFieldLimits()
    {
        Goods25Device device(*fake, 1, false);
        QList<QStringList> file = fileWith(11, "255");
        file[2][3] = QStringLiteral("9999999999999999");
        QCOMPARE(importError(file), QString());
        QCOMPARE(model->data(model->index(0, M::SupplierNumber)).toLongLong(), 255);
        QCOMPARE(model->data(model->index(0, M::Price)).toString(), QStringLiteral("99999999999999.99"));
        QList<QStringList> csv;
        model->exportRows(csv);
        QCOMPARE(csv.at(2).at(3), QStringLiteral("9999999999999999"));
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.at(0).second.mid(136, 8).toHex(), QByteArray("9999999999999999"));
    }

    void importMarkingRange()
    {
        Goods25Device device(*fake, 1, true);
        model->readFromDevice();
        QList<QStringList> file = fileWith(0, "1");
        file[1].append(QStringLiteral("Признак маркировки"));
        file[2].append(QStringLiteral("70000"));
        QCOMPARE(importError(file),
                 QStringLiteral("Неверный формат поля \"Признак маркировки\" строки 3 - <70000>"));
        file[2].last() = QStringLiteral("65535");
        QCOMPARE(importError(file), QString());
    }

    // Ids place rows with no bound but the table's 10000 records.
    void importIdBound()
    {
        QCOMPARE(importError(fileWith(0, "10000")), QString());
        QCOMPARE(model->rowCount(), 10000);
        model->clearTable();

        // Ids below 1 are dropped.
        for (const char *id : {"0", "-1", "-99999999999999999999"}) {
            QCOMPARE(importError(fileWith(0, id)), QString());
            QCOMPARE(model->rowCount(), 0);
        }
    }

    // Any Id past the table leaves its line out, however many digits it
    // has; the row before it is taken.
    void importIdBeyondBound_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("10001") << "10001";
        QTest::newRow("2^31") << "2147483648";
        QTest::newRow("2^32 + 1") << "4294967297";
        QTest::newRow("2^63") << "9223372036854775808";
        QTest::newRow("20 digits") << "99999999999999999999";
    }

    void importIdBeyondBound()
    {
        QFETCH(QString, id);
        QList<QStringList> file = fileWith(0, "1");
        QStringList beyond = file.at(2);
        beyond[0] = id;
        file.insert(3, beyond);
        const QString error = importError(file);
        QCOMPARE(error, QStringLiteral("Значение поля \"Id\" строки 4 больше числа записей таблицы товаров "
                                       "(10000) - <%1>")
                            .arg(id));
        QCOMPARE(model->rowCount(), 1);
    }

    // A name longer than the field is cut to 128 characters on import, so
    // the grid shows what the device will hold, and the open says so.
    void importCutsOverlongName()
    {
        QCOMPARE(importError(fileWith(1, QString(130, QChar(0x0416)))), QString());
        QCOMPARE(model->data(model->index(0, M::Name)).toString(), QString(128, QChar(0x0416)));
        QVERIFY2(model->importProblem().contains(QStringLiteral("строки файла: 3)")),
                 qPrintable(model->importProblem()));
        model->importRows(fileWith(1, QStringLiteral("Ж")));
        QVERIFY(model->importProblem().isEmpty());
    }

    void importWithoutHeaderTakesNothing()
    {
        QCOMPARE(importError({}), QString());
        QCOMPARE(importError({{"Таблица товаров. 1.1"}}), QString());
        QCOMPARE(model->rowCount(), 0);
    }

    // Save and open give back the same rows.
    void csvRoundTrip()
    {
        Goods25Device device(*fake, 3, true);
        model->readFromDevice();
        QVERIFY(model->setData(model->index(0, M::Name), QStringLiteral("Сок \"Яблоко\"; 1 л")));
        QVERIFY(model->setData(model->index(1, M::Used), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(2, M::Marking), 17485));
        QList<QStringList> out;
        model->exportRows(out);
        out.append(QStringList());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("goods.csv"));
        QVERIFY(writeCsvFile(path, out, false));
        M reopened;
        reopened.readFromDevice(); // same device: extended records
        reopened.clearTable();
        reopened.importRows(readCsvFile(path));
        QCOMPARE(reopened.rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < M::ColumnCount; ++c) {
                for (int role : {int(Qt::EditRole), int(Qt::CheckStateRole)})
                    QCOMPARE(reopened.data(reopened.index(r, c), role),
                             model->data(model->index(r, c), role));
            }
        }
    }

    // Through the real loader to the emulated device: read, edit, write,
    // and a second model reads back what was written.
    void emulatorRoundTrip_data()
    {
        QTest::addColumn<int>("recordLength");
        QTest::newRow("152 bytes") << 152;
        QTest::newRow("157 bytes") << 157;
    }

    void emulatorRoundTrip()
    {
        QFETCH(int, recordLength);
        QTemporaryDir dir;
        std::unique_ptr<Kdrv> drv = connectEmulator(dir, recordLength);

        model->readFromDevice();
        const int count = model->rowCount();
        QVERIFY(count > 51);
        QCOMPARE(model->extendedRecord(), recordLength == 157);
        QCOMPARE(model->writeStepCount(), 0);

        QVERIFY(model->setData(model->index(0, M::Name), QStringLiteral("Кефир №1, $2 — €3 Әә")));
        QVERIFY(model->setData(model->index(0, M::Price), 12.01));
        QVERIFY(model->setData(model->index(1, M::Barcode), QStringLiteral("9999999999999999")));
        QVERIFY(model->setData(model->index(2, M::Used), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(3, M::AskPrice), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(3, M::SupplierNumber), 16));
        QVERIFY(model->setData(model->index(count - 1, M::PaymentSubject), 26));
        if (recordLength == 157) {
            const qint64 marking = model->data(model->index(4, M::Marking), Qt::EditRole).toLongLong();
            QVERIFY(model->setData(model->index(4, M::Marking), marking == 0 ? 17485 : 0));
        }
        QCOMPARE(model->writeStepCount(), recordLength == 157 ? 6 : 5);
        QVERIFY(model->writeToDevice());
        model->acceptChanges();

        M again;
        again.readFromDevice();
        QCOMPARE(again.rowCount(), count);
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < M::ColumnCount; ++c) {
                for (int role : {int(Qt::DisplayRole), int(Qt::CheckStateRole)})
                    QCOMPARE(again.data(again.index(r, c), role), model->data(model->index(r, c), role));
            }
        }
    }

    // Connect, open a file, write: the records go out in the device's size
    // although nothing was read (the emulator refuses a record of another size).
    void emulatorWriteAfterImport()
    {
        QTemporaryDir dir;
        std::unique_ptr<Kdrv> drv = connectEmulator(dir, 157);
        M before;
        before.readFromDevice();
        QVERIFY(before.rowCount() > 5);
        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        QVERIFY(model->writeToDevice());
        model->acceptChanges();

        M again;
        again.readFromDevice();
        QVERIFY(again.rowCount() > 5);
        QCOMPARE(again.data(again.index(1, M::Name)).toString(), QStringLiteral("Соль"));
        QCOMPARE(again.data(again.index(1, M::Price)).toString(), QStringLiteral("0.29"));
        // Guillemets are kept as quotation marks by the device's code page.
        QCOMPARE(again.data(again.index(4, M::Name)).toString(), QStringLiteral("Хлеб \"Бородинский\""));
        QCOMPARE(again.data(again.index(4, M::Barcode)).toString(), QStringLiteral("123"));
        // Record 1, which the file skips, is as the device held it.
        for (int c = 0; c < M::ColumnCount; ++c) {
            for (int role : {int(Qt::DisplayRole), int(Qt::CheckStateRole)})
                QCOMPARE(again.data(again.index(0, c), role), before.data(before.index(0, c), role));
        }
        // The file's marking reached the device although the record size was
        // not known when the file was opened.
        QCOMPARE(again.data(again.index(4, M::Marking), Qt::EditRole).toLongLong(), 17485);
        QCOMPARE(again.data(again.index(1, M::Marking), Qt::EditRole).toLongLong(), 0);
    }

    // A freshly emptied device has no record to measure: the file is written
    // all the same, in the device's record size, and reads back whole.
    void emulatorWritesEmptyTable_data()
    {
        QTest::addColumn<int>("recordLength");
        QTest::newRow("152 bytes") << 152;
        QTest::newRow("157 bytes") << 157;
    }

    void emulatorWritesEmptyTable()
    {
        QFETCH(int, recordLength);
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/goods25-emptydevice.json"),
                            dir.filePath(QStringLiteral("device.json"))));
        std::unique_ptr<Kdrv> drv = connectEmulator(dir, recordLength);
        {
            M empty;
            empty.readFromDevice();
            QCOMPARE(empty.rowCount(), 0);
        }

        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        if (recordLength == 152) // the records have no room for it; a write would refuse it
            QVERIFY(model->setData(model->index(4, M::Marking), 0));
        QVERIFY(model->writeToDevice());
        QCOMPARE(model->extendedRecord(), recordLength == 157);
        model->acceptChanges();

        M again;
        again.readFromDevice();
        QCOMPARE(again.rowCount(), 5);
        QCOMPARE(again.extendedRecord(), recordLength == 157);
        // The file's records; the numbers it skips were never written.
        for (int r : {1, 4}) {
            for (int c = 0; c < M::ColumnCount; ++c) {
                // The file's barcode 0 is kept as an empty text; the device gives "0" back.
                if (c == M::Barcode) {
                    QCOMPARE(again.data(again.index(r, c)).toString().toULongLong(),
                             model->data(model->index(r, c)).toString().toULongLong());
                    continue;
                }
                for (int role : {int(Qt::DisplayRole), int(Qt::CheckStateRole)})
                    QCOMPARE(again.data(again.index(r, c), role), model->data(model->index(r, c), role));
            }
        }
    }

    // A file's marking is never dropped on the way to a device whose records
    // cannot hold it: the write refuses before the first record.
    void emulatorBasicDeviceRefusesMarking()
    {
        QTemporaryDir dir;
        std::unique_ptr<Kdrv> drv = connectEmulator(dir, 152);
        M before;
        before.readFromDevice();

        model->importRows(fixture(QStringLiteral("goods25-ids.csv")));
        QVERIFY_EXCEPTION_THROWN(model->writeToDevice(), Exception);

        M after;
        after.readFromDevice();
        QCOMPARE(after.rowCount(), before.rowCount());
        for (int c = 0; c < M::ColumnCount; ++c)
            QCOMPARE(after.data(after.index(4, c)), before.data(before.index(4, c)));
    }

    void gridBasics()
    {
        Goods25Device device(*fake, 1, false);
        model->readFromDevice();
        QCOMPARE(model->columnCount(), 13);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Штрихкод"));
        QCOMPARE(model->headerData(12, Qt::Horizontal).toString(), QStringLiteral("Использовать товар"));
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QCOMPARE(model->tableName(), QStringLiteral("Таблица товаров"));
        QVERIFY(model->isCommodityTable());
        QCOMPARE(model->readStepCount(), int(AbstractTableModel::UnknownLength));

        const QModelIndex ask = model->index(0, M::AskPrice);
        QVERIFY(model->flags(ask) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model->flags(ask) & Qt::ItemIsEditable));
        QVERIFY(!model->data(ask, Qt::DisplayRole).isValid());
        QVERIFY(!model->setData(ask, true, Qt::EditRole));
        QVERIFY(!model->setData(model->index(0, M::Name), QStringLiteral("x"), Qt::CheckStateRole));

        // Codes outside the lists are still shown.
        QVERIFY(model->setData(model->index(0, M::TaxSystem), 3));
        QCOMPARE(model->data(model->index(0, M::TaxSystem)).toString(), QStringLiteral("Неизвестно"));
        QCOMPARE(model->data(model->index(0, M::TaxNumber)).toString(), QStringLiteral("НДС 10%"));

        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(model->setData(model->index(0, M::Department), 5));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>{Qt::EditRole});
    }

    // Typed into the window's grid through the real editor: a character the
    // code page lacks is refused as it is typed, the editor's tool tip
    // naming it; guillemets are shown as the device keeps them.
    void windowWarnsOfRefusedName()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QTemporaryDir dir;
        SettingsStore::useFile(dir.filePath(QStringLiteral("settings.ini")));
        // The window applies the stored settings and opens the device itself.
        SettingsStore::open()->setValue(QStringLiteral("driverSettings"), emulatorSettings(dir, 157));
        std::unique_ptr<Kdrv> drv = connectEmulator(dir, 157);
        driverClose(*drv);
        MessageBoxes::startScript();

        MainWindow window;
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->accept();
        });
        window.onConnectTriggered(true);
        auto *goods = window.findChild<Korvel25ModelCommodities *>();
        QVERIFY(goods);
        goods->readFromDevice();
        QTableView *view = nullptr;
        for (QTableView *candidate : window.findChildren<QTableView *>()) {
            // The window shows each table through a proxy.
            const auto *proxy = qobject_cast<QAbstractProxyModel *>(candidate->model());
            if ((proxy ? proxy->sourceModel() : candidate->model()) == goods)
                view = candidate;
        }
        QVERIFY(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString tip;
        const auto type = [&](const QString &text) {
            view->setCurrentIndex(view->model()->index(0, M::Name));
            view->setFocus();
            QTest::keyClick(view, Qt::Key_F2);
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            editor->selectAll();
            tip.clear();
            // Said beside the cell as the key is refused.
            for (const QChar c : text) {
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
                if (const EditorRefusal *said = EditorRefusal::of(editor))
                    tip = said->text();
            }
            QTest::keyClick(editor, Qt::Key_Return);
            // The view commits queued, and the window warns queued after that.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        // The dash is refused as it is typed, named beside the cell; the
        // rest of the name goes in.
        type(QStringLiteral("Тест «ёлка» №5 – ok"));
        QVERIFY2(tip.contains(QStringLiteral("«–»")), qPrintable(tip));
        QCOMPARE(goods->data(goods->index(0, M::Name)).toString(), QStringLiteral("Тест \"ёлка\" №5  ok"));
        QCOMPARE(MessageBoxes::shown().size(), 0);

        type(QStringLiteral("Тест «ёлка» №5 - ok"));
        QCOMPARE(goods->data(goods->index(0, M::Name)).toString(), QStringLiteral("Тест \"ёлка\" №5 - ok"));
        QVERIFY(tip.isEmpty());
        QCOMPARE(MessageBoxes::shown().size(), 0);

        MessageBoxes::stopScript();
        SettingsStore::useFile(QString());
    }

    void setupViewInstallsEditors()
    {
        QTableView view;
        view.setModel(model.get());
        setupView(&view, model.get());
        auto *barcode = qobject_cast<StringItemDelegate *>(view.itemDelegateForColumn(M::Barcode));
        QVERIFY(barcode);
        QVERIFY(qobject_cast<StringItemDelegate *>(view.itemDelegateForColumn(M::Name)));
        QVERIFY(qobject_cast<DoubleItemDelegate *>(view.itemDelegateForColumn(M::Price)));
        QVERIFY(qobject_cast<NumberItemDelegate *>(view.itemDelegateForColumn(M::SupplierNumber)));
        QVERIFY(qobject_cast<ListItemDelegate *>(view.itemDelegateForColumn(M::Marking)));
        QVERIFY(!view.itemDelegateForColumn(M::Used));
        // At least their widths, and never narrower than the header in bold.
        const QList<QPair<int, int>> widths{
            {M::Name, 200}, {M::Price, 100}, {M::TaxSystem, 200}, {M::TaxNumber, 150}};
        for (const auto &width : widths) {
            QHeaderView *header = view.horizontalHeader();
            QCOMPARE(header->sectionSize(width.first),
                     qMax(width.second, header->sectionSizeHint(width.first)));
        }
        QCOMPARE(view.horizontalHeader()->sectionResizeMode(M::Name), QHeaderView::Interactive);
    }
};

QTEST_MAIN(TestKorvel25ModelCommodities)
#include "tst_korvel25modelcommodities.moc"
