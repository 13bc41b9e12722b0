/*
 * Tests three list tables, units, suppliers and users, against a scripted fake driver and then
 * against the emulator library. The fake is filled with queued answers, a model reads them, cells
 * are edited, and the fake's log of calls is turned back into table/row/field/kind addresses to
 * see exactly what was read or written. Most cases are data-driven over one map that tells, for
 * each table, its number, which device field each column shows and how to create its model. A fake
 * driver has to exist before a model reads or writes, and its log is cleared before a write whose
 * calls are to be counted in isolation.
 */
#include "core/p25/korvel25modelcommodities.h"
#include "core/p25/korvel25modelmeasurementunits.h"
#include "core/p25/korvel25modelsettings.h"
#include "core/p25/korvel25modelsuppliers.h"
#include "core/p25/korvel25modelusers.h"
#include "core/table/tablemodelfactory.h"
#include "core/tasks/tabletasks.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "driver/kdrv.h"
#include "fakedriver.h"
#include "grid/delegates/stringitemdelegate.h"
#include "grid/viewsetup.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// What a case needs to know of one table.
struct ListTable
{
    int table;
    // Indexed by column, holding device field numbers from 1. For suppliers {2, 1, 3} means that
    // the first column shows field 2 and the second shows field 1, so column order and device
    // order differ.
    QVector<int> fieldOfColumn;
    // Returns a new model without a parent; the caller owns it, which is why the cases wrap it in
    // a unique_ptr at once.
    std::function<AbstractTableModel *()> create;
};

// The keys double as the "table" value of the data rows, so a key misspelt there would yield a
// default entry with an empty create function.
const QMap<QString, ListTable> &listTables()
{
    static const QMap<QString, ListTable> tables{
        {QStringLiteral("units"), {24, {1}, [] { return new Korvel25ModelMeasurementUnits; }}},
        {QStringLiteral("suppliers"), {23, {2, 1, 3}, [] { return new Korvel25ModelSuppliers; }}},
        {QStringLiteral("users"), {3, {2, 3, 1}, [] { return new Korvel25ModelUsers; }}},
    };
    return tables;
}

// A distinct text for each field of each device row.
QString textOf(int row, int field)
{
    // Row 2, field 3 gives "23". The texts stay distinct because fields here have one digit, so
    // the last character is always the field and the rest is the row.
    return QStringLiteral("%1%2").arg(row).arg(field);
}

// Queues the device's answers for `rows` rows of `fields` fields each, in the
// order they are read (row by row, fields ascending); the next read fails
// with error 75, the end of the table, unless the device is endless.
void fillDevice(FakeDriver &fake, int rows, int fields, const std::function<QString(int, int)> &text = textOf,
                bool endless = false)
{
    // Must follow the reading order of the models exactly, because the answers are queued under
    // one parameter and carry no address of their own.
    for (int row = 1; row <= rows; ++row) {
        for (int field = 1; field <= fields; ++field)
            fake.queueAnswer(KDRV_PARAM_SETTING_VALUE, text(row, field));
    }
    // The failure is set by its count among the reads: 4 rows of 3 fields make 12 good reads, and
    // the 13th, field 1 of row 5, reports the end.
    if (!endless)
        fake.failAt(QStringLiteral("read_device_setting_raw"), KDRV_ERROR_NO_MORE_RECORDS,
                    QStringLiteral("Нет такой строки"), rows * fields + 1);
}

// The raw field accesses among the calls so far, as "read table/row/field/kind"
// and "write table/row/field/kind=text".
QStringList rawAccesses(const FakeDriver &fake)
{
    // The raw read and write calls take no arguments; their address was set earlier through
    // parameters. The latest value of each parameter is therefore remembered while walking the
    // log, and an access is described from what was in force when it was made.
    QMap<QString, QString> last;
    QStringList result;
    for (const QString &call : fake.calls) {
        if (call.startsWith(QLatin1String("set_param_"))) {
            const int open = call.indexOf(QLatin1Char('('));
            const int comma = call.indexOf(QLatin1String(", "), open);
            // For "set_param_int(65618, 24)" the bracket is at 13 and the comma at 19, so the key
            // is "65618" and the value is the two characters from 21 on: 24 - 19 - 3 drops the
            // separator and the closing bracket. Just the first ", " splits, so a text value may
            // contain commas itself.
            last[call.mid(open + 1, comma - open - 1)] = call.mid(comma + 2, call.size() - comma - 3);
            continue;
        }
        // Parameters 65618, 65619, 65620 and 65759 hold table, row, field and kind; 65621 holds
        // the text to write. One that was not set yet shows as an empty part of the address.
        const QString address =
            QStringList{last.value(QStringLiteral("65618")), last.value(QStringLiteral("65619")),
                        last.value(QStringLiteral("65620")), last.value(QStringLiteral("65759"))}
                .join(QLatin1Char('/'));
        // Refused accesses are in the log too, so the read that hits the end of a table is listed
        // as the last one.
        if (call == QLatin1String("read_device_setting_raw()"))
            result << QStringLiteral("read ") + address;
        else if (call == QLatin1String("write_device_setting_raw()"))
            result << QStringLiteral("write ") + address + QLatin1Char('=') +
                          last.value(QStringLiteral("65621"));
    }
    return result;
}

QStringList rawWrites(const FakeDriver &fake)
{
    return rawAccesses(fake).filter(QRegularExpression(QStringLiteral("^write ")));
}

// A cell counts as coloured when it has a valid state value. An empty model answers false as well,
// so the cases check the row count separately.
bool anyCellColoured(const QAbstractItemModel &model)
{
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            if (model.index(r, c).data(CellStateRole).isValid())
                return true;
        }
    }
    return false;
}

// Stops the model's read after `steps` steps, as the progress dialog's cancel would.
void cancelAfter(AbstractTableModel *model, int steps)
{
    // The counter is shared because the lambda outlives this function. Comparing with == cancels
    // once, at the given step, and using the model as context ends the connection together with
    // the model.
    auto count = std::make_shared<int>(0);
    QObject::connect(model, &AbstractTableModel::step, model, [model, count, steps] {
        if (++*count == steps)
            model->markReadCanceled();
    });
}

using Edits = QMap<int, QString>; // column -> text

} // namespace

// The column's length as its rule holds it: refused past it, never cut.
inline bool holdsAtMost(QAbstractItemDelegate *delegate, int length)
{
    // A delegate of another type yields null and fails the check instead of crashing it.
    const auto *text = qobject_cast<StringItemDelegate *>(delegate);
    const QString limit = QStringLiteral("не более %1").arg(length);
    // Looks for the length phrase in the refusal and does not demand an empty one, so a refusal on
    // other grounds does not disturb the check. The probe consists of digits because the password
    // column takes nothing else. For length 12 it tries 12 and 13 characters.
    return text && !text->refusal(QString(length, QLatin1Char('1'))).contains(limit) &&
           text->refusal(QString(length + 1, QLatin1Char('1'))).contains(limit);
}

class TestKorvel25ListModels : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void passwordEditor();
    void unitsReadGivesEmptyNames();
    void unitsWriteTypedNames();
    void cancelKeepsRowsRead_data();
    void cancelKeepsRowsRead();
    void readUntilEnd_data();
    void readUntilEnd();
    void otherReadFailurePropagates_data();
    void otherReadFailurePropagates();
    void trimmedTextsAreUnchanged_data();
    void trimmedTextsAreUnchanged();
    void writesChangedFields_data();
    void writesChangedFields();
    void writeFailurePropagates();
    void passwordNeverShownInClear();
    void usersBound_data();
    void usersBound();
    void throughEmulator();
    void fileSectionRoundTrip_data();
    void fileSectionRoundTrip();
    void fileOpenedWithNothingRead_data();
    void fileOpenedWithNothingRead();

private:
    static void tableColumn();
};

// Declares the first column shared by most data functions. It stays outside the private slots,
// since Qt Test would run it as a test case there.
void TestKorvel25ListModels::tableColumn()
{
    QTest::addColumn<QString>("table");
}

void TestKorvel25ListModels::layout_data()
{
    tableColumn();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("titles");
    // The number of steps announced for progress before a read. For users it is an estimate of 30
    // and not a limit, as the cases with 35 users show.
    QTest::addColumn<int>("steps");
    QTest::addColumn<QVector<int>>("maxLengths");
    QTest::addColumn<QVector<int>>("widths"); // 0: not fixed
    QTest::addRow("units") << "units"
                           << "Единицы измерения" << QStringList{"Наименование"} << 16 << QVector<int>{16}
                           << QVector<int>{300};
    QTest::addRow("suppliers") << "suppliers"
                               << "Поставщики" << QStringList{"Наименование", "ИНН", "Телефон"} << 16
                               << QVector<int>{240, 12, 19} << QVector<int>{300, 150, 150};
    QTest::addRow("users") << "users"
                           << "Пользователи" << QStringList{"Имя", "ИНН", "Пароль"} << 30
                           << QVector<int>{42, 12, 8} << QVector<int>{200, 200, 0};
}

// Titles, counts, flags, and the editor and width of every column.
void TestKorvel25ListModels::layout()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QStringList, titles);
    QFETCH(int, steps);
    QFETCH(QVector<int>, maxLengths);
    QFETCH(QVector<int>, widths);
    FakeDriver fake;
    std::unique_ptr<AbstractTableModel> model(listTables().value(table).create());
    // Watches the model's signals from here on and turns an inconsistent index, count or parent
    // into a test failure. It is declared after the model and so is destroyed before it.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->tableName(), name);
    QCOMPARE(model->readStepCount(), steps);
    QCOMPARE(model->columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles.at(c));
    // One past the last column must give an invalid value and not an empty title.
    QVERIFY(!model->headerData(titles.size(), Qt::Horizontal).isValid());
    QVERIFY(!model->isCommodityTable());

    // The unit model makes no driver calls when reading, so for that table the queued answers
    // simply stay unused.
    fillDevice(fake, 2, titles.size());
    model->readFromDevice();
    // Row headers count from 1 like the device's rows, so section 1 shows "2".
    QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
    for (int c = 0; c < titles.size(); ++c)
        QVERIFY(model->flags(model->index(1, c)) & Qt::ItemIsEditable);

    QTableView view;
    view.setModel(model.get());
    // Comes after setModel(), because the header has no sections to size until the view knows the
    // model's columns.
    setupView(&view, model.get());
    for (int c = 0; c < titles.size(); ++c) {
        QAbstractItemDelegate *delegate = view.itemDelegateForColumn(c);
        QVERIFY(delegate);
        // The editor gets the viewport as parent but is deleted by the unique_ptr at the end of
        // each pass, before the view; a destroyed child leaves its parent's list, so it is not
        // deleted twice.
        std::unique_ptr<QWidget> editor(
            delegate->createEditor(view.viewport(), QStyleOptionViewItem(), model->index(0, c)));
        auto *lineEdit = qobject_cast<QLineEdit *>(editor.get());
        QVERIFY(lineEdit);
        QVERIFY(holdsAtMost(delegate, maxLengths.at(c)));
        if (widths.at(c) > 0)
            QCOMPARE(view.horizontalHeader()->sectionSize(c), widths.at(c));
    }
}

// The password is typed unseen, digits only, at most eight of them.
void TestKorvel25ListModels::passwordEditor()
{
    FakeDriver fake;
    Korvel25ModelUsers users;
    fillDevice(fake, 1, 3);
    users.readFromDevice();
    QTableView view;
    view.setModel(&users);
    setupView(&view, &users);
    const QModelIndex password = users.index(0, Korvel25ModelUsers::Password);
    // Gives a new editor on every call, without loading the cell's value into it, so typing starts
    // from an empty line.
    auto createEditor = [&] {
        return std::unique_ptr<QLineEdit>(
            qobject_cast<QLineEdit *>(view.itemDelegateForColumn(Korvel25ModelUsers::Password)
                                          ->createEditor(view.viewport(), QStyleOptionViewItem(), password)));
    };

    auto editor = createEditor();
    QVERIFY(editor);
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    // The letter, the dash and the space are swallowed, leaving 123456789; the ninth digit is then
    // refused, not shifted in.
    QTest::keyClicks(editor.get(), QStringLiteral("12a-3 456789"));
    QCOMPARE(editor->text(), QStringLiteral("12345678"));
    // Stores the text through the delegate as the view would when editing ends; the edit role has
    // to return the digits in clear for the next editing.
    view.itemDelegateForColumn(Korvel25ModelUsers::Password)->setModelData(editor.get(), &users, password);
    QCOMPARE(password.data(Qt::EditRole).toString(), QStringLiteral("12345678"));

    // Nothing but letters leaves the line empty, so rejected keys do not leave a trace such as a
    // placeholder.
    editor = createEditor();
    QTest::keyClicks(editor.get(), QStringLiteral("secret"));
    QCOMPARE(editor->text(), QString());

    // The other columns take any text.
    std::unique_ptr<QWidget> nameEditor(view.itemDelegateForColumn(Korvel25ModelUsers::Name)
                                            ->createEditor(view.viewport(), QStyleOptionViewItem(),
                                                           users.index(0, Korvel25ModelUsers::Name)));
    auto *name = qobject_cast<QLineEdit *>(nameEditor.get());
    QCOMPARE(name->echoMode(), QLineEdit::Normal);
    QTest::keyClicks(name, QStringLiteral("Ivanov I. 2"));
    QCOMPARE(name->text(), QStringLiteral("Ivanov I. 2"));
}

// The device's unit names are not read: 16 empty rows, nothing to write.
void TestKorvel25ListModels::unitsReadGivesEmptyNames()
{
    FakeDriver fake;
    Korvel25ModelMeasurementUnits units;
    QAbstractItemModelTester tester(&units, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy steps(&units, &AbstractTableModel::step);
    units.readFromDevice();
    QCOMPARE(units.rowCount(), 16);
    QCOMPARE(steps.count(), 16);
    for (int r = 0; r < 16; ++r)
        QCOMPARE(units.index(r, 0).data().toString(), QString());
    // The empty names are the baseline, so they do not count as changes even though the device may
    // hold other texts.
    QCOMPARE(units.writeStepCount(), 0);
    QVERIFY(!anyCellColoured(units));
    // An empty log proves that the 16 rows came from the model itself. Were this to change, a name
    // present on the device would have to be shown as read.
    QVERIFY(fake.calls.isEmpty());
    // Writing with nothing changed succeeds and must not touch the device.
    QVERIFY(units.writeToDevice());
    QVERIFY(fake.calls.isEmpty());

    // A second read starts over.
    QVERIFY(units.setData(units.index(0, 0), QStringLiteral("шт")));
    // The typed name is discarded and the rows are replaced, not appended: 16 again, not 32.
    units.readFromDevice();
    QCOMPARE(units.rowCount(), 16);
    QCOMPARE(units.index(0, 0).data().toString(), QString());
}

// Names typed into rows 3 and 7 write exactly those rows, field 1 of table 24.
void TestKorvel25ListModels::unitsWriteTypedNames()
{
    FakeDriver fake;
    Korvel25ModelMeasurementUnits units;
    QAbstractItemModelTester tester(&units, QAbstractItemModelTester::FailureReportingMode::QtTest);
    units.readFromDevice();
    QVERIFY(units.setData(units.index(2, 0), QStringLiteral("кг")));
    QVERIFY(units.setData(units.index(6, 0), QStringLiteral("упак")));
    // Steps are counted in rows to write, not in cells or in rows of the table.
    QCOMPARE(units.writeStepCount(), 2);
    for (int r = 0; r < units.rowCount(); ++r)
        QCOMPARE(units.index(r, 0).data(CellStateRole).isValid(), r == 2 || r == 6);

    QSignalSpy steps(&units, &AbstractTableModel::step);
    QVERIFY(units.writeToDevice());
    QCOMPARE(steps.count(), 2);
    // Model rows 2 and 6 are device rows 3 and 7, because the device counts from 1.
    QCOMPARE(rawWrites(fake), (QStringList{"write 24/3/1/3=кг", "write 24/7/1/3=упак"}));
    // Table, row, field and kind in this order, then the value.
    QCOMPARE(fake.calls.mid(0, 6), (QStringList{"set_param_int(65618, 24)", "set_param_int(65619, 3)",
                                                "set_param_int(65620, 1)", "set_param_int(65759, 3)",
                                                "set_param_str(65621, кг)", "write_device_setting_raw()"}));

    // After this call the current texts are the ones later edits are compared with, so neither
    // steps nor colours remain.
    units.acceptChanges();
    QCOMPARE(units.writeStepCount(), 0);
    QVERIFY(!anyCellColoured(units));
}

void TestKorvel25ListModels::cancelKeepsRowsRead_data()
{
    tableColumn();
    for (const QString &table : listTables().keys())
        QTest::newRow(qPrintable(table)) << table;
}

void TestKorvel25ListModels::cancelKeepsRowsRead()
{
    QFETCH(QString, table);
    // value() returns a copy; binding it to a const reference keeps that copy alive until the end
    // of the function.
    const ListTable &t = listTables().value(table);
    FakeDriver fake;
    std::unique_ptr<AbstractTableModel> model(t.create());
    fillDevice(fake, 16, t.fieldOfColumn.size());
    // Has to be connected before the read starts. The step signal arrives while readFromDevice()
    // is running, and that is when the mark must be set.
    cancelAfter(model.get(), 5);
    model->readFromDevice();
    // The read returns normally with the five rows whose steps were signalled, and they count as
    // unchanged. Cancelling does not throw and does not empty the table.
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->writeStepCount(), 0);
    QVERIFY(!anyCellColoured(*model));
}

void TestKorvel25ListModels::readUntilEnd_data()
{
    tableColumn();
    QTest::addColumn<int>("deviceRows");
    QTest::addColumn<QStringList>("firstReads");
    QTest::addColumn<QString>("lastRead");
    // Four rows take 12 reads; the 13th asks for field 1 of row 5, gets the end of the table, and
    // fields 2 and 3 of that row are not asked for.
    QTest::addRow("4 suppliers, end at 5")
        << "suppliers" << 4 << QStringList{"read 23/1/1/3", "read 23/1/2/3", "read 23/1/3/3"}
        << "read 23/5/1/3";
    // The device has 20 rows, but suppliers stop at 16. The last access is field 3 of row 16, so
    // the limit works without relying on an error from the device.
    QTest::addRow("16 suppliers, 17 never asked") << "suppliers" << 20 << QStringList{} << "read 23/16/3/3";
    // Field 1 of a user, the password, is read with kind 2, while fields 2 and 3 use kind 3.
    QTest::addRow("30 users, end at 31")
        << "users" << 30 << QStringList{"read 3/1/1/2", "read 3/1/2/3", "read 3/1/3/3"} << "read 3/31/1/2";
    // Five more than the announced 30 steps: the read must follow the device and not the progress
    // total.
    QTest::addRow("35 users") << "users" << 35 << QStringList{} << "read 3/36/1/2";
}

// Rows are read field by field until the device ends the table (75) or the
// table's limit; each column holds its own field.
void TestKorvel25ListModels::readUntilEnd()
{
    QFETCH(QString, table);
    QFETCH(int, deviceRows);
    QFETCH(QStringList, firstReads);
    QFETCH(QString, lastRead);
    const ListTable &t = listTables().value(table);
    FakeDriver fake;
    std::unique_ptr<AbstractTableModel> model(t.create());
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    fillDevice(fake, deviceRows, t.fieldOfColumn.size());
    QSignalSpy steps(model.get(), &AbstractTableModel::step);
    model->readFromDevice();

    // Suppliers are cut at their 16 rows; for users the device alone decides in these cases.
    const int expected = table == QLatin1String("suppliers") ? qMin(deviceRows, 16) : deviceRows;
    QCOMPARE(model->rowCount(), expected);
    // A step is signalled per complete row, so the attempt that finds the end adds none.
    QCOMPARE(steps.count(), expected);
    const QStringList reads = rawAccesses(fake);
    QCOMPARE(reads.last(), lastRead);
    // With no expected first reads both sides are empty lists, so such cases check the last read
    // alone.
    QCOMPARE(reads.mid(0, firstReads.size()), firstReads);
    // Model row r is device row r + 1. For suppliers the first cell is field 2 of row 1, "12", and
    // the cell beside it is field 1, "11"; a mix-up of columns and fields shows at once.
    for (int r = 0; r < expected; ++r) {
        for (int c = 0; c < t.fieldOfColumn.size(); ++c)
            QCOMPARE(model->index(r, c).data(Qt::EditRole).toString(), textOf(r + 1, t.fieldOfColumn.at(c)));
    }
    QCOMPARE(model->writeStepCount(), 0);
    QVERIFY(!anyCellColoured(*model));
}

void TestKorvel25ListModels::otherReadFailurePropagates_data()
{
    tableColumn();
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("code");
    // Row 3, field 2: the 8th field read, whose address is the 29th to 32nd
    // integer set.
    for (const char *table : {"suppliers", "users"}) {
        // Two full rows take six reads, so the eighth is the second field of row 3. Code 1 stands
        // for any ordinary refusal, in contrast to 75.
        QTest::addRow("%s, read refused", table) << table << "read_device_setting_raw" << 8 << 1;
        // The end-of-table code from any call but the read itself is a failure.
        QTest::addRow("%s, getter answers 75", table) << table << "get_param_str" << 8 << 75;
        QTest::addRow("%s, address answers 75", table) << table << "set_param_int" << 29 << 75;
    }
}

// A failure other than the end of the table ends the read with it; the rows
// read before it stay.
void TestKorvel25ListModels::otherReadFailurePropagates()
{
    QFETCH(QString, table);
    QFETCH(QString, failing);
    QFETCH(int, occurrence);
    QFETCH(int, code);
    FakeDriver fake;
    std::unique_ptr<AbstractTableModel> model(listTables().value(table).create());
    // The device is made endless so that no end of table is queued; the failure set next is the
    // one that stops the read.
    fillDevice(fake, 5, 3, textOf, true);
    fake.failAt(failing, code, QStringLiteral("Сбой"), occurrence);
    QSignalSpy errors(model.get(), &AbstractTableModel::showError);
    try {
        model->readFromDevice();
        // Reached if the read swallows the error, for instance by taking 75 from a getter for the
        // normal end.
        QFAIL("the read did not fail");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), code);
    }
    // Row 3 failed halfway and is dropped whole; a row with some fields missing must not appear as
    // read.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->writeStepCount(), 0);
    // The exception is the sole report. A signal as well would tell the user of the same failure
    // twice.
    QCOMPARE(errors.count(), 0);
}

// Units are absent because their read takes no texts from the device that could be trimmed.
void TestKorvel25ListModels::trimmedTextsAreUnchanged_data()
{
    tableColumn();
    QTest::newRow("suppliers") << "suppliers";
    QTest::newRow("users") << "users";
}

// Texts are shown without surrounding white space and count as unchanged.
void TestKorvel25ListModels::trimmedTextsAreUnchanged()
{
    QFETCH(QString, table);
    const ListTable &t = listTables().value(table);
    FakeDriver fake;
    std::unique_ptr<AbstractTableModel> model(t.create());
    // Field 2 of row 2 comes as two spaces, a tab, "22" and a space, and has to be shown as "22".
    fillDevice(fake, 3, 3,
               [](int row, int field) { return QStringLiteral("  \t%1 ").arg(textOf(row, field)); });
    model->readFromDevice();
    QCOMPARE(model->rowCount(), 3);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(model->index(1, c).data(Qt::EditRole).toString(), textOf(2, t.fieldOfColumn.at(c)));
    // The trimmed text must also be the baseline. If the raw text were kept for comparison, every
    // row would look edited and be written back.
    QCOMPARE(model->writeStepCount(), 0);
    QVERIFY(!anyCellColoured(*model));
    // Drops the calls of the read, so the empty log below speaks of the write alone.
    fake.clearCalls();
    QVERIFY(model->writeToDevice());
    QVERIFY(fake.calls.isEmpty());
}

void TestKorvel25ListModels::writesChangedFields_data()
{
    tableColumn();
    QTest::addColumn<int>("row");
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<QStringList>("writes");
    QTest::addRow("phone of supplier 2")
        << "suppliers" << 1 << Edits{{Korvel25ModelSuppliers::Phone, "+7 900 000-00-00"}}
        << QStringList{"write 23/2/3/3=+7 900 000-00-00"};
    // The name is the first column but field 2, the INN the second column but field 1. The
    // expected order is the device's: INN first, then name.
    QTest::addRow("name and INN of supplier 1")
        << "suppliers" << 0
        << Edits{{Korvel25ModelSuppliers::Name, "ООО «Новое»"}, {Korvel25ModelSuppliers::Inn, "7700000001"}}
        << QStringList{"write 23/1/1/3=7700000001", "write 23/1/2/3=ООО «Новое»"};
    // textOf(1, 2) is "12", the text already in the cell, so setting it succeeds but leaves
    // nothing to write.
    QTest::addRow("supplier edited back")
        << "suppliers" << 0 << Edits{{Korvel25ModelSuppliers::Name, textOf(1, 2)}} << QStringList{};
    // The password goes out with its leading zeros, as text and not as a number, under the same
    // kind 2 it is read with.
    QTest::addRow("name and password of user 1")
        << "users" << 0 << Edits{{Korvel25ModelUsers::Name, "Иванов"}, {Korvel25ModelUsers::Password, "0042"}}
        << QStringList{"write 3/1/1/2=0042", "write 3/1/2/3=Иванов"};
    QTest::addRow("INN of user 3") << "users" << 2 << Edits{{Korvel25ModelUsers::Inn, "500100732259"}}
                                   << QStringList{"write 3/3/3/3=500100732259"};
}

// Only the fields that differ are written, in field order, one step per row.
void TestKorvel25ListModels::writesChangedFields()
{
    QFETCH(QString, table);
    QFETCH(int, row);
    QFETCH(Edits, edits);
    QFETCH(QStringList, writes);
    FakeDriver fake;
    std::unique_ptr<AbstractTableModel> model(listTables().value(table).create());
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    fillDevice(fake, 4, 3);
    model->readFromDevice();
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        QVERIFY(model->setData(model->index(row, it.key()), it.value()));
    // The edits of a case lie in one row, so there is one step however many fields change, or none
    // when the text was set back.
    const int changedRows = writes.isEmpty() ? 0 : 1;
    QCOMPARE(model->writeStepCount(), changedRows);
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            // The last condition covers the case that sets the old text: the cell was edited but
            // must not be coloured.
            const bool changed = r == row && edits.contains(c) && !writes.isEmpty();
            QCOMPARE(model->index(r, c).data(CellStateRole).isValid(), changed);
        }
    }

    fake.clearCalls();
    QSignalSpy steps(model.get(), &AbstractTableModel::step);
    QVERIFY(model->writeToDevice());
    // Compares the complete list of writes, so an unchanged field sent along would fail the case
    // just as a missing one would.
    QCOMPARE(rawWrites(fake), writes);
    QCOMPARE(steps.count(), changedRows);
    model->acceptChanges();
    QCOMPARE(model->writeStepCount(), 0);
    QVERIFY(!anyCellColoured(*model));
}

// A refused write ends the write with the driver's error; the rows written
// before it are the device's now, the refused one stays changed.
void TestKorvel25ListModels::writeFailurePropagates()
{
    FakeDriver fake;
    Korvel25ModelSuppliers suppliers;
    fillDevice(fake, 4, 3);
    suppliers.readFromDevice();
    QVERIFY(suppliers.setData(suppliers.index(0, Korvel25ModelSuppliers::Phone), QStringLiteral("1")));
    QVERIFY(suppliers.setData(suppliers.index(2, Korvel25ModelSuppliers::Phone), QStringLiteral("3")));
    fake.clearCalls();
    // The failure hits the second write. Row 1 goes through and row 3 is refused, since changed
    // rows are written from the top and the unchanged row 2 causes no call.
    fake.failAt(QStringLiteral("write_device_setting_raw"), 7, QStringLiteral("Слишком длинный текст"), 2);
    QSignalSpy errors(&suppliers, &AbstractTableModel::showError);
    QVERIFY_EXCEPTION_THROWN(suppliers.writeToDevice(), DriverException);
    QCOMPARE(errors.count(), 0);
    // The refused write is listed too, because the log records attempts and not successes.
    QCOMPARE(rawWrites(fake), (QStringList{"write 23/1/3/3=1", "write 23/3/3/3=3"}));
    // Row 1 was accepted as it was written, without acceptChanges() being called here, so
    // repeating the write would send row 3 alone.
    QCOMPARE(suppliers.writeStepCount(), 1);
    QVERIFY(suppliers.isRowChanged(2));
}

// The password reaches the editor only; the grid shows a mask that does not
// even tell its length.
void TestKorvel25ListModels::passwordNeverShownInClear()
{
    FakeDriver fake;
    Korvel25ModelUsers users;
    // Field 1 is the password. User 1 has one with leading zeros and spaces around it, user 2 has
    // none; the other fields get the usual texts.
    fillDevice(fake, 2, 3, [](int row, int field) {
        if (field == 1)
            return row == 1 ? QStringLiteral(" 00123456 ") : QString();
        return textOf(row, field);
    });
    users.readFromDevice();
    const QModelIndex password = users.index(0, Korvel25ModelUsers::Password);
    QCOMPARE(password.data(Qt::EditRole).toString(), QStringLiteral("00123456"));
    QCOMPARE(password.data().toString(), QStringLiteral("********"));
    // An empty password shows as empty, so the mask still tells whether one is set.
    QCOMPARE(users.index(1, Korvel25ModelUsers::Password).data().toString(), QString());
    QVERIFY(users.setData(password, QStringLiteral("31415926")));
    QCOMPARE(password.data().toString(), QStringLiteral("********"));
    // Goes through the standard roles and the first custom ones, so a tooltip or a role of the
    // model's own cannot give the password away. The old one is looked for as well as the new,
    // since the model has to remember it to detect changes.
    for (int role = 0; role <= Qt::UserRole + 16; ++role) {
        if (role == Qt::EditRole)
            continue;
        const QString shown = password.data(role).toString();
        QVERIFY2(!shown.contains(QLatin1String("31415926")) && !shown.contains(QLatin1String("00123456")),
                 qPrintable(QString::number(role)));
    }
}

void TestKorvel25ListModels::usersBound_data()
{
    QTest::addColumn<bool>("endless");
    // The end comes right after the last permitted user, at read 255 * 3 + 1 = 766, and must count
    // as a normal finish.
    QTest::addRow("255 users, then the end") << false;
    QTest::addRow("a device that never ends the table") << true;
}

// A device that keeps answering past 255 users stops the read with a message
// instead of reading for ever.
void TestKorvel25ListModels::usersBound()
{
    QFETCH(bool, endless);
    FakeDriver fake;
    Korvel25ModelUsers users;
    fillDevice(fake, 255, 3, textOf, endless);
    // Goes through the task, which turns an exception of the model into a result with a code and a
    // message.
    const OperationResult result = TableTasks::readTask({&users}, ReadMode::AllTables, nullptr);
    QCOMPARE(users.rowCount(), 255);
    const QStringList reads = rawAccesses(fake);
    if (!endless) {
        QCOMPARE(result.code, 0);
        // User 256 is asked for even at the bound; that one read tells a table that is exactly
        // full from one that does not end.
        QCOMPARE(reads.last(), QStringLiteral("read 3/256/1/2"));
        return;
    }
    QCOMPARE(result.code, 15);
    // The read also says the table is not all there.
    QVERIFY2(result.message.startsWith(
                 QStringLiteral("Устройство не сообщило о конце таблицы пользователей: после 255 "
                                "пользователей чтение остановлено.")),
             qPrintable(result.message));
    // User 256 answered, so its three fields were read, but it is not added to the rows and no
    // user 257 is asked for.
    QCOMPARE(reads.last(), QStringLiteral("read 3/256/3/3"));
    // Called directly, the same read throws; the code and the message above are the task's
    // rendering of it.
    QVERIFY_EXCEPTION_THROWN(users.readFromDevice(), Exception);
}

// The five 2.5 tables in their order on an emulated 2.5 device; the three
// text tables are read, edited, written and read back after a reconnection.
void TestKorvel25ListModels::throughEmulator()
{
    QTemporaryDir dir;
    const QString dataFile = dir.filePath(QStringLiteral("device.json"));
    // The emulator stores what is written in its data file, so the test works on a copy and leaves
    // the source data as it was.
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/lists25-device.json"), dataFile));
    // QFile::copy() carries the permissions over, and a copy of a read-only file could not be
    // written to.
    QFile::setPermissions(dataFile, QFile::ReadOwner | QFile::WriteOwner);
    const QJsonObject settings{{"dataFile", dataFile}, {"platform", "2.5"}, {"delayMs", 0}};
    // Settings are applied before opening, since they name the data file and the platform to
    // emulate. The caller owns the returned driver, and the override is a plain pointer to it, so
    // it must be cleared or replaced before the driver is destroyed.
    auto connectDevice = [&] {
        auto drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
        driverApplySettings(*drv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
        driverOpen(*drv);
        setDriverInstanceOverride(drv.get());
        return drv;
    };
    auto drv = connectDevice();
    // Declared after the driver and so run before its destruction, also when a failed check
    // returns early; the override is not left pointing to a dead driver.
    const auto forget = qScopeGuard([] { setDriverInstanceOverride(nullptr); });
    // The model flags have to be read from the device before they can be asked for in the next
    // check.
    driverReadModelFlags(*drv);
    QVERIFY(!driverParamBool(*drv, KDRV_PARAM_MODEL_FLAG_50));

    QObject owner;
    // The models belong to the owner object, which is destroyed before the guard and the driver
    // because it is declared last.
    QVector<AbstractTableModel *> models = createTableModels(false, &owner);
    QCOMPARE(models.size(), 5);
    QVERIFY(qobject_cast<Korvel25ModelCommodities *>(models.at(0)));
    QVERIFY(qobject_cast<Korvel25ModelSettings *>(models.at(2)));
    auto *users = qobject_cast<Korvel25ModelUsers *>(models.at(1));
    auto *suppliers = qobject_cast<Korvel25ModelSuppliers *>(models.at(3));
    auto *units = qobject_cast<Korvel25ModelMeasurementUnits *>(models.at(4));
    QVERIFY(users && suppliers && units);
    QStringList names;
    for (AbstractTableModel *model : models)
        names << model->tableName();
    // The first and third names are compared with themselves; those two models are identified by
    // the casts above, and here the names and places of the other three matter.
    QCOMPARE(names, (QStringList{models.at(0)->tableName(), "Пользователи", models.at(2)->tableName(),
                                 "Поставщики", "Единицы измерения"}));
    const QVector<AbstractTableModel *> mine{users, suppliers, units};

    OperationResult result = TableTasks::readTask(models, ReadMode::AllTables, nullptr);
    QVERIFY2(result.code == 0, qPrintable(result.message));
    QCOMPARE(users->rowCount(), 35); // more than the progress total of 30
    QCOMPARE(users->readStepCount(), 30);
    QCOMPARE(suppliers->rowCount(), 16);
    QCOMPARE(units->rowCount(), 16);
    QCOMPARE(users->index(0, Korvel25ModelUsers::Name).data().toString(), QStringLiteral("Администратор"));
    QCOMPARE(users->index(0, Korvel25ModelUsers::Inn).data().toString(), QStringLiteral("7707083893"));
    QCOMPARE(users->index(0, Korvel25ModelUsers::Password).data().toString(), QStringLiteral("********"));
    QCOMPARE(users->index(0, Korvel25ModelUsers::Password).data(Qt::EditRole).toString(),
             QStringLiteral("00001234"));
    QCOMPARE(suppliers->index(0, Korvel25ModelSuppliers::Name).data().toString(),
             QStringLiteral("ООО «Ромашка»"));
    QCOMPARE(suppliers->index(3, Korvel25ModelSuppliers::Phone).data().toString(),
             QStringLiteral("+7 812 000-00-00"));
    // Reading real data must leave no differences, in the commodities and settings tables as well.
    for (AbstractTableModel *model : models)
        QVERIFY2(model->writeStepCount() == 0, qPrintable(model->tableName()));

    QVERIFY(users->setData(users->index(34, Korvel25ModelUsers::Name), QStringLiteral("Петрова А. С.")));
    QVERIFY(users->setData(users->index(34, Korvel25ModelUsers::Password), QStringLiteral("0735")));
    QVERIFY(suppliers->setData(suppliers->index(1, Korvel25ModelSuppliers::Phone),
                               QStringLiteral("+7 (800) 100-00-01")));
    QVERIFY(suppliers->setData(suppliers->index(5, Korvel25ModelSuppliers::Name),
                               QStringLiteral("ООО «Шестой»")));
    QVERIFY(
        suppliers->setData(suppliers->index(5, Korvel25ModelSuppliers::Inn), QStringLiteral("7706060606")));
    QVERIFY(units->setData(units->index(2, 0), QStringLiteral("кг")));
    QVERIFY(units->setData(units->index(6, 0), QStringLiteral("упак")));
    // Two edited cells in one row make one step. Suppliers have three edited cells in two rows,
    // hence two.
    QCOMPARE(users->writeStepCount(), 1);
    QCOMPARE(suppliers->writeStepCount(), 2);
    QCOMPARE(units->writeStepCount(), 2);
    result = TableTasks::writeTask(models);
    QVERIFY2(result.code == 0, qPrintable(result.message));
    for (AbstractTableModel *model : mine)
        QCOMPARE(model->writeStepCount(), 0);

    // The order matters: the override is cleared first, then the old driver is closed and
    // destroyed, and a new one is created after that. The new one reads the data file again, so
    // what it returns was really stored.
    setDriverInstanceOverride(nullptr);
    driverClose(*drv);
    drv.reset();
    drv = connectDevice();
    // Leaves the commodities table out, as nothing in it was edited.
    result = TableTasks::readTask(models, ReadMode::AllButCommodities, nullptr);
    QVERIFY2(result.code == 0, qPrintable(result.message));
    QCOMPARE(users->rowCount(), 35);
    QCOMPARE(users->index(34, Korvel25ModelUsers::Name).data().toString(), QStringLiteral("Петрова А. С."));
    QCOMPARE(users->index(34, Korvel25ModelUsers::Password).data(Qt::EditRole).toString(),
             QStringLiteral("0735"));
    // An untouched user keeps the password with its leading zeros through the write of another
    // row.
    QCOMPARE(users->index(0, Korvel25ModelUsers::Password).data(Qt::EditRole).toString(),
             QStringLiteral("00001234"));
    QCOMPARE(suppliers->index(1, Korvel25ModelSuppliers::Phone).data().toString(),
             QStringLiteral("+7 (800) 100-00-01"));
    // The name beside the edited phone is as before, so writing one field did not disturb its
    // neighbours.
    QCOMPARE(suppliers->index(1, Korvel25ModelSuppliers::Name).data().toString(),
             QStringLiteral("ИП Сидоров П. П."));
    QCOMPARE(suppliers->index(5, Korvel25ModelSuppliers::Name).data().toString(),
             QStringLiteral("ООО «Шестой»"));
    QCOMPARE(suppliers->index(5, Korvel25ModelSuppliers::Inn).data().toString(),
             QStringLiteral("7706060606"));
    // The unit names are not read back by the table; the device has them.
    QCOMPARE(units->index(2, 0).data().toString(), QString());
    QString name;
    // Asks the device directly through the driver currently set; the arguments are table, row,
    // field, kind and the text to fill.
    QVERIFY(Korvel25Raw::readText(24, 3, 1, 3, name));
    QCOMPARE(name, QStringLiteral("кг"));
    QVERIFY(Korvel25Raw::readText(24, 7, 1, 3, name));
    QCOMPARE(name, QStringLiteral("упак"));
    // A row that was not named reads successfully with an empty text, unlike row 17 below, which
    // lies past the table's 16 rows and answers false.
    QVERIFY(Korvel25Raw::readText(24, 4, 1, 3, name));
    QCOMPARE(name, QString());
    QVERIFY(!Korvel25Raw::readText(24, 17, 1, 3, name));
}

void TestKorvel25ListModels::fileSectionRoundTrip_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("header"); // empty: the table stays out of files
    QTest::newRow("units") << "units" << QStringList{"Id", "Наименование"};
    QTest::newRow("suppliers") << "suppliers" << QStringList{"Id", "Наименование", "ИНН", "Телефон"};
    // Without a header the case expects no section at all, not even a title.
    QTest::newRow("users") << "users" << QStringList();
}

// Every row read goes to the section, Id first; taken back over the read it
// changes nothing. Users (and their passwords) never reach a file.
void TestKorvel25ListModels::fileSectionRoundTrip()
{
    QFETCH(QString, table);
    QFETCH(QStringList, header);
    FakeDriver fake;
    const ListTable &info = listTables().value(table);
    std::unique_ptr<AbstractTableModel> model(info.create());
    fillDevice(fake, 3, info.fieldOfColumn.size());
    model->readFromDevice();
    QVERIFY(model->rowCount() > 0);
    QList<QStringList> rows;
    model->exportRows(rows);
    QCOMPARE(model->hasFileSection(), !header.isEmpty());
    if (header.isEmpty()) {
        QVERIFY(rows.isEmpty());
        return;
    }
    // Title and header come before the data. Three suppliers make 5 lines, while units make 18, as
    // their model has 16 rows whatever the device holds.
    QCOMPARE(rows.size(), 2 + model->rowCount());
    QCOMPARE(rows.at(1), header);
    for (int r = 0; r < model->rowCount(); ++r) {
        // The Id is the device row number, so a row finds its place again on import.
        QCOMPARE(rows.at(2 + r).first(), QString::number(r + 1));
        for (int c = 0; c < model->columnCount(); ++c)
            QCOMPARE(rows.at(2 + r).at(1 + c), model->index(r, c).data(Qt::EditRole).toString());
    }
    const AbstractTableModel::FileCheck check = model->checkFile(rows);
    QVERIFY(check.found);
    QCOMPARE(check.rows, model->rowCount());
    QCOMPARE(check.badLines, QStringList());
    // Lays the file over the rows just read, so equal texts count as unchanged. The flag is
    // switched off again right after the import because it stays in force until then.
    model->setImportOverRead(true);
    model->importRows(rows);
    model->setImportOverRead(false);
    QCOMPARE(model->writeStepCount(), 0);
}

void TestKorvel25ListModels::fileOpenedWithNothingRead_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<QStringList>>("file");
    QTest::addColumn<int>("badLines");
    QTest::addColumn<QStringList>("writes");
    // Unit names are never read: an empty one in the file is none to write.
    QTest::newRow("units") << "units"
                           << QList<QStringList>{{"Таблица единиц измерения. 1.1"},
                                                 {"Id", "Наименование"},
                                                 {"1", ""},
                                                 {"3", "кг"},
                                                 {"7", "упаковка"},
                                                 {"9", "семнадцать знаков"},
                                                 {"17", "л"}}
                           << 2 << QStringList{"write 24/3/1/3=кг", "write 24/7/1/3=упаковка"};
    // The INN of the second line has 13 digits where 12 fit, so the whole line is left out, its
    // valid name included. In the first line all three fields are written, since nothing was read
    // that they could be equal to.
    QTest::newRow("suppliers") << "suppliers"
                               << QList<QStringList>{{"Таблица поставщиков. 1.1"},
                                                     {"Id", "Наименование", "ИНН", "Телефон"},
                                                     {"1", "ООО Ромашка", "7700000001", "+7 495 000-00-00"},
                                                     {"2", "Лишний ИНН", "1234567890123", ""}}
                               << 1
                               << QStringList{"write 23/1/1/3=7700000001", "write 23/1/2/3=ООО Ромашка",
                                              "write 23/1/3/3=+7 495 000-00-00"};
}

// Each text goes through its column's limits of typing; a line over them is
// listed and left out, the rest are the rows to write.
void TestKorvel25ListModels::fileOpenedWithNothingRead()
{
    QFETCH(QString, table);
    QFETCH(QList<QStringList>, file);
    QFETCH(int, badLines);
    QFETCH(QStringList, writes);
    FakeDriver fake;
    std::unique_ptr<AbstractTableModel> model(listTables().value(table).create());
    // The check runs on its own before the import, and its list of bad lines does not depend on
    // rows already in the model.
    const AbstractTableModel::FileCheck check = model->checkFile(file);
    QVERIFY(check.found);
    QCOMPARE(check.badLines.size(), badLines);
    // Starts the import from an empty table, so the file's texts have no read values to be
    // compared with.
    model->clearTable();
    model->importRows(file);
    // Both files contain a refused line, so a problem must be reported even though the good lines
    // were taken.
    QVERIFY(!model->importProblem().isEmpty());
    fake.clearCalls();
    QVERIFY(model->writeToDevice());
    QCOMPARE(rawWrites(fake), writes);
}

// Creates a full application object, which the table views and line editors need; the other two
// tests use no widgets and do without it.
QTEST_MAIN(TestKorvel25ListModels)
#include "tst_korvel25listmodels.moc"
