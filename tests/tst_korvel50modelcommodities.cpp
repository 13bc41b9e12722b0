/*
 * Drives the goods table model through reading, editing, importing, exporting and writing, and
 * checks both what the grid shows and which requests reach the device. Most tests place a
 * GoodsDevice over the shared fake driver, read it into the model, change something, clear the
 * request log and then compare the commands and arguments of the write. The tests that only import
 * work from table rows or CSV files and need no read first. The fake, the model and the model
 * tester are built anew for each test and each data row, so no state passes between them. The last
 * test replaces the fake with the real driver class over an emulated device, to check that written
 * values survive a reconnect.
 */
#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "fakedriver.h"
#include "goodsdevice50.h"
#include "grid/viewsetup.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

using M = Korvel50ModelCommodities;

// Takes a file name relative to TEST_DATA_DIR, which has to be a string literal macro because it
// is joined to the slash at compile time. An empty result is only warned about here and returned
// as it is: the row count checks of the calling test then fail, and the warning explains why.
QList<QStringList> readFixture(const QString &name)
{
    const QList<QStringList> rows = readCsvFile(QStringLiteral(TEST_DATA_DIR "/") + name);
    if (rows.isEmpty())
        qWarning("fixture %s is missing or empty", qPrintable(name));
    return rows;
}

// The order of these 18 titles fixes the cell positions used throughout the tests. Counting from
// 0, the Id is cell 0, the name 1, the price 3 and the flags 12, so a new title in the middle
// moves the indexes in dataRow, flagsDecoding and the export tests as well. The file has one flags
// cell where the grid has the two check boxes Used and AskPrice.
QStringList exportHeader()
{
    return {QStringLiteral("Id"),
            QStringLiteral("Название"),
            QStringLiteral("Штрихкод"),
            QStringLiteral("Цена"),
            QStringLiteral("Система налогообложения"),
            QStringLiteral("Номер налога"),
            QStringLiteral("Секция"),
            QStringLiteral("Предмет расчета"),
            QStringLiteral("Способ расчета"),
            QStringLiteral("Поставщик"),
            QStringLiteral("Ед. изм."),
            QStringLiteral("Признак маркировки"),
            QStringLiteral("Флаги"),
            QStringLiteral("Планируемый статус маркированного товара"),
            QStringLiteral("Мера количества предмета расчета"),
            QStringLiteral("Числитель дробной части предмета расчета"),
            QStringLiteral("Знаменатель дробной части предмета расчета"),
            QStringLiteral("Номер агента")};
}

// A 5.1 section with the given data rows (cells in exportHeader order).
QList<QStringList> section51(const QList<QStringList> &data)
{
    // The title is row 0 and the header row 1, so the first data row is always row 2.
    // flagsDecoding relies on this when it overwrites a cell in place.
    QList<QStringList> file = {{QStringLiteral("Таблица товаров. 5.1")}, exportHeader()};
    file += data;
    file.append(QStringList());
    return file;
}

// The price is text in kopecks, not roubles: the default 4600 reaches the device as 4600 in
// everyRowWrittenAfterImport. The flags cell is 0, which means in use and no price request, and
// the planned status is 1, since 0 would mark the row invalid. Tests vary only the Id, name and
// price; other cells are changed by index.
QStringList dataRow(int id, const QString &name = QStringLiteral("Хлеб"),
                    const QString &price = QStringLiteral("4600"))
{
    return {QString::number(id),   name,
            QStringLiteral("460"), price,
            QStringLiteral("1"),   QStringLiteral("1"),
            QStringLiteral("1"),   QStringLiteral("1"),
            QStringLiteral("4"),   QStringLiteral("0"),
            QStringLiteral("0"),   QStringLiteral("0"),
            QStringLiteral("0"),   QStringLiteral("1"),
            QStringLiteral("0"),   QStringLiteral("0"),
            QStringLiteral("0"),   QStringLiteral("0")};
}

// Row and column count from 0, while device records and file Ids count from 1, so record 3 is
// looked up as row 2.
int stateOf(const M &model, int row, int column)
{
    // No value is Normal.
    return model.data(model.index(row, column), CellStateRole).toInt();
}

} // namespace

// Each private slot is a test, apart from init and cleanup, which Qt Test runs around every one of
// them. A slot whose name ends in _data fills the table for the slot of the same name without the
// ending, and that slot then runs once for each row. Helpers such as readAll have to stay out of
// the slots section, or they would run as tests.
class TestKorvel50ModelCommodities : public QObject
{
    Q_OBJECT

private:
    // The declaration order matches the creation order in init. Members are destroyed in reverse,
    // so the tester goes before the model it watches even if cleanup has not run.
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<M> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The quantity has to be set before the read, because it limits how many records are asked
    // for. The default takes the largest number the model allows, so tests that use it get every
    // record the device holds.
    void readAll(int quantity = M::maxRecords)
    {
        model->setCommodityQuantity(quantity);
        model->readFromDevice();
    }

private slots:
    // Runs before each test function and again before each of its data rows, so that every case
    // starts with an empty model and no recorded requests.
    void init()
    {
        fake = std::make_unique<FakeDriver>();
        model = std::make_unique<M>();
        // Watches every signal and index of the model for as long as it lives. In QtTest mode a
        // broken model rule, such as rows inserted without the matching signals, fails the running
        // test even if that test checks something else.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // The tester holds a pointer to the model and has to go first. The fake may already be gone,
    // as in emulatorRoundTrip; resetting an empty pointer does nothing.
    void cleanup()
    {
        tester.reset();
        model.reset();
        fake.reset();
    }

    // Covers the fixed outline of the grid and how one device record appears in it. Codes are
    // shown as words, the price as roubles with two decimals, and a check box column can be ticked
    // but not edited as text.
    void gridShape()
    {
        GoodsDevice device(*fake, 2);
        readAll();
        QCOMPARE(model->columnCount(), 18);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->headerData(M::Name, Qt::Horizontal).toString(), QStringLiteral("Название"));
        QCOMPARE(model->headerData(M::AgentNumber, Qt::Horizontal).toString(),
                 QStringLiteral("Номер агента"));
        // Row headers show the record number, which is the row index plus one.
        QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
        QVERIFY(!model->headerData(M::Name, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QVERIFY(model->isCommodityTable());
        QCOMPARE(model->tableName(), QStringLiteral("Таблица товаров"));

        // An invalid index has no flags at all, not even enabled.
        QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
        QVERIFY(model->flags(model->index(0, M::Price)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(0, M::Used)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, M::Used)) & Qt::ItemIsUserCheckable);

        // Record 1 of the device: see deviceRecord and GoodsDevice.
        const auto display = [&](int column) { return model->data(model->index(0, column)).toString(); };
        QCOMPARE(display(M::Name), QStringLiteral("Товар 1"));
        QCOMPARE(display(M::Price), QStringLiteral("1.00"));
        // The device holds 100 kopecks here. The display role gives the text 1.00, while the edit
        // role gives the number 1.0 in roubles, which is also the unit setData takes.
        QCOMPARE(model->data(model->index(0, M::Price), Qt::EditRole).toDouble(), 1.0);
        QCOMPARE(display(M::TaxSystem), QStringLiteral("Общая СНО"));
        QCOMPARE(display(M::TaxNumber), QStringLiteral("НДС 10%"));
        QCOMPARE(display(M::Department), QStringLiteral("3"));
        QCOMPARE(display(M::PaymentSubject), QStringLiteral("Услуга"));
        QCOMPARE(display(M::PaymentMethod), QStringLiteral("Частичный расчет и кредит"));
        QCOMPARE(display(M::Marking), QStringLiteral("Товар не маркированный"));
        QCOMPARE(display(M::PlannedStatus), QStringLiteral("2 — мерный товар в стадии реализации"));
        QCOMPARE(display(M::QuantityMeasure), QStringLiteral("кг"));
        QCOMPARE(display(M::AgentNumber), QStringLiteral("9"));
        QCOMPARE(stateOf(*model, 0, M::Name), int(Normal));
    }

    // A code missing from the list must not hide what the device holds: the display says unknown,
    // yet the edit role still returns the raw 3. The indexes are places in the device's answer,
    // which begins with the barcode at 0 and the price at 1, without a record number.
    void unknownCodeShowsUnknown()
    {
        GoodsDevice device(*fake, 1);
        device.records[0][2] = 3u;  // taxSystem 3: not in the list
        device.records[0][5] = 28u; // paymentSubject 28: not in the list
        readAll();
        QCOMPARE(model->data(model->index(0, M::TaxSystem)).toString(), QStringLiteral("Неизвестно"));
        QCOMPARE(model->data(model->index(0, M::PaymentSubject)).toString(), QStringLiteral("Неизвестно"));
        QCOMPARE(model->data(model->index(0, M::TaxSystem), Qt::EditRole).toLongLong(), 3);
    }

    // The rows sit on the edges of the allowed ranges: a department of 5 passes and 6 does not, a
    // unit of 16 passes while a supplier or agent of 17 does not, and a planned status of 0 is
    // already wrong where 255 is fine.
    void validityMarks_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("department 5") << int(M::Department) << qint64(5) << true;
        QTest::newRow("department 6") << int(M::Department) << qint64(6) << false;
        // The largest value the device exchanges (-1 is refused: numberBeyondDeviceRefused).
        QTest::newRow("department 4294967295") << int(M::Department) << qint64(4294967295LL) << false;
        QTest::newRow("supplier 17") << int(M::SupplierNumber) << qint64(17) << false;
        QTest::newRow("unit 16") << int(M::UnitNumber) << qint64(16) << true;
        QTest::newRow("planned 255") << int(M::PlannedStatus) << qint64(255) << true;
        QTest::newRow("planned 0") << int(M::PlannedStatus) << qint64(0) << false;
        QTest::newRow("measure 256") << int(M::QuantityMeasure) << qint64(256) << false;
        QTest::newRow("agent 17") << int(M::AgentNumber) << qint64(17) << false;
    }

    void validityMarks()
    {
        QFETCH(int, column);
        QFETCH(qint64, value);
        QFETCH(bool, valid);
        GoodsDevice device(*fake, 1);
        readAll();
        // The edit is accepted whether or not the value is valid, and the next check makes sure it
        // is kept unaltered. Validity is judged afterwards and only affects the marks.
        QVERIFY(model->setData(model->index(0, column), value, Qt::EditRole));
        QCOMPARE(model->data(model->index(0, column), Qt::EditRole).toLongLong(), value);
        // Invalid takes precedence over Changed: the cell was edited in both cases, but a bad
        // value shows only the stronger state.
        QCOMPARE(stateOf(*model, 0, column), valid ? int(Changed) : int(Invalid));
        // The problem is asked of the Name cell although another column was edited. It describes
        // the whole row, so the first visible cell can carry the warning for any column in it.
        QCOMPARE(model->data(model->index(0, M::Name), CellProblemRole).isValid(), !valid);
        // Nothing is refused: the mark only warns.
        QCOMPARE(model->writeStepCount(), 1);
    }

    // A fraction is wrong when the numerator is not below a nonzero denominator. The device gives
    // 1/3, which is fine; 1/1 marks the numerator; 1/0 clears the mark, because a zero denominator
    // switches the rule off. The mark goes to the numerator even though the denominator was the
    // cell edited.
    void fractionRuleMarksNumeratorOnly()
    {
        GoodsDevice device(*fake, 1); // numerator 1, denominator 3
        readAll();
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(model->setData(model->index(0, M::FractionDenominator), qint64(1)));
        QCOMPARE(stateOf(*model, 0, M::FractionNumerator), int(Invalid));
        QCOMPARE(stateOf(*model, 0, M::FractionDenominator), int(Changed));
        QVERIFY(model->data(model->index(0, M::Name), CellProblemRole).isValid());
        // The edited cell, then the row whose marks moved.
        QCOMPARE(changed.count(), 2);
        // The edited cell has to be announced first. The second signal is needed because the mark
        // appears in a cell the user did not touch, and a view would otherwise leave it painted as
        // before.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(0, M::FractionDenominator));
        QVERIFY(model->setData(model->index(0, M::FractionDenominator), qint64(0)));
        QCOMPARE(stateOf(*model, 0, M::FractionNumerator), int(Normal));
    }

    // Each column takes one role only: check boxes take the check state, other columns the edit
    // role. A wrong role or text that is no number returns false and must stay silent, so the spy
    // is expected to be empty after four refused edits.
    void setDataRoles()
    {
        GoodsDevice device(*fake, 1);
        readAll();
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(!model->setData(model->index(0, M::Used), true, Qt::EditRole));
        QVERIFY(!model->setData(model->index(0, M::Price), 1.0, Qt::CheckStateRole));
        QVERIFY(!model->setData(model->index(0, M::Price), QStringLiteral("abc"), Qt::EditRole));
        QVERIFY(!model->setData(model->index(0, M::Department), QStringLiteral("x"), Qt::EditRole));
        QCOMPARE(changed.count(), 0);

        QVERIFY(model->setData(model->index(0, M::Used), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(changed.count(), 1);
        // Only the check state role is listed, so views do not fetch the text of the cell again.
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::CheckStateRole});
        QCOMPARE(model->data(model->index(0, M::Used), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(stateOf(*model, 0, M::Used), int(Changed));
        // Both check boxes come from a single flags value on the device, so changing one could
        // easily mark the other. They are compared separately.
        QCOMPARE(stateOf(*model, 0, M::AskPrice), int(Normal));
    }

    // Prices compare as whole kopecks: no tolerance that hides a kopeck.
    void priceComparison_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<bool>("changed");
        // The device price is 100 kopecks. A typed 1.004 is 100.4 kopecks and rounds to 100, so
        // nothing changed; 1.006 is 100.6 and rounds to 101, a change although it differs from
        // 1.00 by less than 0.01.
        QTest::newRow("same kopecks") << 1.004 << false;
        QTest::newRow("next kopeck within 0.01") << 1.006 << true;
        QTest::newRow("one kopeck less") << 0.99 << true;
        QTest::newRow("equal") << 1.0 << false;
    }

    void priceComparison()
    {
        QFETCH(double, typed);
        QFETCH(bool, changed);
        GoodsDevice device(*fake, 1); // 100 kopecks
        readAll();
        // setData reports success even when the rounded price equals the old one. Whether there is
        // something to write is a separate question, answered by writeStepCount.
        QVERIFY(model->setData(model->index(0, M::Price), typed));
        QCOMPARE(model->writeStepCount(), changed ? 1 : 0);
        QCOMPARE(stateOf(*model, 0, M::Price), changed ? int(Changed) : int(Normal));
    }

    // The value 128 set means the record is not in use, and 1 set means the price is asked for:
    // 129 is 128 + 1, so both apply. 255 is an exception, the device's sign for an empty record.
    // It contains the 1 as well, but must not be read as a price request.
    void flagsDecoding_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<bool>("used");
        QTest::addColumn<bool>("askPrice");
        QTest::newRow("0") << 0u << true << false;
        QTest::newRow("1") << 1u << true << true;
        QTest::newRow("128") << 128u << false << false;
        QTest::newRow("129") << 129u << false << true;
        QTest::newRow("255") << 255u << false << false;
    }

    // Runs the same flags through both ways into the model, a device read and a file import, and
    // expects the same two check boxes. The raw flags are kept only after a read; an imported row
    // reports 0, since its value did not come from the device.
    void flagsDecoding()
    {
        QFETCH(uint, flags);
        QFETCH(bool, used);
        QFETCH(bool, askPrice);
        // A failed QCOMPARE returns from the lambda only, so the rest of the test still runs after
        // a failure in here.
        const auto check = [&] {
            QCOMPARE(model->data(model->index(0, M::Used), Qt::CheckStateRole).toInt(),
                     int(used ? Qt::Checked : Qt::Unchecked));
            QCOMPARE(model->data(model->index(0, M::AskPrice), Qt::CheckStateRole).toInt(),
                     int(askPrice ? Qt::Checked : Qt::Unchecked));
        };

        GoodsDevice device(*fake, 0);
        device.records << deviceRecord(QStringLiteral("1"), 100, flags);
        readAll();
        check();
        QCOMPARE(model->tableRows().at(0).deviceFlags(), quint32(flags));

        model->clearTable();
        QList<QStringList> file = section51({dataRow(1)});
        // Row 2 is the first data row after title and header, and cell 12 holds the flags.
        file[2][12] = QString::number(flags);
        model->importRows(file);
        check();
        QCOMPARE(model->tableRows().at(0).deviceFlags(), quint32(0));
    }

    // A record the device holds empty (flags 255) stays out of the file until
    // the user fills it in, whichever cell the edit touches.
    void editedEmptyRecordIsExported_data()
    {
        // The expected flags follow from how 255 was decoded: not in use, no price request.
        // Ticking Used turns that into 0. Editing the name or the price leaves Used unticked, so
        // the row is exported with 128 and no longer with 255.
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("flags");
        QTest::newRow("check box") << int(M::Used) << QVariant(int(Qt::Checked)) << int(Qt::CheckStateRole)
                                   << QStringLiteral("0");
        QTest::newRow("name") << int(M::Name) << QVariant(QStringLiteral("Молоко")) << int(Qt::EditRole)
                              << QStringLiteral("128");
        QTest::newRow("price") << int(M::Price) << QVariant(55.5) << int(Qt::EditRole)
                               << QStringLiteral("128");
    }

    void editedEmptyRecordIsExported()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(int, role);
        QFETCH(QString, flags);
        GoodsDevice device(*fake, 1);
        // The last argument says that the record has no name, so the read asks for none.
        device.records << deviceRecord(QStringLiteral("2"), 0, 255, false);
        readAll();

        QList<QStringList> out;
        model->exportRows(out);
        QCOMPARE(out.size(), 3); // title, header, record 1

        QVERIFY(model->setData(model->index(1, column), value, role));
        // Any edit drops the remembered 255. If it stayed, the export would go on treating the row
        // as empty and lose what the user typed.
        QCOMPARE(model->tableRows().at(1).deviceFlags(), quint32(0));
        QSignalSpy steps(model.get(), &M::step);
        // The list is used a second time without being cleared. The expected 4 rows, title, header
        // and two records, show that the export replaces the old content and does not append to
        // it.
        model->exportRows(out);
        QCOMPARE(out.size(), 4);
        // The spy was set up after the first export, so the 2 steps belong to this one: one for
        // each record put in the file.
        QCOMPARE(steps.count(), 2);
        QCOMPARE(out.at(3).at(0), QStringLiteral("2"));
        QCOMPARE(out.at(3).at(12), flags);
    }

    // The device holds 120 records. A quantity of 100 stops the read early, 500 is more than there
    // is, and 0 stands for no limit, not for no records.
    void readCappedByQuantity_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("rows");
        QTest::newRow("quantity 100") << 100 << 100;
        QTest::newRow("quantity 500") << 500 << 120;
        QTest::newRow("not set: every record") << 0 << 120;
    }

    void readCappedByQuantity()
    {
        QFETCH(int, quantity);
        QFETCH(int, rows);
        GoodsDevice device(*fake, 120);
        model->setCommodityQuantity(quantity);
        // Asking for the step count already sends an Info request, and the read sends its own.
        // That is why two are expected below.
        QCOMPARE(model->readStepCount(), rows);
        QSignalSpy steps(model.get(), &M::step);
        model->readFromDevice();
        QCOMPARE(model->rowCount(), rows);
        QCOMPARE(steps.count(), rows);
        QCOMPARE(device.requestsOf(TableRequest::ReadGoods).size(), rows);
        QCOMPARE(device.requestsOf(TableRequest::Info).size(), 2); // step count, then the read
        QCOMPARE(device.requestsOf(TableRequest::Info).at(0).arguments, QVariantList{0});
        QCOMPARE(model->data(model->index(rows - 1, M::Name)).toString(),
                 QStringLiteral("Товар %1").arg(rows));
        // Rows cut off by the quantity do not count as changes: the comparison covers only what
        // was read.
        QCOMPARE(model->writeStepCount(), 0);
        // Only a read the set quantity cut short warns.
        QCOMPARE(model->readProblem().isEmpty(), quantity == 0 || quantity >= 120);
    }

    // Records are published in groups of 51, with the rest at the end: 120 is 51 + 51 + 18, giving
    // row counts of 51, 102 and 120. With exactly 51 records there must be one publication and no
    // empty one after it.
    void readPublishesBatchesOf51_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QList<int>>("published");
        QTest::newRow("50") << 50 << QList<int>{50};
        QTest::newRow("51") << 51 << QList<int>{51};
        QTest::newRow("120") << 120 << QList<int>{51, 102, 120};
    }

    void readPublishesBatchesOf51()
    {
        QFETCH(int, records);
        QFETCH(QList<int>, published);
        GoodsDevice device(*fake, records);
        model->setCommodityQuantity(M::maxRecords);
        QList<int> sizes;
        QList<int> rowsAtStep;
        // The first rows may arrive with a model reset or with an insertion, so both signals are
        // watched. A count of 0 is skipped, because it only means the table was emptied.
        const auto onPublished = [&] {
            if (model->rowCount() > 0)
                sizes << model->rowCount();
        };
        connect(model.get(), &QAbstractItemModel::modelReset, this, onPublished);
        connect(model.get(), &QAbstractItemModel::rowsInserted, this, onPublished);
        connect(model.get(), &M::step, this, [&] { rowsAtStep << model->rowCount(); });
        model->readFromDevice();
        QCOMPARE(sizes, published);
        // Rows appear only at the end of a batch, not per record.
        QCOMPARE(rowsAtStep.value(49), 0);
    }

    // Cancelling during step 60 keeps the record being reported: 51 rows were already published,
    // and the 9 still waiting are added, giving 60. They also count as known device values, so a
    // cancelled read leaves nothing to write.
    void readStopsOnCancel()
    {
        GoodsDevice device(*fake, 120);
        model->setCommodityQuantity(M::maxRecords);
        int steps = 0;
        connect(model.get(), &M::step, this, [&] {
            if (++steps == 60)
                model->markReadCanceled();
        });
        model->readFromDevice();
        QCOMPARE(model->rowCount(), 60);
        QCOMPARE(model->writeStepCount(), 0);
    }

    // The device says in the record itself whether a name exists. The model must trust that and
    // save a request for record 1; the single name request carries record number 2 as its second
    // argument.
    void readRecordWithoutNameMakesNoNameRequest()
    {
        GoodsDevice device(*fake, 0);
        device.records << deviceRecord(QStringLiteral("1"), 100, 0, false) << deviceRecord();
        // Names, like name errors, are keyed by record number from 1, not by row index.
        device.names.insert(2, QStringLiteral("Сыр"));
        readAll();
        const QList<GoodsDevice::Request> nameReads = device.requestsOf(TableRequest::ReadText);
        QCOMPARE(nameReads.size(), 1);
        QCOMPARE(nameReads.at(0).arguments, (QVariantList{0, 2, qint64(1030)}));
        QCOMPARE(model->data(model->index(0, M::Name)).toString(), QString());
        QCOMPARE(model->data(model->index(1, M::Name)).toString(), QStringLiteral("Сыр"));
    }

    // A name the device does not have is an ordinary answer, not a failure. Only the name stays
    // empty; the barcode of the same record and the records after it are read as usual, and the
    // row is not treated as incomplete.
    void nameError256LeavesNameEmpty()
    {
        GoodsDevice device(*fake, 3);
        device.nameErrors.insert(2, KDRV_ERROR_NO_SUCH_RECORD);
        readAll();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->data(model->index(1, M::Name)).toString(), QString());
        QCOMPARE(model->data(model->index(1, M::Barcode)).toString(), QStringLiteral("4600000000002"));
        QCOMPARE(model->data(model->index(2, M::Name)).toString(), QStringLiteral("Товар 3"));
        QVERIFY(!model->tableRows().at(1).incomplete());
    }

    // Unlike a missing name, any other error ends the read with an exception. Record 60 fails on
    // its name after its goods data was already read, which explains 60 goods requests but only 59
    // rows: a row is kept only when it is whole.
    void otherNameErrorEndsReadKeepingRowsBeforeIt()
    {
        GoodsDevice device(*fake, 120);
        device.nameErrors.insert(60, 3);
        model->setCommodityQuantity(M::maxRecords);
        try {
            model->readFromDevice();
            QFAIL("the read should have failed");
        } catch (const DriverException &e) {
            QCOMPARE(e.code(), 3);
        }
        // Delivers whatever is still queued before counting, so rows that arrive or vanish late
        // are noticed too.
        QCoreApplication::sendPostedEvents();
        // Every record before the failing one, published or not.
        QCOMPARE(model->rowCount(), 59);
        // The snapshot is the device's side of the comparison. It has to grow with the rows, or
        // the 59 records would show as changes the user never made.
        QCOMPARE(model->tableRows().snapshotCount(), 59);
        QCOMPARE(device.requestsOf(TableRequest::ReadGoods).size(), 60);
    }

    // The first read succeeds on purpose: when the second fails at its first request, none of the
    // three old rows may remain, since they could be taken for the current contents of the device.
    void infoFailurePropagates()
    {
        GoodsDevice device(*fake, 3);
        readAll();
        // Errors in this list are used up one by one, each by a single request of that command.
        device.commandErrors[TableRequest::Info] = {5};
        QVERIFY_EXCEPTION_THROWN(model->readFromDevice(), DriverException);
        QCOMPARE(model->rowCount(), 0);
    }

    // The first record request that fails ends the read with an error naming
    // the record; the batches published before it stay, and no later record
    // is asked for.
    void recordFailureEndsRead_data()
    {
        // breakAfter counts the values delivered before the answer stops. An answer has 17 values,
        // so 0 fails on the first, 5 in the middle and 16 on the last one. A broken answer is
        // reported with code 2.
        QTest::addColumn<int>("beginError"); // 0: the answer breaks off instead
        QTest::addColumn<int>("breakAfter");
        QTest::addColumn<int>("code");
        QTest::newRow("request refused") << 3 << 0 << 3;
        QTest::newRow("record missing")
            << int(KDRV_ERROR_NO_SUCH_RECORD) << 0 << int(KDRV_ERROR_NO_SUCH_RECORD);
        QTest::newRow("first answer") << 0 << 0 << 2;
        QTest::newRow("mid answer") << 0 << 5 << 2;
        QTest::newRow("last answer") << 0 << 16 << 2;
    }

    void recordFailureEndsRead()
    {
        QFETCH(int, beginError);
        QFETCH(int, breakAfter);
        QFETCH(int, code);
        // Record 62 lies in the second batch: 51 rows are published before it and 10 more are
        // waiting. The expected 61 rows show that the waiting ones are not lost.
        GoodsDevice device(*fake, 80);
        if (beginError != 0) {
            device.recordErrors.insert(62, beginError);
        } else {
            device.breakRecord = 62;
            device.breakAfter = breakAfter;
        }
        model->setCommodityQuantity(M::maxRecords);
        try {
            model->readFromDevice();
            QFAIL("the read should have failed");
        } catch (const DriverException &e) {
            QCOMPARE(e.code(), code);
            // The space after the number keeps 62 from also matching a longer number that begins
            // with it.
            QVERIFY2(e.description().contains(QStringLiteral("Запись № 62 ")), qPrintable(e.description()));
        }
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model->rowCount(), 61); // the records before the failing one
        QCOMPARE(model->tableRows().snapshotCount(), 61);
        QCOMPARE(model->writeStepCount(), 0);
        QCOMPARE(device.requestsOf(TableRequest::ReadGoods).size(), 62);
    }

    // A record added by the plus button whose answer breaks off keeps what
    // arrived and defaults for the rest, and is marked: its defaults are not
    // the device's values, so it is never written.
    void writeOnlyWhatChanged_data()
    {
        // Command 98 writes a name and 97 the rest of the record. An edit must send only the
        // command that covers the edited cell.
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QList<int>>("commands");
        QTest::newRow("name") << int(M::Name) << QVariant(QStringLiteral("Кефир")) << QList<int>{98};
        QTest::newRow("price") << int(M::Price) << QVariant(7.5) << QList<int>{97};
        QTest::newRow("department") << int(M::Department) << QVariant(qint64(2)) << QList<int>{97};
    }

    void writeOnlyWhatChanged()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(QList<int>, commands);
        GoodsDevice device(*fake, 5);
        readAll();
        QVERIFY(model->setData(model->index(2, column), value));
        QCOMPARE(model->writeStepCount(), 1);
        // The read has filled the log with its own requests; without clearing it they would be
        // counted as part of the write.
        device.requests.clear();
        QSignalSpy steps(model.get(), &M::step);
        QVERIFY(model->writeToDevice());
        QCOMPARE(steps.count(), 1);
        QList<int> sent;
        for (const GoodsDevice::Request &r : qAsConst(device.requests))
            sent << r.command;
        QCOMPARE(sent, commands);
        if (commands.first() == 98) {
            QCOMPARE(device.requests.at(0).arguments,
                     (QVariantList{0, 3, qint64(1030), QStringLiteral("Кефир")}));
        } else {
            // The record number is the first argument of a goods write but the second of a name
            // write. Row index 2 becomes record 3 in both.
            QCOMPARE(device.requests.at(0).arguments.at(0).toLongLong(), qint64(3));
        }
        model->acceptChanges();
        QCOMPARE(model->writeStepCount(), 0);
    }

    // Checks the full argument list of a goods write: the record number, the barcode, the price
    // and the remaining numbers, 17 in all. The two check boxes are joined into one value, 128 for
    // not in use plus 1 for asking the price.
    void writeRecordArguments()
    {
        GoodsDevice device(*fake, 1);
        readAll();
        QVERIFY(model->setData(model->index(0, M::Price), 0.29));
        QVERIFY(model->setData(model->index(0, M::AskPrice), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(0, M::Used), Qt::Unchecked, Qt::CheckStateRole));
        device.requests.clear();
        fake->paramLog.clear();
        QVERIFY(model->writeToDevice());
        const QVariantList args = device.requestsOf(TableRequest::WriteGoods).at(0).arguments;
        QCOMPARE(args.size(), 17);
        QCOMPARE(args.at(1).toString(), QStringLiteral("4600000000001"));
        // Whole kopecks, exactly: 0.29 * 100 in doubles is 28.999...
        QCOMPARE(args.at(2).type(), QVariant::Double);
        // Compared with == on purpose. QCOMPARE treats doubles as equal when they are nearly so,
        // and would let 28.999... pass as 29.
        QVERIFY(args.at(2).toDouble() == 29.0);
        QCOMPARE(args.at(11).toUInt(), 129u); // askPrice, not in use
        QCOMPARE(args.at(16).toUInt(), 9u);
        // The name was not touched, so no name request may accompany the record.
        QCOMPARE(device.requests.size(), 1);
    }

    void wideNumbersKeptExactly_data()
    {
        // The two positions differ because a write begins with the record number, moving its
        // values one place on: a department is fifth in the answer and sixth in the request. The
        // answer has an extra value at index 11, which says whether a name exists. From the
        // planned status at index 12 onwards the positions are therefore the same.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("answer");   // the value's place in the device's answer
        QTest::addColumn<int>("argument"); // and in the write request
        QTest::addColumn<uint>("value");
        QTest::newRow("department 256") << int(M::Department) << 4 << 5 << 256u;
        QTest::newRow("marking 19780") << int(M::Marking) << 9 << 10 << 19780u;
        QTest::newRow("planned status 255") << int(M::PlannedStatus) << 12 << 12 << 255u;
        QTest::newRow("agent, largest") << int(M::AgentNumber) << 16 << 16 << 4294967295u;
    }

    // A row keeps its numbers a byte each and the rare wider one apart: the
    // value read is the value shown and written, and a row edited away from
    // the device's values and back is unchanged again.
    void wideNumbersKeptExactly()
    {
        QFETCH(int, column);
        QFETCH(int, answer);
        QFETCH(int, argument);
        QFETCH(uint, value);
        GoodsDevice device(*fake, 3);
        device.records[1][answer] = value;
        readAll();
        QCOMPARE(model->data(model->index(1, column), Qt::EditRole).toLongLong(), qint64(value));
        QCOMPARE(model->writeStepCount(), 0);

        // The device's copy of the row is kept apart at the first edit and
        // shares the wide value; the next edit must not reach that copy.
        const QVariant price = model->data(model->index(1, M::Price), Qt::EditRole);
        QVERIFY(model->setData(model->index(1, M::Price), 7.5));
        // Replaces the wide value by one that fits a byte. If the change reached the device's copy
        // as well, putting the old value back would leave the row looking changed.
        QVERIFY(model->setData(model->index(1, column), 3));
        QCOMPARE(model->writeStepCount(), 1);
        QVERIFY(model->setData(model->index(1, M::Price), price));
        // The price is back, but the other column still differs, so the row remains to be written.
        // Steps count rows, not cells, which is why two edits gave 1 before.
        QCOMPARE(model->writeStepCount(), 1);
        QVERIFY(model->setData(model->index(1, column), qint64(value)));
        QCOMPARE(model->writeStepCount(), 0);

        // Also covers a wide value that comes from an edit and not from the device. A department
        // of 256 is marked invalid, but such a mark does not stop the write.
        QVERIFY(model->setData(model->index(2, column), qint64(value)));
        device.requests.clear();
        QVERIFY(model->writeToDevice());
        const QList<GoodsDevice::Request> writes = device.requestsOf(TableRequest::WriteGoods);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.at(0).arguments.at(0).toInt(), 3);
        QCOMPARE(writes.at(0).arguments.at(argument).toLongLong(), qint64(value));
    }

    // With no changes a write succeeds without contacting the device at all, not even to ask for
    // its state, and reports no steps.
    void nothingToWriteAfterRead()
    {
        GoodsDevice device(*fake, 4);
        readAll();
        device.requests.clear();
        QSignalSpy steps(model.get(), &M::step);
        QCOMPARE(model->writeStepCount(), 0);
        QVERIFY(model->writeToDevice());
        QVERIFY(device.requests.isEmpty());
        QCOMPARE(steps.count(), 0);
    }

    void everyRowWrittenAfterImport()
    {
        GoodsDevice device(*fake, 0);
        // The file holds records 1 and 3, so the model adds a default row 2 to keep the row index
        // equal to the Id minus one.
        model->importRows(section51({dataRow(1), dataRow(3, QStringLiteral("Соль"))}));
        QCOMPARE(model->rowCount(), 3);
        // The record number the file skips is no row to write.
        QCOMPARE(model->writeStepCount(), 2);
        // An imported table has no device values to compare with, so every filled row counts as
        // changed; the gap in between stays Normal.
        QCOMPARE(stateOf(*model, 0, M::Name), int(Changed));
        QCOMPARE(stateOf(*model, 1, M::Name), int(Normal));
        QSignalSpy steps(model.get(), &M::step);
        QVERIFY(model->writeToDevice());
        QCOMPARE(steps.count(), 2);
        QCOMPARE(device.requestsOf(TableRequest::WriteGoods).size(), 2);
        QCOMPARE(device.requestsOf(TableRequest::WriteText).size(), 2);
        QCOMPARE(device.names.value(3), QStringLiteral("Соль"));
        // The price goes as kopecks from the file.
        QVERIFY(device.requestsOf(TableRequest::WriteGoods).at(0).arguments.at(2).toDouble() == 4600.0);
        model->acceptChanges();
        QCOMPARE(model->writeStepCount(), 0);
    }

    void defragmentationRetry_data()
    {
        QTest::addColumn<QList<int>>("nameErrors");
        QTest::addColumn<bool>("ok");
        // The device refuses the first name write until its memory is tidied up. The model sends
        // command 99 and tries again once. A second refusal is final, so both cases give the
        // sequence 98, 99, 98, and only the outcome differs.
        QTest::newRow("once") << QList<int>{KDRV_ERROR_DEFRAGMENT} << true;
        QTest::newRow("twice") << QList<int>{KDRV_ERROR_DEFRAGMENT, KDRV_ERROR_DEFRAGMENT} << false;
    }

    void defragmentationRetry()
    {
        QFETCH(QList<int>, nameErrors);
        QFETCH(bool, ok);
        GoodsDevice device(*fake, 5);
        readAll();
        QVERIFY(model->setData(model->index(2, M::Name), QStringLiteral("Кефир")));
        device.commandErrors[TableRequest::WriteText] = nameErrors;
        device.requests.clear();
        QSignalSpy messages(model.get(), &M::showMessage);
        QSignalSpy closes(model.get(), &M::closeMessage);
        QSignalSpy errors(model.get(), &M::showError);
        QString failure;
        // QVERIFY checks the return value when the write succeeds. A write that gives up throws
        // instead, and the description is kept for the comparison below.
        try {
            QVERIFY(model->writeToDevice());
        } catch (const DriverException &e) {
            failure = e.description();
        }
        QCOMPARE(failure.isEmpty(), ok);
        QCOMPARE(errors.count(), 0); // the operation reports a device failure, once
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Внимание"));
        QCOMPARE(messages.at(0).at(1).toString(),
                 QStringLiteral("Выполняется дефрагментация памяти. Подождите."));
        // The waiting message has to be closed whether or not the second attempt succeeds, or it
        // would stay on the screen.
        QCOMPARE(closes.count(), 1);
        QList<int> sent;
        for (const GoodsDevice::Request &r : qAsConst(device.requests))
            sent << r.command;
        QCOMPARE(sent, (QList<int>{98, 99, 98}));
        // The number in the text is the record number: row index 2 is shown as 3.
        if (!ok)
            QCOMPARE(failure, QStringLiteral("Ошибка 257. Строка № 3"));
    }

    void writeFailureNamesRecord_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("deviceFails");
        QTest::addColumn<QString>("error");
        // The two cases fail in different ways: a device error is thrown as an exception, while a
        // name of 129 characters, one over the limit, makes the write return false after reporting
        // the error through a signal.
        QTest::newRow("device error")
            << int(M::Department) << QVariant(qint64(2)) << true << QStringLiteral("Ошибка 4. Строка № 2");
        QTest::newRow("value the device refuses")
            << int(M::Name) << QVariant(QString(129, QLatin1Char('x'))) << false
            << QStringLiteral("Название длиннее 128 символов. Таблица товаров не записана. Строка № 2");
    }

    void writeFailureNamesRecord()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(bool, deviceFails);
        QFETCH(QString, error);
        GoodsDevice device(*fake, 4);
        readAll();
        QVERIFY(model->setData(model->index(1, column), value));
        // A second changed row after the failing one, to show that the write does not carry on
        // past the failure.
        QVERIFY(model->setData(model->index(3, M::Price), 3.0));
        if (deviceFails)
            device.commandErrors[TableRequest::WriteGoods] = {4};
        device.requests.clear();
        QSignalSpy errors(model.get(), &M::showError);
        QSignalSpy steps(model.get(), &M::step);
        // A refused row is shown by the model; a device failure ends the
        // operation, which reports it.
        QString reported;
        try {
            QVERIFY(!model->writeToDevice());
            QCOMPARE(errors.count(), 1);
            reported = errors.at(0).at(0).toString();
        } catch (const DriverException &e) {
            QCOMPARE(errors.count(), 0);
            reported = e.description();
        }
        QCOMPARE(reported, error);
        // A step is reported for a row that was written, so a failure on the first row leaves the
        // count at 0.
        QCOMPARE(steps.count(), 0);
        // The write ended there: record 4 was not sent, nothing was accepted.
        for (const GoodsDevice::Request &r : qAsConst(device.requests))
            QVERIFY(r.arguments.value(0).toInt() != 4);
        QCOMPARE(model->writeStepCount(), 2);
    }

    void confirmedRecordIsWritten_data()
    {
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("price");
        QTest::addColumn<int>("failingEnd"); // the closing call of the write that fails, from 1
        QTest::addColumn<bool>("nameMarked");
        // In a row with both changes the goods record goes first and the name second. If closing
        // the first exchange fails, the name has not been sent and stays marked; if closing the
        // second fails, both are on the device and no mark remains.
        QTest::newRow("record") << false << true << 1 << false;
        QTest::newRow("name") << true << false << 1 << false;
        QTest::newRow("record of a row with both") << true << true << 1 << true;
        QTest::newRow("name of a row with both") << true << true << 2 << false;
    }

    // The call closing a record exchange fails after the device carried out
    // the command: what it confirmed is written (no longer marked), only
    // the rest stays marked, and the write still fails, naming the row.
    void confirmedRecordIsWritten()
    {
        QFETCH(bool, name);
        QFETCH(bool, price);
        QFETCH(int, failingEnd);
        QFETCH(bool, nameMarked);
        GoodsDevice device(*fake, 4);
        readAll();
        if (name)
            QVERIFY(model->setData(model->index(1, M::Name), QStringLiteral("Кефир")));
        if (price)
            QVERIFY(model->setData(model->index(1, M::Price), 7.5));
        QVERIFY(model->setData(model->index(3, M::Price), 3.0));
        // Set only after the read, because a read closes its exchanges with the same call. The
        // last argument chooses which closing call of the write fails.
        fake->failAt(QStringLiteral("end_read_records"), 3, QStringLiteral("Нет связи с ККТ"), failingEnd);
        try {
            model->writeToDevice();
            QFAIL("the write did not fail");
        } catch (const DriverException &e) {
            QVERIFY2(e.description().contains(QStringLiteral("Строка № 2")), qPrintable(e.description()));
        }
        QCOMPARE(model->isRowChanged(1), nameMarked);
        QCOMPARE(stateOf(*model, 1, M::Name), int(nameMarked ? Changed : Normal));
        QCOMPARE(stateOf(*model, 1, M::Price), int(Normal));
        QVERIFY(model->isRowChanged(3));
        // The next write sends only what the device lacks.
        device.requests.clear();
        QVERIFY(model->writeToDevice());
        QList<int> sent;
        for (const GoodsDevice::Request &r : qAsConst(device.requests))
            sent << r.command;
        // The name of record 2 is sent again only if it never reached the device. The goods write
        // is for record 4, which the failed attempt did not get to.
        QCOMPARE(sent, nameMarked ? QList<int>({TableRequest::WriteText, TableRequest::WriteGoods})
                                  : QList<int>({TableRequest::WriteGoods}));
    }

    void rowsPastCapacity_data()
    {
        // The two cases differ in when the capacity becomes known. After a read the model can mark
        // rows 4 and 5 as soon as they are imported; without one it learns the limit from the Info
        // request at the start of the write.
        QTest::addColumn<bool>("read");
        QTest::newRow("file over a read") << true;
        QTest::newRow("file, nothing read") << false;
    }

    // The device takes 3 goods records: rows 4 and 5 of a file are invalid
    // (red, the reason as tool tip, counted) and never sent; when nothing
    // was read the write asks the device before its first record.
    void rowsPastCapacity()
    {
        QFETCH(bool, read);
        GoodsDevice device(*fake, 2);
        device.capacity = 3;
        if (read)
            readAll();
        // Tells the model that the file is laid over a table that was read, so what the read found
        // out about the device still applies. It is switched back right after the import and does
        // not affect later ones.
        model->setImportOverRead(read);
        model->importRows(section51({dataRow(1), dataRow(2), dataRow(3), dataRow(4), dataRow(5)}));
        model->setImportOverRead(false);
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->isRowInvalid(4), read);
        if (read) {
            QCOMPARE(model->invalidRowCount(), 2);
            QCOMPARE(stateOf(*model, 3, M::Price), int(Invalid));
            const QString tip = model->data(model->index(3, M::Price), Qt::ToolTipRole).toString();
            QVERIFY2(tip.contains(QStringLiteral("не более 3 записей")), qPrintable(tip));
            QVERIFY(model->data(model->index(3, M::Name), CellProblemRole).toBool());
            // Only the three rows that fit are counted, so the progress of the write can reach its
            // end.
            QCOMPARE(model->writeStepCount(), 3);
        }

        device.requests.clear();
        QSignalSpy errors(model.get(), &M::showError);
        // The result is false because rows were left out, although nothing failed. No error signal
        // is sent; the explanation is left in writeProblem.
        QVERIFY(!model->writeToDevice());
        QCOMPARE(errors.count(), 0);
        QCOMPARE(device.requests.first().command,
                 read ? int(TableRequest::WriteGoods) : int(TableRequest::Info));
        QCOMPARE(device.requestsOf(TableRequest::WriteGoods).size(), 3);
        // A name write carries the record number as its second argument and a goods write as its
        // first, hence the choice of index. No record above 3 may appear in either.
        for (const GoodsDevice::Request &r : device.requests)
            QVERIFY(r.command == TableRequest::Info ||
                    r.arguments.value(r.command == 98 ? 1 : 0).toInt() <= 3);
        // The range has an invisible word joiner after the dash, which keeps 4–5 from being split
        // across two lines. The text searched for needs it too.
        QVERIFY2(model->writeProblem().contains(QStringLiteral("4–\u20605")),
                 qPrintable(model->writeProblem()));
        for (int row = 0; row < 5; ++row) {
            // The first three rows lose their mark as they are written, without a call to
            // acceptChanges. The two beyond the capacity stay both changed and invalid.
            QCOMPARE(model->isRowChanged(row), row >= 3);
            QCOMPARE(model->isRowInvalid(row), row >= 3);
        }
        QVERIFY2(model->rowProblem(4).contains(QStringLiteral("за пределами ёмкости ККТ")),
                 qPrintable(model->rowProblem(4)));
        // Two rows are still changed, yet there is nothing to write: rows the device has no room
        // for are never counted as steps.
        QCOMPARE(model->writeStepCount(), 0);
    }

    void numberBeyondDeviceRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("taken");
        // Cutting to 32 bits would turn each refused value into a believable one: 4294967296 into
        // 0, -1 into 4294967295 and 1 << 40 into 0. The largest value is taken here even though a
        // department that high is marked invalid.
        QTest::newRow("largest unsigned 32-bit")
            << int(M::Department) << QVariant(qint64(4294967295LL)) << true;
        QTest::newRow("one more") << int(M::Department) << QVariant(qint64(4294967296LL)) << false;
        QTest::newRow("negative") << int(M::Department) << QVariant(qint64(-1)) << false;
        QTest::newRow("code, negative") << int(M::TaxSystem) << QVariant(qint64(-1)) << false;
        QTest::newRow("code beyond 32 bits") << int(M::Marking) << QVariant(qint64(1) << 40) << false;
    }

    // The row holds the device's unsigned 32-bit values: an edit beyond them
    // is refused, never cut to another value.
    void numberBeyondDeviceRefused()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(bool, taken);
        GoodsDevice device(*fake, 2);
        readAll();
        const QVariant before = model->data(model->index(1, column), Qt::EditRole);
        QCOMPARE(model->setData(model->index(1, column), value), taken);
        // After a refusal the cell must still hold the value read from the device, not a partly
        // applied one.
        QCOMPARE(model->data(model->index(1, column), Qt::EditRole), taken ? value : before);
        QCOMPARE(model->writeStepCount(), taken ? 1 : 0);
    }

    void exportRowsSkipsEmptyRecords()
    {
        GoodsDevice device(*fake, 0);
        // Four records, two of which belong in the file. Record 1 is not in use but has data;
        // record 2 is empty by its flags of 255, whatever its price; record 3 equals a default
        // row; record 4 differs from that only by its name, which is enough to keep it.
        device.records << deviceRecord(QStringLiteral("1"), 29, 129, false)            // exported
                       << deviceRecord(QStringLiteral("2"), 500, 255, false)           // device-empty
                       << QVariantList{QString(), 0.0, 0u, 1u, 1u, 1u, 4u, 0u, 0u, 0u, // empty pattern
                                       0u,        0u,  0u, 0u, 0u, 0u, 0u}
                       << QVariantList{QString(), 0.0, 0u, 1u, 1u, 1u, 4u, 0u, 0u, 0u, // pattern + name
                                       0u,        1u,  0u, 0u, 0u, 0u, 0u};
        device.names.insert(4, QStringLiteral("Вода"));
        readAll();
        QCOMPARE(model->rowCount(), 4);

        // Starts with a leftover row to show that the export clears the list it is given.
        QList<QStringList> out{{QStringLiteral("stale")}};
        QSignalSpy steps(model.get(), &M::step);
        model->exportRows(out);
        QCOMPARE(out.size(), 4);
        QCOMPARE(out.at(0), QStringList{QStringLiteral("Таблица товаров. 5.1")});
        QCOMPARE(out.at(1), exportHeader());
        // The price is written in kopecks, 29 and not 0.29, and the flags as the single number
        // 129. The name cell stays in place as an empty string, so the later cells keep their
        // positions.
        QCOMPARE(out.at(2), (QStringList{QStringLiteral("1"), QString(), QStringLiteral("1"),
                                         QStringLiteral("29"), QStringLiteral("1"), QStringLiteral("2"),
                                         QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                         QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("0"),
                                         QStringLiteral("129"), QStringLiteral("2"), QStringLiteral("11"),
                                         QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("9")}));
        // The Id is the record number, not a running count: record 4 keeps its 4 although two
        // records before it were skipped, and an import can put it back in its place.
        QCOMPARE(out.at(3).mid(0, 2), (QStringList{QStringLiteral("4"), QStringLiteral("Вода")}));
        QCOMPARE(steps.count(), 2);
    }

    // Goes through a real file, so that quoting is covered along with the model. The name contains
    // the separator and quotation marks, and the price 0.29 is one that suffers easily from
    // rounding.
    void exportImportRoundTrip()
    {
        GoodsDevice device(*fake, 3);
        readAll();
        QVERIFY(model->setData(model->index(1, M::Price), 0.29));
        QVERIFY(model->setData(model->index(1, M::Name), QStringLiteral("a;\"b\";c")));
        QList<QStringList> out;
        model->exportRows(out);
        // Kept as a separate copy, because clearTable empties the model's own rows before the
        // comparison.
        const QVector<Commodity50Row> before = model->tableRows().rows();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("goods.csv"));
        out.append(QStringList());
        QVERIFY(writeCsvFile(path, out, false));
        model->clearTable();
        model->importRows(readCsvFile(path));
        QCOMPARE(model->rowCount(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(model->tableRows().at(i) == before.at(i), qPrintable(QString::number(i)));
        QCOMPARE(model->tableRows().at(1).priceKopecks(), qint64(29));
        QVERIFY(model->importProblem().isEmpty());
    }

    // A section from the older platform has fewer columns. The fields present are taken over, the
    // others keep the defaults of a new row, and no snapshot is made, so the whole import counts
    // as something to write.
    void importPlatform25Section()
    {
        model->importRows(readFixture(QStringLiteral("goods50-25section.csv")));
        QCOMPARE(model->rowCount(), 4);
        const Commodity50Row &first = model->tableRows().at(0);
        QCOMPARE(first.name.toString(), QStringLiteral("Хлеб \"Бородинский\""));
        // The barcode is treated as a number: leading zeros are dropped, and a barcode of 0
        // becomes an empty one, as the second row shows.
        QCOMPARE(first.barcode.toString(), QStringLiteral("123")); // 000123
        QCOMPARE(first.priceKopecks(), qint64(4650));
        QCOMPARE(qint64(first.taxSystem()), qint64(1));
        QCOMPARE(qint64(first.taxNumber()), qint64(2));
        QCOMPARE(qint64(first.department()), qint64(3));
        QCOMPARE(qint64(first.unitNumber()), qint64(4));
        QCOMPARE(qint64(first.paymentSubject()), qint64(1));
        QCOMPARE(qint64(first.paymentMethod()), qint64(4));
        QCOMPARE(qint64(first.supplierNumber()), qint64(5));
        QCOMPARE(qint64(first.marking()), qint64(19780));
        QVERIFY(first.used);
        QVERIFY(first.askPrice);
        // 5.0 fields that a 2.5 file lacks keep their defaults.
        QCOMPARE(qint64(first.plannedStatus()), qint64(1));
        QCOMPARE(qint64(first.quantityMeasure()), qint64(0));
        QCOMPARE(qint64(first.agentNumber()), qint64(0));

        QCOMPARE(model->tableRows().at(1).barcode.toString(), QString()); // 0
        // The flags follow the same rules as in flagsDecoding: 255 leaves both check boxes clear,
        // while 0 means in use.
        QVERIFY(!model->tableRows().at(1).used);                          // 255
        QVERIFY(!model->tableRows().at(1).askPrice);
        QVERIFY(model->tableRows().at(2).used); // 0
        QVERIFY(!model->tableRows().at(2).askPrice);
        QCOMPARE(model->tableRows().at(3).name.toString(), QStringLiteral("Мыло"));
        QCOMPARE(model->tableRows().snapshotCount(), 0);
        QVERIFY(model->importProblem().isEmpty());
    }

    // The Id alone decides the place of a row, so the lines may come in any order. With Ids 5, 2
    // and 2 the table gets five rows, the later of the two lines for Id 2 wins, and rows 1, 3 and
    // 4 are default rows that are not written.
    void importKeysRowsById()
    {
        QSignalSpy steps(model.get(), &M::step);
        model->importRows(
            section51({dataRow(5, QStringLiteral("Пятый")), dataRow(2, QStringLiteral("Старый")),
                       dataRow(2, QStringLiteral("Второй"))}));
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(steps.count(), 5);
        QCOMPARE(model->tableRows().at(1).name.toString(), QStringLiteral("Второй"));
        QCOMPARE(model->tableRows().at(4).name.toString(), QStringLiteral("Пятый"));
        for (int i : {0, 2, 3})
            QVERIFY(model->tableRows().at(i) == Commodity50Row());
        QCOMPARE(model->writeStepCount(), 2);
    }

    // One bad line must not cost the user the rest of the file. Its row stays as an unchanged gap,
    // so nothing is sent for it, the lines after it are still imported, and the message names the
    // column and the line in the file.
    void importLeavesOutUnreadableLine()
    {
        model->importRows(readFixture(QStringLiteral("goods50-badprice.csv")));
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->tableRows().at(2).name.toString(), QStringLiteral("Третий"));
        QCOMPARE(model->tableRows().at(4).name.toString(), QStringLiteral("Пятый"));
        QVERIFY(!model->isRowChanged(3));
        const QString problem = model->importProblem();
        QVERIFY2(problem.contains(QStringLiteral("Цена")) && problem.contains(QStringLiteral("строка 6")),
                 qPrintable(problem));
    }

    // A name the device would cut at its NUL (or could not show) leaves its
    // line out of the import, with the column's rule; typing it is refused too.
    void controlCharactersInNamesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("NUL") << QStringLiteral("Ну") + QChar(0) + QStringLiteral("ль");
        QTest::newRow("TAB") << QStringLiteral("Хлеб\tбелый");
        QTest::newRow("LF") << QStringLiteral("Хлеб\nбелый");
        QTest::newRow("CR") << QStringLiteral("Хлеб\r");
        // The hex escape ends at the bracket, which is no hex digit, so the string begins with the
        // single ESC character.
        QTest::newRow("ESC") << QStringLiteral("\x1b[2JХлеб");
    }

    void controlCharactersInNamesRefused()
    {
        QFETCH(QString, name);
        model->importRows(section51({dataRow(1), dataRow(2, name), dataRow(3)}));
        // The third line is still imported, so the refused name leaves a default row in the
        // middle, not a shorter table.
        QCOMPARE(model->rowCount(), 3);
        QVERIFY(!model->isRowChanged(1));
        const QString problem = model->importProblem();
        QVERIFY2(problem.contains(QStringLiteral("Название")) &&
                     problem.contains(QStringLiteral("без управляющих символов")),
                 qPrintable(problem));
        // The same rule has to hold for typing, or a name refused in a file could be entered by
        // hand. The old name stays.
        QVERIFY(!model->setData(model->index(0, M::Name), name));
        QCOMPARE(model->tableRows().at(0).name.toString(), QStringLiteral("Хлеб"));
    }

    // A value the device refuses is found before the first command goes out:
    // no record is written with its name left behind.
    void writeRefusesBeforeTheFirstCommand()
    {
        GoodsDevice device(*fake, 5);
        readAll();
        // Row 1 is fine, row 4 is not: neither is written.
        QVERIFY(model->setData(model->index(0, M::Price), 9.5));
        QVERIFY(model->setData(model->index(3, M::Price), 8.5));
        // The limit counts characters, not bytes: this is a Cyrillic letter, and 129 of them
        // exceed the 128 by one.
        QVERIFY(model->setData(model->index(3, M::Name), QString(129, QChar(0x042F))));
        QVERIFY(model->isRowInvalid(3));
        QVERIFY2(model->rowProblem(3).contains(QStringLiteral("длиннее 128 символов")),
                 qPrintable(model->rowProblem(3)));
        device.requests.clear();
        QSignalSpy errors(model.get(), &M::showError);
        QVERIFY(!model->writeToDevice());
        // Row 1 comes first and is fine, so a check made row by row would already have sent it.
        // All changed rows have to be checked before the first request.
        QCOMPARE(device.requests.size(), 0);
        QCOMPARE(errors.count(), 1);
        const QString error = errors.first().first().toString();
        QVERIFY2(error.contains(QStringLiteral("длиннее 128 символов")) &&
                     error.contains(QStringLiteral("Строка № 4")),
                 qPrintable(error));
        // Both rows remain to be written once the name is corrected. Unlike rows beyond the
        // capacity, a refused row stays in the count.
        QCOMPARE(model->writeStepCount(), 2);
    }

    // A stray huge Id must not allocate millions of rows: its line is left out.
    void importRefusesIdAboveLimit()
    {
        model->importRows(readFixture(QStringLiteral("goods50-bigid.csv")));
        QCOMPARE(model->rowCount(), 1);
        const QString problem = model->importProblem();
        QVERIFY2(problem.contains(QStringLiteral("2000000000")) &&
                     problem.contains(QStringLiteral("строка 4")),
                 qPrintable(problem));
        // A later good import clears the message.
        model->importRows(section51({dataRow(1)}));
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(model->importProblem().isEmpty());
    }

    void importWithoutSectionLeavesTableEmpty()
    {
        // The title belongs to a different table, so none of its rows may be taken for goods.
        model->importRows({{QStringLiteral("Таблица поставщиков. 5.1")}, {QStringLiteral("Id")}});
        QCOMPARE(model->rowCount(), 0);
        // Rows added afterwards stay out of the snapshot: the table counts as imported.
        GoodsDevice device(*fake, 1);
        model->appendRow();
        QCOMPARE(model->tableRows().snapshotCount(), 0);
    }

    // What an added row means depends on where the table came from. After a read it shows what the
    // device holds and joins the snapshot, so it is unchanged; after an import there is no
    // snapshot to join, and the row has to be written.
    void appendAndRemoveRows()
    {
        GoodsDevice device(*fake, 3);
        // The device has one record more than is read, so the first added row finds data and the
        // second one none.
        model->setCommodityQuantity(2);
        model->readFromDevice();
        model->appendRow(); // record 3 from the device
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->data(model->index(2, M::Name)).toString(), QStringLiteral("Товар 3"));
        QCOMPARE(model->writeStepCount(), 0);
        model->appendRow(); // record 4: the device has none
        QCOMPARE(model->rowCount(), 4);
        QVERIFY(model->tableRows().at(3) == Commodity50Row());
        QVERIFY(!model->tableRows().at(3).incomplete());
        // The empty row is what the device holds: nothing to write until edited.
        QCOMPARE(model->tableRows().snapshotCount(), 4);
        QCOMPARE(model->writeStepCount(), 0);
        model->removeLastRow();
        model->removeLastRow();
        QCOMPARE(model->rowCount(), 2);
        // Removing a row also shortens the snapshot, which would otherwise describe rows that no
        // longer exist.
        QCOMPARE(model->tableRows().snapshotCount(), 2);

        // After an import added rows stay changed.
        model->clearTable();
        model->importRows(section51({dataRow(1)}));
        model->appendRow();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->tableRows().snapshotCount(), 0);
        QCOMPARE(model->writeStepCount(), 2);

        model->clearTable();
        // Removing from an empty table does nothing.
        model->removeLastRow();
        QCOMPARE(model->rowCount(), 0);
    }

    // Only a device that lacks the record gives a row; a failure anywhere in
    // reading it adds none, nor defaults that would pass for its values.
    void appendRowFailureAddsNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("code");
        // The four cases follow the reading of a record from start to end: the request, the
        // values, the closing call and the name. At each point the row is still not in the table.
        QTest::newRow("record refused") << "refused" << 5;
        QTest::newRow("answer broken off") << "broken" << 2;
        QTest::newRow("answer not closed") << "end" << 4;
        QTest::newRow("name unreadable") << "name" << 3;
    }

    void appendRowFailureAddsNothing()
    {
        QFETCH(QString, failure);
        QFETCH(int, code);
        GoodsDevice device(*fake, 3);
        // Reads only record 1, so the row to add is record 2, the number used for the faults
        // below.
        readAll(1);
        if (failure == "refused") {
            device.commandErrors[TableRequest::ReadGoods] = {code};
        } else if (failure == "broken") {
            device.breakRecord = 2;
            device.breakAfter = 5;
        } else if (failure == "end") {
            fake->failAt("end_read_records", code, QStringLiteral("Нет связи"));
        } else {
            device.nameErrors.insert(2, code);
        }
        try {
            model->appendRow();
            QFAIL("no failure");
        } catch (const DriverException &e) {
            QCOMPARE(e.code(), code);
        }
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->tableRows().snapshotCount(), 1);
    }

    // Without the snapshot no cell can be shown to match the device. All three rows, and cells
    // nobody edited such as the barcode, then count as changed and will be written in full.
    void forgetSnapshotMakesEveryRowChanged()
    {
        GoodsDevice device(*fake, 3);
        readAll();
        model->forgetSnapshot();
        QCOMPARE(model->writeStepCount(), 3);
        QCOMPARE(stateOf(*model, 0, M::Barcode), int(Changed));
    }

    void setupViewInstallsEditors()
    {
        QTableView view;
        view.setModel(model.get());
        // The view needs its model before this call: the widths are measured from the header
        // titles, which the model supplies.
        setupView(&view, model.get());
        QVERIFY(view.itemDelegateForColumn(M::Name));
        QVERIFY(view.itemDelegateForColumn(M::AgentNumber));
        // A check box needs no editor of its own, so this column falls back on the delegate of the
        // whole view.
        QVERIFY(!view.itemDelegateForColumn(M::Used));
        QCOMPARE(view.itemDelegate()->metaObject()->className(), "ButtonDelegate");
        // The widths given, or the header's text when that is wider.
        const auto width = [&view](int column, int given) {
            return qMax(given, view.horizontalHeader()->sectionSizeHint(column));
        };
        QCOMPARE(view.columnWidth(M::Name), width(M::Name, 200));
        QCOMPARE(view.columnWidth(M::Price), width(M::Price, 100));
        QCOMPARE(view.columnWidth(M::TaxSystem), width(M::TaxSystem, 200));
        QCOMPARE(view.columnWidth(M::TaxNumber), width(M::TaxNumber, 150));
        // The other columns fit their titles.
        const QFontMetrics metrics(view.horizontalHeader()->font());
        const int title =
            metrics.horizontalAdvance(model->headerData(M::FractionDenominator, Qt::Horizontal).toString());
        QVERIFY(view.columnWidth(M::FractionDenominator) >= title);
    }

    // Through the real driver loader against the emulated device: read, edit,
    // write (one name write needs defragmentation), reconnect, read again.
    void emulatorRoundTrip()
    {
        // The fake goes first, because a different driver object takes over below.
        fake.reset();
        // Removes the override on every way out, including a failed check that returns early, so
        // that later code does not use a driver object local to this test.
        const auto restoreDriver = qScopeGuard([] { setDriverInstanceOverride(nullptr); });
        QTemporaryDir dir;
        const QJsonObject settings{{"dataFile", dir.filePath(QStringLiteral("device.json"))},
                                   {"platform", "5.0"},
                                   {"delayMs", 0},
                                   {"defragmentAfter", 1}};
        const QString json = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
        // Used for both connections. The data file is the same each time, which is how the second
        // one finds what the first one wrote. The settings are applied before the driver is
        // opened.
        const auto connectDevice = [&](Kdrv &drv) {
            setDriverInstanceOverride(&drv);
            driverApplySettings(drv, json);
            driverOpen(drv);
        };
        model->setCommodityQuantity(M::maxRecords);

        {
            Kdrv drv(QStringLiteral(EMULATOR_DIR));
            connectDevice(drv);
            model->readFromDevice();
            // The edits below use row indexes 3, 5 and 6, so the emulated device has to supply
            // enough records from the start.
            QVERIFY(model->rowCount() > 10);
            QCOMPARE(model->writeStepCount(), 0);
            QVERIFY(model->setData(model->index(3, M::Price), 12.34));
            QVERIFY(model->setData(model->index(5, M::Name), QStringLiteral("Квас хлебный 1,5 л")));
            QVERIFY(model->setData(model->index(6, M::Name), QStringLiteral("Морс клюквенный 1 л")));
            QCOMPARE(model->writeStepCount(), 3);
            QSignalSpy messages(model.get(), &M::showMessage);
            QSignalSpy errors(model.get(), &M::showError);
            QVERIFY(model->writeToDevice());
            QCOMPARE(errors.count(), 0);
            // Two names are written, but only one of the writes runs into defragmentation, so the
            // message appears once and no error follows.
            QCOMPARE(messages.count(), 1);
            model->acceptChanges();
            QCOMPARE(model->writeStepCount(), 0);
            driverClose(drv);
        }
        // The first driver object is gone by now, while the model keeps its rows. They are copied
        // because the next read replaces them.
        const QVector<Commodity50Row> written = model->tableRows().rows();

        Kdrv drv(QStringLiteral(EMULATOR_DIR));
        connectDevice(drv);
        model->readFromDevice();
        QCOMPARE(model->rowCount(), written.size());
        // 12.34 roubles were typed, and exactly 1234 kopecks come back.
        QCOMPARE(model->tableRows().at(3).priceKopecks(), qint64(1234));
        QCOMPARE(model->data(model->index(5, M::Name)).toString(), QStringLiteral("Квас хлебный 1,5 л"));
        QCOMPARE(model->data(model->index(6, M::Name)).toString(), QStringLiteral("Морс клюквенный 1 л"));
        for (int i = 0; i < written.size(); ++i)
            QVERIFY2(model->tableRows().at(i) == written.at(i), qPrintable(QString::number(i + 1)));
    }
};

// Supplies main with an application object that also supports widgets, which
// setupViewInstallsEditors needs for its table view. The moc file is included afterwards because
// the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestKorvel50ModelCommodities)
#include "tst_korvel50modelcommodities.moc"
