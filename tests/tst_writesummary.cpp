#include "fakedriver.h"
#include "goodsdevice50.h"

#include "core/p25/korvel25modelcommodities.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/p50/korvel50modelsuppliers.h"
#include "core/p50/korvel50modelusers.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "core/tasks/writesummary.h"

#include <QtTest>

#include <memory>

namespace {

using M50 = Korvel50ModelCommodities;
using M25 = Korvel25ModelCommodities;

// The repeats as "barcode:row,row;barcode:row,row".
QString repeatsText(const AbstractTableModel &model)
{
    QStringList repeats;
    for (const AbstractTableModel::BarcodeRepeat &repeat : model.repeatedBarcodes()) {
        QStringList rows;
        for (int row : repeat.rows)
            rows << QString::number(row);
        repeats << repeat.barcode + QLatin1Char(':') + rows.join(QLatin1Char(','));
    }
    return repeats.join(QLatin1Char(';'));
}

// The entries as "record|title|column|text" lines.
QStringList entriesText(const QVector<WriteSummary::Entry> &entries)
{
    QStringList lines;
    for (const WriteSummary::Entry &e : entries)
        lines << QStringLiteral("%1|%2|%3|%4").arg(e.record, e.title).arg(e.column).arg(e.text);
    return lines;
}

const QStringList goods25Header{"Id",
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

QStringList goods25Row(int id, const QString &name, const QString &barcode)
{
    return {QString::number(id), name, barcode, "4650", "1", "2", "3", "1", "4", "1", "4", "5"};
}

} // namespace

// What a write is about to send and what in it is worth a look: the reasons
// of invalid rows, repeated barcodes, and the summary over changed rows.
class TestWriteSummary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void repeatedBarcodes_data();
    void repeatedBarcodes();
    void goods50RowProblems_data();
    void goods50RowProblems();
    void summaryLooksAtRowsTheWriteSends();
    void summaryListsTheFirstEntries();
    void goods25InvalidRowsAndRepeats();
    void changedRowsWithTheirValues();
    void listRowsAFileLeavesOutAreCleared();
    void passwordsAreNeverShown();

private:
    // A 5.0 goods base read from a device holding these barcodes, one record each.
    void read50(const QStringList &barcodes);

    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<GoodsDevice> device;
    std::unique_ptr<M50> goods50;
};

void TestWriteSummary::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestWriteSummary::init()
{
    fake = std::make_unique<FakeDriver>();
    device = std::make_unique<GoodsDevice>(*fake);
    goods50 = std::make_unique<M50>();
    goods50->setCommodityQuantity(M50::maxRecords);
}

void TestWriteSummary::cleanup()
{
    goods50.reset();
    device.reset();
    fake.reset();
}

void TestWriteSummary::read50(const QStringList &barcodes)
{
    for (int i = 0; i < barcodes.size(); ++i) {
        device->records << deviceRecord(barcodes.at(i));
        device->names.insert(i + 1, QStringLiteral("Товар %1").arg(i + 1));
    }
    goods50->readFromDevice();
    QCOMPARE(goods50->rowCount(), barcodes.size());
}

void TestWriteSummary::repeatedBarcodes_data()
{
    QTest::addColumn<QStringList>("barcodes");
    QTest::addColumn<QString>("repeats");
    QTest::addRow("all different") << QStringList{"4601", "4602", "4603"} << "";
    QTest::addRow("a pair") << QStringList{"4601", "4602", "4601"} << "4601:0,2";
    QTest::addRow("three rows and a pair") << QStringList{"11", "22", "11", "22", "11"} << "11:0,2,4;22:1,3";
    // A barcode whose second row comes later than another's still comes first.
    QTest::addRow("in the order of first rows") << QStringList{"5", "7", "7", "5"} << "5:0,3;7:1,2";
    QTest::addRow("empty and zero are no barcode") << QStringList{"", "", "0", "000", "0"} << "";
    QTest::addRow("leading zeros make no other barcode")
        << QStringList{"0123", "123", "4", "00123"} << "0123:0,1,3";
    QTest::addRow("a prefix is another barcode") << QStringList{"4601", "46010", "460"} << "";
    // These two share the hash of Qt's strings (seed 0): still two barcodes.
    QTest::addRow("barcodes sharing a hash")
        << QStringList{"4602344834782", "4601580802656", "4602344834782", "4601580802656", "4601580802656"}
        << "4602344834782:0,2;4601580802656:1,3,4";
    QTest::addRow("one of two sharing a hash repeated")
        << QStringList{"4601580802656", "4602344834782", "4602344834782"} << "4602344834782:1,2";
}

void TestWriteSummary::repeatedBarcodes()
{
    QFETCH(QStringList, barcodes);
    QFETCH(QString, repeats);
    read50(barcodes);
    QCOMPARE(repeatsText(*goods50), repeats);
}

void TestWriteSummary::goods50RowProblems_data()
{
    // Record values by answer position (see deviceRecord): 4 department,
    // 7 supplier, 8 unit, 12 planned status, 13 quantity measure,
    // 14 numerator, 15 denominator, 16 agent.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("problem");
    QTest::addRow("valid") << QVariantMap{} << "";
    QTest::addRow("department") << QVariantMap{{"4", 9u}}
                                << "Значение 9 в столбце «Номер отдела» вне допустимого диапазона: от 0 до 5";
    QTest::addRow("supplier")
        << QVariantMap{{"7", 17u}}
        << "Значение 17 в столбце «Номер поставщика» вне допустимого диапазона: от 0 до 16";
    QTest::addRow("unit")
        << QVariantMap{{"8", 40u}}
        << "Значение 40 в столбце «Номер единиц измерения» вне допустимого диапазона: от 0 до 16";
    QTest::addRow("planned status") << QVariantMap{{"12", 7u}}
                                    << "Значение 7 в столбце «Планируемый статус маркированного товара» не "
                                       "из списка: допустимы 1, 2, 3, 4 и 255";
    QTest::addRow("quantity measure")
        << QVariantMap{{"13", 256u}}
        << "Значение 256 в столбце «Мера количества предмета расчета» вне допустимого диапазона: от 0 до 255";
    QTest::addRow("numerator not below denominator")
        << QVariantMap{{"14", 3u}, {"15", 2u}}
        << "Значение 3 в столбце «Числитель дробной части предмета расчета» должно быть меньше значения 2 "
           "в столбце «Знаменатель дробной части предмета расчета»";
    QTest::addRow("barcode") << QVariantMap{{"0", "46-01"}}
                             << "Штрихкод «46-01» должен состоять только из цифр, не более 20";
    QTest::addRow("price")
        << QVariantMap{{"1", -150.0}}
        << "Цена -1,50 вне допустимого диапазона: от 0 до 10\u00A0995\u00A0116\u00A0277,75";
    // The unsigned value the device sends for -1 is far out of range.
    QTest::addRow("every rule broken is named, in column order")
        << QVariantMap{{"4", 9u}, {"16", 4294967295u}, {"0", "x"}}
        << "Штрихкод «x» должен состоять только из цифр, не более 20; "
           "Значение 9 в столбце «Номер отдела» вне допустимого диапазона: от 0 до 5; "
           "Значение 4294967295 в столбце «Номер агента» вне допустимого диапазона: от 0 до 16";
}

void TestWriteSummary::goods50RowProblems()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, problem);
    QVariantList record = deviceRecord();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        record[it.key().toInt()] = it.value();
    device->records << deviceRecord(QStringLiteral("4601")) << record;
    goods50->readFromDevice();
    QCOMPARE(goods50->rowProblem(1), problem);
    // A row as the device holds it is the device's own, no error; once it is
    // to be written, the reason and the mark agree, and a row's reason is its own.
    QVERIFY(!goods50->isRowInvalid(1));
    goods50->forgetSnapshot();
    QCOMPARE(goods50->isRowInvalid(1), !problem.isEmpty());
    QCOMPARE(goods50->rowProblem(0), QString());
}

void TestWriteSummary::summaryLooksAtRowsTheWriteSends()
{
    // Record 2 is out of range, records 3 and 5 share a barcode; none is
    // changed, so a write has nothing to say about them.
    device->records << deviceRecord("4601") << deviceRecord("4602") << deviceRecord("4603")
                    << deviceRecord("4604") << deviceRecord("4603");
    device->records[1][4] = 9u;
    for (int n = 1; n <= 5; ++n)
        device->names.insert(n, QStringLiteral("Товар %1").arg(n));
    goods50->readFromDevice();
    // As the device holds it, record 2 is the device's own: no error yet.
    QCOMPARE(goods50->invalidRowCount(), 0);
    QCOMPARE(repeatsText(*goods50), QStringLiteral("4603:2,4"));
    const QVector<AbstractTableModel *> models{goods50.get()};
    {
        const WriteSummary summary(models);
        QVERIFY(!summary.hasWarnings());
        QCOMPARE(summary.tables().size(), 1);
        QCOMPARE(summary.tables().first().name, QStringLiteral("Таблица товаров"));
        QCOMPARE(summary.tables().first().rowsToWrite, 0);
    }

    // A changed row apart from both: still nothing to warn about.
    QVERIFY(goods50->setData(goods50->index(0, M50::Name), "Хлеб"));
    {
        const WriteSummary summary(models);
        QVERIFY(!summary.hasWarnings());
        QCOMPARE(summary.tables().first().rowsToWrite, 1);
    }

    // One row of the pair is to be written: both rows are listed, at the barcode.
    QVERIFY(goods50->setData(goods50->index(4, M50::Price), 15.5));
    {
        const WriteSummary summary(models);
        QVERIFY(summary.hasWarnings());
        QVERIFY(!summary.hasInvalidRows());
        QCOMPARE(summary.tables().first().rowsToWrite, 2);
        QCOMPARE(summary.repeatedBarcodeTotal(), 1);
        QCOMPARE(entriesText(summary.repeatedBarcodeRows()),
                 (QStringList{"3|Товар 3|1|Штрихкод 4603 есть в строках 3, 5",
                              "5|Товар 5|1|Штрихкод 4603 есть в строках 3, 5"}));
        QVERIFY(summary.invalidRows().isEmpty());
    }

    // The invalid row to be written: listed with its reason.
    QVERIFY(goods50->setData(goods50->index(1, M50::Name), "Молоко"));
    {
        const WriteSummary summary(models);
        QVERIFY(summary.hasInvalidRows());
        QCOMPARE(summary.invalidRowTotal(), 1);
        QCOMPARE(summary.tables().first().rowsToWrite, 3);
        QCOMPARE(summary.tables().first().invalidRows, 1);
        QCOMPARE(entriesText(summary.invalidRows()),
                 QStringList{
                     "2|Молоко|0|Значение 9 в столбце «Номер отдела» вне допустимого диапазона: от 0 до 5"});
    }

    // Fixed, it leaves the summary.
    QVERIFY(goods50->setData(goods50->index(1, M50::Department), 2));
    QVERIFY(goods50->setData(goods50->index(4, M50::Barcode), "4605"));
    QVERIFY(!WriteSummary(models).hasWarnings());
}

void TestWriteSummary::summaryListsTheFirstEntries()
{
    // An opened file: every row is to be written, and all are out of range.
    const int rows = WriteSummary::maxEntries + 5;
    for (int n = 1; n <= rows; ++n) {
        QVariantList record = deviceRecord(QStringLiteral("77"), 100, 0, false);
        record[4] = 9u;
        device->records << record;
    }
    goods50->readFromDevice();
    goods50->forgetSnapshot();
    const WriteSummary summary(QVector<AbstractTableModel *>{goods50.get()});
    QCOMPARE(summary.invalidRowTotal(), rows);
    QCOMPARE(summary.invalidRows().size(), WriteSummary::maxEntries);
    // Every row is listed with its values up to the same number; the count is whole.
    QCOMPARE(summary.tables().first().rowsToWrite, rows);
    QCOMPARE(summary.changedRows().size(), WriteSummary::maxEntries);
    QCOMPARE(summary.changedRows().last().record, QString::number(WriteSummary::maxEntries));
    QCOMPARE(summary.invalidRows().first().record, QStringLiteral("1"));
    QCOMPARE(summary.invalidRows().last().record, QString::number(WriteSummary::maxEntries));
    QCOMPARE(summary.repeatedBarcodeTotal(), 1);
    QCOMPARE(summary.repeatedBarcodeRows().size(), WriteSummary::maxEntries);
    // One barcode in all rows: its text names the first rows and how many more.
    QCOMPARE(summary.repeatedBarcodeRows().first().text,
             QStringLiteral("Штрихкод 77 есть в строках 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 и ещё %1")
                 .arg(QLocale().toString(rows - 10)));
}

void TestWriteSummary::goods25InvalidRowsAndRepeats()
{
    // The file may hold a barcode the device's 16 digits cannot.
    M25 goods25;
    goods25.importRows({{"Таблица товаров. 1.1"},
                        goods25Header,
                        goods25Row(1, "Хлеб", "123"),
                        goods25Row(2, "Молоко", "12345678901234567"),
                        goods25Row(3, "Сыр", "000123"),
                        {}});
    QCOMPARE(goods25.rowCount(), 3);
    QVERIFY(!goods25.isRowInvalid(0));
    QVERIFY(goods25.isRowInvalid(1));
    QCOMPARE(
        goods25.rowProblem(1),
        QStringLiteral("Штрихкод «12345678901234567» длиннее 16 цифр: устройство хранит не более 16 цифр"));
    QCOMPARE(goods25.invalidRowCount(), 1);
    // The grid marks the cell that is wrong, not the row's others.
    QCOMPARE(goods25.data(goods25.index(1, M25::Barcode), CellStateRole), stateValue(Invalid));
    QVERIFY(goods25.data(goods25.index(1, M25::Name), CellStateRole) != stateValue(Invalid));
    QCOMPARE(repeatsText(goods25), QStringLiteral("123:0,2"));

    const WriteSummary summary(QVector<AbstractTableModel *>{&goods25});
    QCOMPARE(summary.tables().first().rowsToWrite, 3);
    QCOMPARE(entriesText(summary.invalidRows()),
             QStringList{"2|Молоко|0|Штрихкод «12345678901234567» длиннее 16 цифр: "
                         "устройство хранит не более 16 цифр"});
    QCOMPARE(entriesText(summary.repeatedBarcodeRows()),
             (QStringList{"1|Хлеб|1|Штрихкод 123 есть в строках 1, 3",
                          "3|Сыр|1|Штрихкод 123 есть в строках 1, 3"}));
}

void TestWriteSummary::changedRowsWithTheirValues()
{
    read50({"4601", "4602", "4603", "4604"});
    QVERIFY(goods50->setData(goods50->index(0, M50::Name), "Хлеб"));
    QVERIFY(goods50->setData(goods50->index(1, M50::Price), 1234.5));
    QVERIFY(goods50->setData(goods50->index(1, M50::AskPrice), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(goods50->setData(goods50->index(3, M50::Name), QString()));
    QVERIFY(goods50->setData(goods50->index(3, M50::Department), 5));
    const WriteSummary summary(QVector<AbstractTableModel *>{goods50.get()});
    QVERIFY(!summary.hasWarnings());
    QCOMPARE(summary.tables().first().rowsToWrite, 3);
    // Each row to write, its cells that change, the device's value and the new
    // (prices as the grid shows them); the entry leads to the first of them.
    QCOMPARE(entriesText(summary.changedRows()),
             (QStringList{"1|Хлеб|0|«Название»: Товар 1 → Хлеб",
                          "2|Товар 2|2|«Цена»: 123,45 → 1\u00A0234,50; «Запрашивать цену»: нет → да",
                          "4|Товар 4|0|«Название»: Товар 4 → (пусто); «Номер отдела»: 3 → 5"}));
    QCOMPARE(summary.clearedRowTotal(), 0);

    // Over nothing known of the device every row is a new one.
    goods50->forgetSnapshot();
    const WriteSummary opened(QVector<AbstractTableModel *>{goods50.get()});
    QCOMPARE(opened.changedRows().size(), 4);
    QVERIFY2(
        opened.changedRows().first().text.startsWith("новая строка: «Название»: Хлеб; «Штрихкод»: 4601; "),
        qPrintable(opened.changedRows().first().text));
}

void TestWriteSummary::listRowsAFileLeavesOutAreCleared()
{
    // The device holds three suppliers (a file written to it, taken whole).
    Korvel50ModelSuppliers suppliers;
    const QStringList header{"Id", "Наименование", "ИНН", "Телефон"};
    suppliers.importRows({{"Таблица поставщиков. 5.1"},
                          header,
                          {"1", "ООО Ромашка", "7701000001", "+74950000001"},
                          {"2", "ООО Лютик", "7701000002", ""},
                          {"3", "ООО Василёк", "", ""}});
    suppliers.acceptChanges();
    QCOMPARE(suppliers.changedRowCount(), 0);

    // A 5.0 list file leaves out empty records: its gap at 2 empties record 2.
    suppliers.setImportOverRead(true);
    suppliers.importRows({{"Таблица поставщиков. 5.1"},
                          header,
                          {"1", "ООО Ромашка", "7701000001", "+74950000001"},
                          {"3", "ООО Василёк", "", ""},
                          {"4", "ООО Новый", "", ""}});
    suppliers.setImportOverRead(false);
    const WriteSummary summary(QVector<AbstractTableModel *>{&suppliers});
    QCOMPARE(summary.tables().first().rowsToWrite, 2);
    QCOMPARE(summary.clearedRowTotal(), 1);
    QCOMPARE(summary.tables().first().clearedRows, 1);
    QCOMPARE(entriesText(summary.clearedRows()),
             QStringList{"2|ООО Лютик|0|очищается; было: «Наименование»: ООО Лютик; «ИНН»: 7701000002"});
    QCOMPARE(entriesText(summary.changedRows()),
             (QStringList{"2|ООО Лютик|0|«Наименование»: ООО Лютик → (пусто); «ИНН»: 7701000002 → (пусто)",
                          "4|ООО Новый|0|новая строка: «Наименование»: ООО Новый"}));
}

void TestWriteSummary::passwordsAreNeverShown()
{
    // Two users as the device answers them: number, name, INN, password, role.
    const QList<QVariantList> users{{1, "Кассир 1", "770101", "1111", 1u},
                                    {2, "Кассир 2", "770102", "2222", 1u}};
    QVariantList pending;
    fake->device = [&](FakeDriver &drv, const QString &call) {
        if (call == QLatin1String("begin_read_records")) {
            pending.clear();
            int n = 0;
            for (const auto &param : qAsConst(drv.paramLog)) {
                if (param.first == KDRV_PARAM_RECORD_ARGUMENT)
                    n = param.second.toInt();
            }
            if (drv.params.value(KDRV_PARAM_RECORD_COMMAND).toInt() != TableRequest::ReadUser)
                return 0;
            if (n < 1 || n > users.size()) {
                drv.setError(26, QStringLiteral("Нет такого пользователя"));
                return -1;
            }
            pending = users.at(n - 1);
        } else if (call == QLatin1String("read_next_record") && !pending.isEmpty()) {
            drv.params[KDRV_PARAM_RECORD_VALUE] = pending.takeFirst();
        }
        return 0;
    };
    Korvel50ModelUsers model;
    model.readFromDevice();
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.setData(model.index(0, Korvel50ModelUsers::Password), "9876"));
    QVERIFY(model.setData(model.index(1, Korvel50ModelUsers::Name), "Старший кассир"));
    QVERIFY(model.setData(model.index(1, Korvel50ModelUsers::Password), "5555"));
    const WriteSummary summary(QVector<AbstractTableModel *>{&model});
    QCOMPARE(entriesText(summary.changedRows()),
             (QStringList{"1|Кассир 1|2|«Пароль»: изменён",
                          "2|Старший кассир|0|«Имя»: Кассир 2 → Старший кассир; «Пароль»: изменён"}));
    for (const WriteSummary::Entry &entry : summary.changedRows()) {
        for (const char *secret : {"1111", "2222", "9876", "5555"})
            QVERIFY2(!entry.text.contains(QLatin1String(secret)), qPrintable(entry.text));
    }
}

QTEST_MAIN(TestWriteSummary)
#include "tst_writesummary.moc"
