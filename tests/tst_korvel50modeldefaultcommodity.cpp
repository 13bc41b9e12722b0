/*
 * Checks the default-commodity table model against a scripted driver: what it shows before and
 * after a read, how edits are marked and written, how failures surface, and how its values travel
 * through file rows. The small device struct hooks into the fake driver's calls, serves five
 * values one per record on a read and collects the arguments of each accepted write. The test
 * class builds a new driver, model and model tester for each case, and most cases then attach a
 * device of their own. The device and the model order the same five values differently, so many
 * expectations are one list rearranged into the other.
 */
#include "core/p50/korvel50modeldefaultcommodity.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "driver/driverexception.h"
#include "fakedriver.h"
#include "grid/viewsetup.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

using M = Korvel50ModelDefaultCommodity;

// The default commodity of a platform 5.0 device (table group 40): command 68
// answers the five values in device order, command 100 stores them.
struct DefaultCommodityDevice
{
    // taxSystem, taxNumber, department, paymentSubject, paymentMethod
    QVariantList values = {1u, 2u, 3u, 4u, 5u};
    // The read answer breaks off after this many values (-1: never).
    int breakAfter = -1;
    // Queue of error codes: each write takes one from the front and fails with it, and writes
    // succeed once the queue is empty.
    QList<int> writeErrors;
    // Arguments of the accepted writes, one entry of five values per request in device order; a
    // refused write leaves no entry.
    QList<QVariantList> writes;
    int reads = 0;

    // The handler captures this, so the struct has to stay at the same address and alive for as
    // long as the driver may call it.
    explicit DefaultCommodityDevice(FakeDriver &fake)
    {
        fake.device = [this](FakeDriver &drv, const QString &call) {
            if (call == QLatin1String("begin_read_records"))
                return begin(drv);
            if (call == QLatin1String("read_next_record")) {
                // Position counts the values already handed out, so breakAfter = 3 delivers three
                // and fails the fourth call. It starts at 0 and only grows, which is why -1 never
                // matches.
                if (position == breakAfter) {
                    drv.setError(2, QStringLiteral("Нет связи"));
                    return -1;
                }
                // Each call puts one value into the record parameter and moves on. Past the end of
                // the list value() yields an invalid QVariant instead of asserting.
                drv.answers[KDRV_PARAM_RECORD_VALUE] = {values.value(position++)};
            }
            return 0;
        };
    }

    // Starts a read or a write. Requests for another table group return 0 without being counted or
    // recorded.
    int begin(FakeDriver &drv)
    {
        // Rewinds on each begin, so a second read in the same test gets the values from the first
        // one again, even after a broken answer.
        position = 0;
        if (drv.params.value(KDRV_PARAM_RECORD_TABLE_GROUP).toInt() != TableRequest::DefaultCommodity)
            return 0;
        const int command = drv.params.value(KDRV_PARAM_RECORD_COMMAND).toInt();
        if (command == TableRequest::ReadUser) {
            ++reads;
        } else if (command == TableRequest::WriteUser) {
            // The error is raised before the arguments are gathered, which keeps the failed
            // request out of the recorded writes.
            if (!writeErrors.isEmpty()) {
                drv.setError(writeErrors.takeFirst(), QStringLiteral("Ошибка записи"));
                return -1;
            }
            // Gathers the logged record arguments in the order they were set. Should the log still
            // hold those of earlier requests, the cut to the last five drops them: with ten
            // logged, mid(5) leaves the second set.
            QVariantList arguments;
            for (const auto &entry : qAsConst(drv.paramLog)) {
                if (entry.first == KDRV_PARAM_RECORD_ARGUMENT)
                    arguments << entry.second;
            }
            writes << arguments.mid(arguments.size() - 5);
        }
        return 0;
    }

    // Index of the next value to serve; begin() resets it and read_next_record advances it.
    int position = 0;
};

// Asks for the state through data(), the same path a view uses, so the tests see the mark as it
// would be painted.
bool isChangedMark(const M &model, int row)
{
    return model.data(model.index(row, 0), CellStateRole).toInt() == stateValue(Changed).toInt();
}

} // namespace

class TestKorvel50ModelDefaultCommodity : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<M> model;
    // Listens to the model's signals and fails the running test when the model breaks the item
    // model contract, so each case also checks row, column and index consistency.
    std::unique_ptr<QAbstractItemModelTester> tester;

private slots:
    void init()
    {
        fake = std::make_unique<FakeDriver>();
        model = std::make_unique<M>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        // The tester refers to the model, so it goes first; the driver goes last, after the model
        // that was used with it.
        tester.reset();
        model.reset();
        fake.reset();
    }

    void noColumnBeforeFirstRead()
    {
        DefaultCommodityDevice device(*fake);
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->columnCount(), 0);
        QCOMPARE(model->readStepCount(), 1);
        QCOMPARE(model->tableName(), QStringLiteral("Товар по умолчанию"));
        // The spy is attached before the read because it records only signals emitted after its
        // creation.
        QSignalSpy steps(model.get(), &M::step);
        model->readFromDevice();
        QCOMPARE(steps.count(), 1);
        QCOMPARE(model->columnCount(), 1);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Значение"));
        QVERIFY(!model->headerData(1, Qt::Horizontal).isValid());
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("Номер отдела"));
        QCOMPARE(model->headerData(4, Qt::Vertical).toString(), QStringLiteral("Признак способа расчёта"));
        QVERIFY(!model->headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());

        // Device order: taxSystem, taxNumber, department, paymentSubject, paymentMethod.
        QCOMPARE(model->values(), (M::Values{3, 1, 2, 4, 5}));
        QCOMPARE(model->data(model->index(M::Department, 0)).toLongLong(), qint64(3));
        QCOMPARE(model->data(model->index(M::TaxSystem, 0)).toString(), QStringLiteral("Общая СНО"));
        QCOMPARE(model->data(model->index(M::TaxNumber, 0)).toString(), QStringLiteral("НДС 10%"));
        QCOMPARE(model->data(model->index(M::PaymentSubject, 0)).toString(), QStringLiteral("Услуга"));
        QCOMPARE(model->data(model->index(M::PaymentMethod, 0)).toString(),
                 QStringLiteral("Частичный расчет и кредит"));
        // Values just read equal the device's, so there is nothing to write.
        QCOMPARE(model->writeStepCount(), 0);
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    }

    // Codes the device may answer although they are not among the choices: method 0 and tax rate 7
    // fall back to a placeholder text, while subject 16 still has a name.
    void codesOutsideTheirLists_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("payment method 0") << int(M::PaymentMethod) << 0u << QStringLiteral("Неизвестно");
        QTest::newRow("payment subject 16")
            << int(M::PaymentSubject) << 16u << QStringLiteral("Иные платежи и взносы");
        QTest::newRow("tax rate 7") << int(M::TaxNumber) << 7u << QStringLiteral("Неизвестно");
    }

    void codesOutsideTheirLists()
    {
        QFETCH(int, field);
        QFETCH(uint, code);
        QFETCH(QString, text);
        DefaultCommodityDevice device(*fake);
        // Translates a model row into the device's place: row 0, the department, is the third
        // value of the answer, and row 2, the tax number, is the second.
        const int position[] = {2, 0, 1, 3, 4}; // field -> place in the answer
        device.values[position[field]] = code;
        model->readFromDevice();
        QCOMPARE(model->data(model->index(field, 0)).toString(), text);
        // The edit role must keep the raw code even where the text is a placeholder, otherwise the
        // real value would be lost behind it.
        QCOMPARE(model->data(model->index(field, 0), Qt::EditRole).toLongLong(), qint64(code));
    }

    void editMarksOnlyThatRowAndWritesAllFive()
    {
        DefaultCommodityDevice device(*fake);
        model->readFromDevice();
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        // Setting the value already there succeeds and signals once, yet the row does not count as
        // changed, since the change is judged against what was read.
        QVERIFY(model->setData(model->index(M::Department, 0), qint64(3))); // the same value
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model->writeStepCount(), 0);
        QVERIFY(!model->setData(model->index(M::Department, 0), qint64(4), Qt::DisplayRole));

        // Tax number goes from 2 to 6. Only its row is marked, but the request carries the whole
        // set, so 6 appears in second place among four unchanged values.
        QVERIFY(model->setData(model->index(M::TaxNumber, 0), qint64(6)));
        for (int row = 0; row < 5; ++row)
            QCOMPARE(isChangedMark(*model, row), row == M::TaxNumber);
        QCOMPARE(model->writeStepCount(), 1);

        QSignalSpy steps(model.get(), &M::step);
        QVERIFY(model->writeToDevice());
        QCOMPARE(steps.count(), 1);
        QCOMPARE(device.writes.size(), 1);
        QCOMPARE(device.writes.at(0), (QVariantList{1u, 6u, 3u, 4u, 5u}));
        // Makes the written values the new basis for comparison, which is why the mark and the
        // pending step are gone afterwards.
        model->acceptChanges();
        QCOMPARE(model->writeStepCount(), 0);
        QVERIFY(!isChangedMark(*model, M::TaxNumber));

        // Nothing changed: no request, no step.
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.size(), 1);
        QCOMPARE(steps.count(), 1);
    }

    void failingWriteShowsDescriptionAndKeepsMarks_data()
    {
        QTest::addColumn<qint64>("department");
        QTest::addColumn<QString>("error");
        QTest::newRow("device error") << qint64(4) << QStringLiteral("Ошибка записи");
        // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. The model accepts
        // it as an edit, and the refusal comes only when it is written.
        QTest::newRow("value the setter refuses")
            << qint64(4294967296LL) << QStringLiteral("Неподдерживаемое значение параметра (4294967296)");
    }

    void failingWriteShowsDescriptionAndKeepsMarks()
    {
        QFETCH(qint64, department);
        QFETCH(QString, error);
        DefaultCommodityDevice device(*fake);
        model->readFromDevice();
        QVERIFY(model->setData(model->index(M::Department, 0), department));
        // Queued for both rows, but the refused value must produce its own message, so that row
        // shows the failure arose before the device's error was used.
        device.writeErrors = {9};
        QSignalSpy errors(model.get(), &M::showError);
        QSignalSpy steps(model.get(), &M::step);
        // The operation reports the failure, once.
        try {
            model->writeToDevice();
            // Reached only when the write did not throw; without it a silently swallowed failure
            // would pass.
            QFAIL("the failure did not propagate");
        } catch (const DriverException &e) {
            QCOMPARE(e.description(), error);
        }
        // The exception is the sole report: a showError signal as well would tell the user twice.
        // No step is signalled either, since none was completed.
        QCOMPARE(errors.count(), 0);
        QCOMPARE(steps.count(), 0);
        // The edit stays marked and pending, so the write can be tried again.
        QVERIFY(isChangedMark(*model, M::Department));
        QCOMPARE(model->writeStepCount(), 1);
    }

    // Half an answer is not applied: the user would write back values mixed
    // from the device and from before without having seen them.
    void readBrokenMidAnswerKeepsEverything_data()
    {
        QTest::addColumn<bool>("loadedBefore");
        QTest::newRow("first read") << false;
        QTest::newRow("after a read") << true;
    }

    void readBrokenMidAnswerKeepsEverything()
    {
        QFETCH(bool, loadedBefore);
        DefaultCommodityDevice device(*fake);
        if (loadedBefore) {
            model->readFromDevice();
            // An unsaved edit, 5 to 7, is put on top of the read so the test also proves that a
            // broken read does not discard pending work.
            QVERIFY(model->setData(model->index(M::PaymentMethod, 0), qint64(7)));
        }
        const M::Values before = model->values();
        const int changesBefore = model->writeStepCount();
        // All five values differ from the earlier ones, and the first three (32, 6, 5) arrive
        // before the break. Any of them showing up in the model would mean a partial answer was
        // applied.
        device.values = {32u, 6u, 5u, 10u, 1u};
        device.breakAfter = 3;
        QVERIFY_EXCEPTION_THROWN(model->readFromDevice(), DriverException);
        QCOMPARE(model->values(), before);
        QCOMPARE(model->writeStepCount(), changesBefore);
        // After a failed first read the model must still look unread, with no column.
        QCOMPARE(model->columnCount(), loadedBefore ? 1 : 0);
    }

    void forgetSnapshotMarksEverything()
    {
        DefaultCommodityDevice device(*fake);
        model->readFromDevice();
        // Without the snapshot there is nothing to compare with, so every row counts as changed
        // although no value was edited, and the set is still written in one step.
        model->forgetSnapshot();
        QCOMPARE(model->writeStepCount(), 1);
        for (int row = 0; row < 5; ++row)
            QVERIFY(isChangedMark(*model, row));
        QVERIFY(model->writeToDevice());
        QCOMPARE(device.writes.size(), 1);
        model->acceptChanges();
        QCOMPARE(model->writeStepCount(), 0);
        // Forgetting is not permanent: the next read supplies a new snapshot and nothing is
        // pending.
        model->forgetSnapshot();
        model->readFromDevice();
        QCOMPARE(model->writeStepCount(), 0);
    }

    void setupViewInstallsRowEditors()
    {
        // The view does not own the model; being local, it is destroyed before cleanup() deletes
        // the model.
        QTableView view;
        view.setModel(model.get());
        setupView(&view, model.get());
        // Delegates are set per row, because the single column holds a different kind of value in
        // each row.
        for (int row = 0; row < 5; ++row)
            QVERIFY(view.itemDelegateForRow(row));
        QVERIFY(view.horizontalHeader()->stretchLastSection());
        // Nothing read: no section of placeholders in a file.
        QList<QStringList> rows;
        model->exportRows(rows);
        QVERIFY(rows.isEmpty());
        QVERIFY(!model->isCommodityTable());
    }

    // The section holds the five values under the goods file's names.
    void fileSectionAfterRead()
    {
        // The exported line is the Id followed by the model's order, so the device's 1, 2, 3, 4, 5
        // come out as 3, 1, 2, 4, 5. The same rows are then checked, proving the model accepts its
        // own export.
        DefaultCommodityDevice device(*fake);
        model->readFromDevice();
        QList<QStringList> rows;
        model->exportRows(rows);
        QCOMPARE(rows, (QList<QStringList>{{"Товар по умолчанию. 5.1"},
                                           {"Id", "Секция", "Система налогообложения", "Номер налога",
                                            "Предмет расчета", "Способ расчета"},
                                           {"1", "3", "1", "2", "4", "5"}}));
        const AbstractTableModel::FileCheck check = model->checkFile(rows);
        QVERIFY(check.found);
        QCOMPARE(check.rows, 1);
        QCOMPARE(check.badLines, QStringList());
    }

    void fileValuesAsTyping_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<bool>("taken");
        const QStringList header{"Id",           "Секция",          "Система налогообложения",
                                 "Номер налога", "Предмет расчета", "Способ расчета"};
        // Builds a line equal to what the device holds and replaces one cell; column 0 is the Id,
        // so the department is column 1. Any effect of the import thus comes from that cell alone.
        const auto line = [](int field, const QString &value) {
            QStringList cells{"1", "3", "1", "2", "4", "5"};
            cells[field] = value;
            return cells;
        };
        QTest::addRow("department 5") << header << line(1, "5") << true;
        QTest::addRow("department 6") << header << line(1, "6") << false;
        QTest::addRow("department 0") << header << line(1, "0") << false;
        // 32 is taken while the smaller 3 is not, so validity depends on a list of codes and not
        // on a range; subjects 33 and 28 below show the same.
        QTest::addRow("tax system 32") << header << line(2, "32") << true;
        QTest::addRow("tax system 3") << header << line(2, "3") << false;
        QTest::addRow("tax 6") << header << line(3, "6") << true;
        QTest::addRow("tax 7") << header << line(3, "7") << false;
        QTest::addRow("subject 33") << header << line(4, "33") << true;
        QTest::addRow("subject 28") << header << line(4, "28") << false;
        QTest::addRow("method 7") << header << line(5, "7") << true;
        QTest::addRow("method 0") << header << line(5, "0") << false;
        QTest::addRow("not a number") << header << line(5, "x") << false;
        QTest::addRow("Id 2") << header << line(0, "2") << false;
        // Over a read, a column the file lacks keeps the device's value.
        QTest::addRow("a column missing")
            << QStringList(header.mid(0, 5)) << QStringList(line(1, "5").mid(0, 5)) << true;
    }

    // A value typing could not give is a bad line and never taken; a good
    // one is an edit over the read.
    void fileValuesAsTyping()
    {
        QFETCH(QStringList, header);
        QFETCH(QStringList, line);
        QFETCH(bool, taken);
        DefaultCommodityDevice device(*fake);
        model->readFromDevice();
        const M::Values before = model->values();
        const QList<QStringList> file{{"Товар по умолчанию. 5.1"}, header, line};
        const AbstractTableModel::FileCheck check = model->checkFile(file);
        QVERIFY(check.found);
        QCOMPARE(check.rows, taken ? 1 : 0);
        QCOMPARE(check.badLines.size(), taken ? 0 : 1);
        // Tells the import that a read lies underneath, so its values become edits over the
        // device's; it is switched off again right after.
        model->setImportOverRead(true);
        model->importRows(file);
        model->setImportOverRead(false);
        // Works because each accepted line differs from the read in some value, such as department
        // 5 against 3. A refused line must leave both the values and the step count untouched.
        QCOMPARE(model->values() != before, taken);
        QCOMPARE(model->writeStepCount(), taken ? 1 : 0);
        if (!header.contains(QStringLiteral("Способ расчета")))
            QCOMPARE(model->values().back(), before.back());
    }

    // With nothing read, half a default commodity is none: a file that
    // lacks a column is refused, naming it.
    void fileWithNothingReadNeedsEveryColumn()
    {
        // The four values given could each be accepted; the line fails only because no read exists
        // to supply the payment method.
        DefaultCommodityDevice device(*fake);
        const QList<QStringList> file{
            {"Товар по умолчанию. 5.1"},
            {"Id", "Секция", "Система налогообложения", "Номер налога", "Предмет расчета"},
            {"1", "2", "4", "6", "3"}};
        const AbstractTableModel::FileCheck check = model->checkFile(file);
        QCOMPARE(check.rows, 0);
        QCOMPARE(check.badLines.size(), 1);
        QVERIFY2(check.badLines.first().contains(QStringLiteral("нет столбцов: Способ расчета")),
                 qPrintable(check.badLines.first()));
    }

    // Opened with nothing read, the file's values are shown and all written.
    void fileWithNothingReadIsWritten()
    {
        DefaultCommodityDevice device(*fake);
        // Called without the over-read flag, so the file alone fills the model and makes its
        // column appear.
        model->importRows(
            {{"Товар по умолчанию. 5.1"},
             {"Id", "Секция", "Система налогообложения", "Номер налога", "Предмет расчета", "Способ расчета"},
             {"1", "2", "4", "6", "3", "1"}});
        QCOMPARE(model->columnCount(), 1);
        QCOMPARE(model->values(), (M::Values{2, 4, 6, 3, 1}));
        for (int row = 0; row < 5; ++row)
            QVERIFY(model->isRowChanged(row));
        QVERIFY(model->writeToDevice());
        // The model's 2, 4, 6, 3, 1 is sent in device order: the department, 2, moves from first
        // to third place.
        QCOMPARE(device.writes, (QList<QVariantList>{{4u, 6u, 2u, 3u, 1u}}));
    }

    // Changes given up go back to the device's values, or to nothing when
    // nothing was read; nothing is left to write either way.
    void discardedValues_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addRow("over a read") << true;
        QTest::addRow("over nothing read") << false;
    }
    void discardedValues()
    {
        QFETCH(bool, read);
        DefaultCommodityDevice device(*fake);
        if (read)
            model->readFromDevice();
        const M::Values before = model->values();
        // The flag follows the case, so the same file is imported once as edits and once as the
        // only source of values.
        model->setImportOverRead(read);
        model->importRows(
            {{"Товар по умолчанию. 5.1"},
             {"Id", "Секция", "Система налогообложения", "Номер налога", "Предмет расчета", "Способ расчета"},
             {"1", "2", "4", "6", "3", "1"}});
        model->setImportOverRead(false);
        QVERIFY(model->changedRowCount() > 0);
        model->discardChanges();
        QCOMPARE(model->changedRowCount(), 0);
        QCOMPARE(model->writeStepCount(), 0);
        // Discarding returns to the state before the import: the column stays over a read and
        // disappears when there was none.
        QCOMPARE(model->columnCount(), read ? 1 : 0);
        if (read)
            QCOMPARE(model->values(), before);
    }
};

// Supplies main() with an application object, which the QTableView test needs. The moc include
// follows because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestKorvel50ModelDefaultCommodity)
#include "tst_korvel50modeldefaultcommodity.moc"
