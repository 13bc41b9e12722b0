/*
 * Runs the same cases over three list tables (units, suppliers and agents) against a scripted
 * device, and over a real driver and a saved file near the end. ListDevice hooks itself into a
 * FakeDriver, turns each driver request into a recorded Request and answers it from its own maps,
 * while listTables() holds what is expected of each table. A typical case fills the device,
 * creates a model, reads, edits or imports, and then compares both the model's rows and the
 * requests that reached the device. The snapshot, meaning what the model knows the device to hold,
 * decides which cells count as changed, so the order of read, edit, write and acceptChanges
 * matters throughout. Rows count from 0 and records from 1, so row 2 goes out as record 3.
 */
#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelagents.h"
#include "core/p50/korvel50modelmeasurementunits.h"
#include "core/p50/korvel50modelsuppliers.h"
#include "core/p50/korvel50modelusers.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "core/table/tablemodelfactory.h"
#include "core/tasks/tabletasks.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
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

#include <memory>

namespace {

// A platform 5.0 device as far as the list tables see it: per list a record
// count and the texts it holds by (record, tag); a text it lacks reads as
// error 256. Writes are kept; failures are scripted per command.
struct ListDevice
{
    // One request as the device got it, with the arguments in the order they were set.
    struct Request
    {
        int command;
        QVariantList arguments;
    };
    // A scripted refusal. begin() takes the first entry in the list whose command and prefix
    // match, so two entries for the same command take effect one after the other.
    struct Failure
    {
        int command;
        // With {1, 3} a text read fails for any tag of record 3 in list 1.
        QVariantList argumentsPrefix; // empty: any arguments
        int code;
        QString description;
        // How many matching requests fail before the entry is dropped. It is counted down and
        // compared with 0 after that, so a start of 0 would go on failing instead of being
        // ignored.
        int times;
    };

    // The record count by list number, as the information request reports it. It is independent of
    // the texts: a case may set it lower than the number of records that have texts.
    QMap<int, int> counts;
    QMap<int, int> capacities; // the records a list takes, as the information request says; none: 0
    // The key is list, record and tag. Records are numbered from 1, as fill() stores them.
    QMap<std::tuple<int, int, int>, QString> texts;
    // Requests are added before a failure is looked up, so refused ones are here too. Cases clear
    // the list after the reading phase to count just what a write sends.
    QList<Request> requests;
    QList<Failure> failures;
    // Called before each request is answered (to cancel, or to look at the model).
    std::function<void(const Request &)> onRequest;

    // It is emptied at each begin_read_records and handed out one value per read_next_record, so
    // leftovers of one request can't leak into the next.
    QVariantList pending; // answer values of the current request

    // The callback keeps a pointer to this object, so the object must stay at its address and
    // alive for as long as the driver is called. The cases declare it right after the FakeDriver
    // and before using the model.
    explicit ListDevice(FakeDriver &fake)
    {
        fake.device = [this](FakeDriver &drv, const QString &call) {
            if (call == QLatin1String("begin_read_records")) {
                pending.clear();
                return begin(drv);
            }
            // Each answer value is in 65558 after its read_next_record.
            if (call == QLatin1String("read_next_record") && !pending.isEmpty())
                drv.params[KDRV_PARAM_RECORD_VALUE] = pending.takeFirst();
            // Other calls succeed, as does a read_next_record with nothing left to give, which
            // leaves the record value parameter as it was.
            return 0;
        };
    }

    // Keeps the order in which the requests came, so callers can check the first and last of a
    // kind.
    QList<Request> requestsOf(int command) const
    {
        QList<Request> result;
        for (const Request &r : requests) {
            if (r.command == command)
                result << r;
        }
        return result;
    }

    // Rebuilds the request from the driver's parameters, records it, and then either fails it or
    // prepares its answer. It returns 0 on success, or -1 with the error set on the driver.
    int begin(FakeDriver &drv)
    {
        // The request's parameters are those set since its first (65668).
        int start = drv.paramLog.size() - 1;
        // The log runs on over all requests, so the walk goes back from the newest entry to the
        // nearest record source. Stopping there keeps the arguments of earlier requests out of
        // this one.
        while (start > 0 && drv.paramLog.at(start).first != KDRV_PARAM_RECORD_SOURCE)
            --start;
        // The command is taken from the current parameter values, since it is a single value for
        // each request.
        Request request{drv.params.value(KDRV_PARAM_RECORD_COMMAND).toInt(), {}};
        // The argument parameter is set once per argument, so the current values would show just
        // the last one. The log has each of them, in order.
        for (int i = start; i < drv.paramLog.size(); ++i) {
            if (drv.paramLog.at(i).first == KDRV_PARAM_RECORD_ARGUMENT)
                request.arguments << drv.paramLog.at(i).second;
        }
        // Recording comes first, so the callback below already finds the current request in the
        // list.
        requests << request;
        if (onRequest)
            onRequest(request);
        for (int i = 0; i < failures.size(); ++i) {
            // This refers into the list, so the error is taken from it before removeAt() drops the
            // entry. The loop is left right after, because the indexes behind the removed entry
            // have shifted.
            Failure &f = failures[i];
            // Only as many arguments as the prefix has are compared, so an empty prefix matches
            // any request of the command. QVariant compares integers by value, which lets an int
            // in the prefix match an argument sent as uint.
            if (f.command == request.command &&
                request.arguments.mid(0, f.argumentsPrefix.size()) == f.argumentsPrefix) {
                drv.setError(f.code, f.description);
                if (--f.times == 0)
                    failures.removeAt(i);
                return -1;
            }
        }
        const QVariantList &a = request.arguments;
        switch (request.command) {
        case TableRequest::Info:
            // The answer has four values, with the capacity second and the count fourth. A list
            // with capacity 3 and 2 records answers 0, 3, 0, 2.
            for (int value : {0, capacities.value(a.at(0).toInt()), 0, counts.value(a.at(0).toInt())})
                pending.append(value);
            return 0;
        case TableRequest::ReadText: {
            const auto key = std::make_tuple(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt());
            // A record past the count but with a text still reads normally; what decides is the
            // text alone.
            if (!texts.contains(key)) {
                drv.setError(KDRV_ERROR_NO_SUCH_RECORD, QStringLiteral("Нет такой записи"));
                return -1;
            }
            // The text isn't returned here: it waits until the driver asks for the next record.
            pending.append(texts.value(key));
            return 0;
        }
        // The text is stored as soon as the request begins, so a failure of the closing call comes
        // when the device already has it. The record count is left as it is, even when a new
        // record is written.
        case TableRequest::WriteText:
            texts.insert(std::make_tuple(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt()),
                         a.at(3).toString());
            return 0;
        // Commands with no data to return, such as defragmentation, just succeed.
        default:
            return 0;
        }
    }
};

// What a case needs to know of one list table.
struct ListTable
{
    QString name;
    // The list number that goes out as the first argument of each text request.
    int list;
    // One tag per column in column order, so tags.at(c) belongs to headers.at(c). The cases use
    // the size of either as the number of columns.
    QVector<int> tags;
    QString csvTitle;
    QStringList headers;
    // Returns a new model that the caller owns; the cases put it into a unique_ptr at once.
    std::function<Korvel50ListModel *()> create;
};

// The map is built once and can't be changed. operator[] on a const QMap returns a copy, which the
// callers' const references keep alive for the case. An unknown key would give a default entry
// whose empty create throws when called.
const QMap<QString, ListTable> &listTables()
{
    static const QMap<QString, ListTable> tables{
        {QStringLiteral("units"),
         {QStringLiteral("Единицы измерения"),
          2,
          {1197},
          QStringLiteral("Таблица единиц измерения. 5.1"),
          {QStringLiteral("Наименование")},
          [] { return new Korvel50ModelMeasurementUnits; }}},
        {QStringLiteral("suppliers"),
         {QStringLiteral("Поставщики"),
          1,
          {1225, 1226, 1171},
          QStringLiteral("Таблица поставщиков. 5.1"),
          {QStringLiteral("Наименование"), QStringLiteral("ИНН"), QStringLiteral("Телефон")},
          [] { return new Korvel50ModelSuppliers; }}},
        {QStringLiteral("agents"),
         {QStringLiteral("Агенты"),
          3,
          {1075, 1044, 1073, 1074, 1026, 1005, 1016},
          QStringLiteral("Таблица агентов. 5.1"),
          {QStringLiteral("Телефон"), QStringLiteral("Операция платежного агента"),
           QStringLiteral("Телефон платежного агента"),
           QStringLiteral("Телефон оператора по приему платежей"),
           QStringLiteral("Наименование оператора перевода"), QStringLiteral("Адрес оператора перевода"),
           QStringLiteral("ИНН")},
          [] { return new Korvel50ModelAgents; }}},
    };
    return tables;
}

// A distinct text for each attribute of each record.
QString textOf(int record, int column)
{
    // Records count from 1 and columns from 0, so textOf(2, 0) is т2-0 followed by a space, a
    // semicolon and a quote. Since both numbers are in the text, a value that lands in the wrong
    // cell shows up in a comparison.
    return QStringLiteral("т%1-%2 ;\"").arg(record).arg(column);
}

// Fills `records` full records of the table into the device.
void fill(ListDevice &device, const ListTable &table, int records)
{
    // Count and texts are set together here. Cases that want them to disagree change one of the
    // two afterwards.
    device.counts[table.list] = records;
    for (int n = 1; n <= records; ++n) {
        // The tag at index c gets the text of column c, so reading a record back gives textOf(n,
        // 0), textOf(n, 1) and so on from left to right.
        for (int c = 0; c < table.tags.size(); ++c)
            device.texts.insert(std::make_tuple(table.list, n, table.tags.at(c)), textOf(n, c));
    }
}

// Collects the display texts of one row from left to right. An empty cell gives an empty string,
// so the list has as many entries as the model has columns.
QStringList rowOf(const QAbstractItemModel &model, int row)
{
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c)
        texts << model.index(row, c).data().toString();
    return texts;
}

// Any valid state counts, whether changed or invalid, so a false result means that no cell carries
// a mark of either kind. A model without rows gives false as well.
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

// The test data directory is a string literal set by the build, so it is joined with the slash at
// compile time.
QList<QStringList> readFixture(const QString &name)
{
    return readCsvFile(QStringLiteral(TEST_DATA_DIR "/") + name);
}

} // namespace

// The column's length as its rule holds it: refused past it, never cut.
inline bool holdsAtMost(QAbstractItemDelegate *delegate, int length)
{
    // The cast gives null for a delegate of another type, and the function then returns false
    // instead of crashing.
    const auto *text = qobject_cast<StringItemDelegate *>(delegate);
    const QString limit = QStringLiteral("не более %1").arg(length);
    // Both sides of the limit are tried: for 16, sixteen digits must not be refused with the
    // phrase for 16, and seventeen must be. Just that phrase is looked for, because a string of
    // ones may break another rule of the column, and such a refusal says nothing about length.
    return text && !text->refusal(QString(length, QLatin1Char('1'))).contains(limit) &&
           text->refusal(QString(length + 1, QLatin1Char('1'))).contains(limit);
}

// Qt Test runs the private slots in the order they are declared and calls the slot with the _data
// suffix first to get a case's rows. The two cases without such a slot run once.
class TestKorvel50ListModels : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void readAttributesMissing_data();
    void readAttributesMissing();
    void readFailureKeepsRowsBeforeIt_data();
    void readFailureKeepsRowsBeforeIt();
    void cancelKeepsWhatWasRead_data();
    void cancelKeepsWhatWasRead();
    void writesOnlyChangedAttribute_data();
    void writesOnlyChangedAttribute();
    void writesEverythingWithoutSnapshot_data();
    void writesEverythingWithoutSnapshot();
    void defragmentRetry_data();
    void defragmentRetry();
    void failureOfRetryPropagates_data();
    void failureOfRetryPropagates();
    void failureTexts_data();
    void failureTexts();
    void exportSkipsEmptyRows_data();
    void exportSkipsEmptyRows();
    void importGapsAndMissingColumn_data();
    void importGapsAndMissingColumn();
    void overReadKeepsDeviceValues_data();
    void overReadKeepsDeviceValues();
    void importStopsEarly_data();
    void importStopsEarly();
    void textsTheDeviceRefuses_data();
    void textsTheDeviceRefuses();
    void appendRow_data();
    void appendRow();
    void setupView_data();
    void setupView();
    void saveOpenRoundTrip();
    void throughEmulator();
    void rowsPastCapacityNeverSent_data();
    void rowsPastCapacityNeverSent();
    void confirmedTextsAreWritten_data();
    void confirmedTextsAreWritten();

private:
    // It isn't a slot, so Qt Test doesn't take it for a case of its own.
    static void tableColumn();
};

// Rows: one per table.
void TestKorvel50ListModels::tableColumn()
{
    QTest::addColumn<QString>("table");
    // QMap gives its keys sorted, so the rows run as agents, suppliers, units whatever the order
    // in listTables().
    for (const QString &key : listTables().keys())
        QTest::newRow(qPrintable(key)) << key;
}

void TestKorvel50ListModels::layout_data()
{
    tableColumn();
}

// Looks at the model as it was created, with no device and nothing read, so the name and the
// headers must not depend on a read.
void TestKorvel50ListModels::layout()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QCOMPARE(model->tableName(), t.name);
    QCOMPARE(model->columnCount(), t.headers.size());
    for (int c = 0; c < t.headers.size(); ++c)
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), t.headers.at(c));
    QVERIFY(!model->isCommodityTable());
}

void TestKorvel50ListModels::readAttributesMissing_data()
{
    tableColumn();
}

// A record's attributes the device lacks read as empty texts; nothing shows
// before the whole table was read; the rows read are the device's (no colour).
void TestKorvel50ListModels::readAttributesMissing()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 3);
    // The units table has one column, so last is 0 and the loop below removes nothing: its record
    // 2 stays full. For suppliers, record 2 loses tags 1225 and 1226 and keeps 1171.
    const int last = t.tags.size() - 1;
    for (int c = 0; c < last; ++c) // record 2: only its last attribute
        device.texts.remove(std::make_tuple(t.list, 2, t.tags.at(c)));
    for (int tag : t.tags) // record 3: nothing
        device.texts.remove(std::make_tuple(t.list, 3, tag));

    std::unique_ptr<Korvel50ListModel> model(t.create());
    // Follows the model's signals for the rest of the case and fails the test when they don't fit
    // its contents, such as a row count that changes without the insert or remove signals.
    QAbstractItemModelTester tester(model.get());
    // The row counts seen at each request are added up, so the sum is 0 only if the model was
    // empty at every one of them.
    int rowsSeenWhileReading = 0;
    device.onRequest = [&](const ListDevice::Request &) { rowsSeenWhileReading += model->rowCount(); };
    QSignalSpy steps(model.get(), &AbstractTableModel::step);

    // Nothing has been read yet, so this 3 comes from the count the device reports.
    QCOMPARE(model->readStepCount(), 3);
    model->readFromDevice();

    QCOMPARE(rowsSeenWhileReading, 0);
    // One step per record, also for record 3, which has no attribute at all. The steps therefore
    // match readStepCount().
    QCOMPARE(steps.count(), 3);
    QCOMPARE(model->rowCount(), 3);
    QStringList first, second, third;
    for (int c = 0; c <= last; ++c) {
        first << textOf(1, c);
        // Expected for record 2: empty texts up to the last column. The missing attributes must
        // not shift the one that is there to the left.
        second << (c == last ? textOf(2, c) : QString());
        third << QString();
    }
    QCOMPARE(rowOf(*model, 0), first);
    QCOMPARE(rowOf(*model, 1), second);
    QCOMPARE(rowOf(*model, 2), third);
    QVERIFY(!anyCellColoured(*model));
    // An attribute the device lacks counts as known to be empty, so it is not seen as a difference
    // that would have to be written.
    QCOMPARE(model->writeStepCount(), 0);
    // Every attribute of every record asked for once, in column order.
    const auto reads = device.requestsOf(TableRequest::ReadText);
    // The missing attributes are asked for too: 3 records make 9 reads for suppliers and 21 for
    // agents. One missing text doesn't end the read of its record.
    QCOMPARE(reads.size(), 3 * t.tags.size());
    // The first reads are those of record 1, so index c is both the position of the request and
    // the column.
    for (int c = 0; c < t.tags.size(); ++c)
        QCOMPARE(reads.at(c).arguments, (QVariantList{uint(t.list), uint(1), uint(t.tags.at(c))}));
}

void TestKorvel50ListModels::readFailureKeepsRowsBeforeIt_data()
{
    tableColumn();
}

// Any failure but 256 ends the read; since rows appear only at the end, the
// table stays empty (also of the rows it held before).
void TestKorvel50ListModels::readFailureKeepsRowsBeforeIt()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 3);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    // Gives the table three rows first, so that the failing read below has old contents to
    // replace.
    model->readFromDevice();
    QCOMPARE(model->rowCount(), 3);

    // The prefix names the list and record 3 without a tag, so the very first attribute of that
    // record fails, once.
    device.failures << ListDevice::Failure{
        TableRequest::ReadText, {t.list, 3}, 5, QStringLiteral("Нет связи"), 1};
    try {
        model->readFromDevice();
        // Reached only if no exception came; QFAIL records the failure and leaves the case.
        QFAIL("the read went on");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 5);
    }
    QCOMPARE(model->rowCount(), 2); // the records before the failing one
    // The two rows that were read are also in the snapshot, so a broken read doesn't make them
    // look edited.
    QCOMPARE(model->writeStepCount(), 0);

    // A failing count leaves nothing.
    model->readFromDevice();
    // The scripted failure above was used up, so the read before this line succeeded and filled
    // the table again. The empty table below is thus the effect of the failing count and not a
    // leftover.
    device.failures << ListDevice::Failure{TableRequest::Info, {}, 5, QStringLiteral("Нет связи"), 1};
    QVERIFY_EXCEPTION_THROWN(model->readFromDevice(), DriverException);
    QCOMPARE(model->rowCount(), 0);
}

void TestKorvel50ListModels::cancelKeepsWhatWasRead_data()
{
    tableColumn();
}

void TestKorvel50ListModels::cancelKeepsWhatWasRead()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 5);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    // The user cancels while record 2 is being read.
    device.onRequest = [&](const ListDevice::Request &r) {
        // The second argument is the record. The condition holds for each attribute of record 2,
        // so the cancel is requested again while the record is still being read.
        if (r.command == TableRequest::ReadText && r.arguments.at(1).toInt() == 2)
            model->markReadCanceled();
    };
    model->readFromDevice();

    // The record in progress is finished before the read stops, so no half-read row is left: of 5
    // records, 2 are kept.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), textOf(2, 0));
    QVERIFY(!anyCellColoured(*model));
    // For suppliers this is 6 reads: records 1 and 2 whole, and not one for record 3.
    QCOMPARE(device.requestsOf(TableRequest::ReadText).size(), 2 * t.tags.size());

    // The next read starts afresh.
    device.onRequest = nullptr;
    model->readFromDevice();
    // The cancel request doesn't carry over into the next read, which gets all 5 records.
    QCOMPARE(model->rowCount(), 5);
}

void TestKorvel50ListModels::writesOnlyChangedAttribute_data()
{
    // The table and column are given by row here, so the case tries chosen columns, among them the
    // last ones, instead of each column of each table.
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("column");
    QTest::newRow("unit name") << "units" << int(Korvel50ModelMeasurementUnits::Name);
    QTest::newRow("supplier INN") << "suppliers" << int(Korvel50ModelSuppliers::Inn);
    QTest::newRow("supplier phone") << "suppliers" << int(Korvel50ModelSuppliers::Phone);
    QTest::newRow("agent operator address") << "agents" << int(Korvel50ModelAgents::TransferOperatorAddress);
    QTest::newRow("agent INN") << "agents" << int(Korvel50ModelAgents::TransferOperatorInn);
}

void TestKorvel50ListModels::writesOnlyChangedAttribute()
{
    QFETCH(QString, table);
    QFETCH(int, column);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 4);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    model->readFromDevice();
    QCOMPARE(model->writeStepCount(), 0);

    // Row 2 is record 3, with unedited records on both sides of it.
    QVERIFY(model->setData(model->index(2, column), QStringLiteral("новое")));
    QVERIFY(model->index(2, column).data(CellStateRole).isValid());
    // The next column, wrapping round at the end, must not be marked: for column 6 of the agents'
    // 7 that is column 0. In the units table the neighbour is the edited cell itself, so the check
    // is waived there.
    QVERIFY(!model->index(2, (column + 1) % t.tags.size()).data(CellStateRole).isValid() ||
            t.tags.size() == 1);
    QCOMPARE(model->writeStepCount(), 1);

    // Drops the requests of the read, so the counts below belong to the write alone.
    device.requests.clear();
    QSignalSpy steps(model.get(), &AbstractTableModel::step);
    QSignalSpy errors(model.get(), &AbstractTableModel::showError);
    QVERIFY(model->writeToDevice());
    QCOMPARE(errors.count(), 0);
    // Steps are counted by row and not by attribute; here one row is written.
    QCOMPARE(steps.count(), 1);
    QCOMPARE(device.requests.size(), 1);
    QCOMPARE(device.requests.at(0).command, int(TableRequest::WriteText));
    // The arguments are list, record, tag and text, and the record is the row plus one.
    QCOMPARE(device.requests.at(0).arguments,
             (QVariantList{uint(t.list), uint(3), uint(t.tags.at(column)), QStringLiteral("новое")}));

    // From here on the written values are what the model compares with, so the marks are gone and
    // a second write succeeds without a single request.
    model->acceptChanges();
    QCOMPARE(model->writeStepCount(), 0);
    QVERIFY(!anyCellColoured(*model));
    device.requests.clear();
    QVERIFY(model->writeToDevice());
    QVERIFY(device.requests.isEmpty());
}

void TestKorvel50ListModels::writesEverythingWithoutSnapshot_data()
{
    tableColumn();
}

// After an import (no snapshot) every attribute of every row is sent, the
// empty ones too; a row added afterwards stays changed.
void TestKorvel50ListModels::writesEverythingWithoutSnapshot()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    // The import takes the file as lines of cells: the table's title, the header with the Id
    // column, then the records.
    QList<QStringList> file{{t.csvTitle}, QStringList{QStringLiteral("Id")} + t.headers};
    // The file has one record, with Id 2. Record 1 thus becomes an empty row, which is how the
    // case gets empty attributes to send.
    QStringList cells{QStringLiteral("2")};
    for (int c = 0; c < t.headers.size(); ++c)
        cells << textOf(2, c);
    file << cells;
    model->importRows(file);
    QCOMPARE(model->rowCount(), 2);
    // Without a snapshot even the empty row counts as one to write.
    QCOMPARE(model->writeStepCount(), 2);

    QSignalSpy steps(model.get(), &AbstractTableModel::step);
    // No capacity is set for the list, so the device reports 0. Both rows are sent all the same: 0
    // doesn't act as a limit of no records.
    QVERIFY(model->writeToDevice());
    QCOMPARE(steps.count(), 2);
    const auto writes = device.requestsOf(TableRequest::WriteText);
    QCOMPARE(writes.size(), 2 * t.tags.size());
    // The empty texts of record 1 are sent and come first; the last request carries the last
    // column of record 2.
    QCOMPARE(writes.first().arguments, (QVariantList{uint(t.list), uint(1), uint(t.tags.at(0)), QString()}));
    QCOMPARE(writes.last().arguments,
             (QVariantList{uint(t.list), uint(2), uint(t.tags.last()), textOf(2, t.tags.size() - 1)}));
}

void TestKorvel50ListModels::defragmentRetry_data()
{
    tableColumn();
}

// 257 on a write: the message shows, the memory is defragmented, the message
// closes and the same write is made once more.
void TestKorvel50ListModels::defragmentRetry()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 2);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    model->readFromDevice();
    // Row 1 is record 2. With one edited cell, the write consists of one text before the failure
    // comes in.
    QVERIFY(model->setData(model->index(1, 0), QStringLiteral("длинное")));
    device.requests.clear();
    // The empty prefix makes the first text write fail whatever its arguments are. With one use it
    // leaves the repeated write to succeed.
    device.failures << ListDevice::Failure{
        TableRequest::WriteText, {}, KDRV_ERROR_DEFRAGMENT, QStringLiteral("Нужна дефрагментация"), 1};
    // Both signals go into one list, because the order matters: the message has to be shown before
    // it is closed.
    QStringList log;
    connect(model.get(), &AbstractTableModel::showMessage, model.get(),
            [&](const QString &title, const QString &text) { log << title + QLatin1Char(':') + text; });
    connect(model.get(), &AbstractTableModel::closeMessage, model.get(),
            [&] { log << QStringLiteral("close"); });
    QSignalSpy errors(model.get(), &AbstractTableModel::showError);
    QSignalSpy steps(model.get(), &AbstractTableModel::step);

    QVERIFY(model->writeToDevice());

    QCOMPARE(log, (QStringList{QStringLiteral("Внимание:Выполняется дефрагментация памяти. Подождите."),
                               QStringLiteral("close")}));
    QCOMPARE(errors.count(), 0);
    // The row counts as one step although its text was sent twice.
    QCOMPARE(steps.count(), 1);
    // The refused write, the defragmentation and the repeated write, in this order.
    QCOMPARE(device.requests.size(), 3);
    QCOMPARE(device.requests.at(1).command, int(TableRequest::Defragment));
    QCOMPARE(device.requests.at(2).command, int(TableRequest::WriteText));
    QCOMPARE(device.requests.at(2).arguments, device.requests.at(0).arguments);
    // The refused attempt stored nothing, since the device returns its failure before it handles
    // the command. The text can thus only come from the repeated write.
    QCOMPARE(device.texts.value(std::make_tuple(t.list, 2, t.tags.at(0))), QStringLiteral("длинное"));
}

void TestKorvel50ListModels::failureOfRetryPropagates_data()
{
    QTest::addColumn<QString>("table");
    // The command that fails with the second error, after the first write has asked for
    // defragmentation.
    QTest::addColumn<int>("failing");
    for (const QString &key : listTables().keys()) {
        QTest::newRow(qPrintable(key + QStringLiteral(" defragmentation")))
            << key << int(TableRequest::Defragment);
        QTest::newRow(qPrintable(key + QStringLiteral(" repeated write")))
            << key << int(TableRequest::WriteText);
    }
}

// Once the device asked for defragmentation, a failure of the defragmentation
// or of the repeated write is the operation's: it propagates, the table
// reports nothing itself, and the message is closed.
void TestKorvel50ListModels::failureOfRetryPropagates()
{
    QFETCH(QString, table);
    QFETCH(int, failing);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 2);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    model->readFromDevice();
    // Two rows are edited so that the second can show whether the write goes on after the failure.
    QVERIFY(model->setData(model->index(0, 0), QStringLiteral("а")));
    QVERIFY(model->setData(model->index(1, 0), QStringLiteral("б")));
    device.failures << ListDevice::Failure{
        TableRequest::WriteText, {}, KDRV_ERROR_DEFRAGMENT, QStringLiteral("Дефрагментация"), 1};
    // This entry must come after the one above. When it is for text writes too, the first write
    // takes the defragmentation entry and uses it up, and the repeated write then meets this one.
    device.failures << ListDevice::Failure{failing, {}, 9, QStringLiteral("Сбой памяти"), 1};
    QSignalSpy errors(model.get(), &AbstractTableModel::showError);
    QSignalSpy closes(model.get(), &AbstractTableModel::closeMessage);
    device.requests.clear();
    try {
        model->writeToDevice();
        QFAIL("the failure did not propagate");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 9);
        // The description arrives as the device gave it, without the column and record that a
        // plainly refused write gets in failureTexts().
        QCOMPARE(e.description(), QStringLiteral("Сбой памяти"));
    }
    QCOMPARE(errors.count(), 0);
    // The message is closed on the failing path as well, so it can't stay on screen when the
    // exception leaves the model.
    QCOMPARE(closes.count(), 1);
    // Row 2 was not tried; the snapshot still says what the device had.
    for (const auto &r : device.requestsOf(TableRequest::WriteText))
        QCOMPARE(r.arguments.at(1).toInt(), 1);
    // Neither row got through, so both still have to be written.
    QCOMPARE(model->writeStepCount(), 2);
}

void TestKorvel50ListModels::failureTexts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("column");
    // What is added to the device's description, up to the record number. The column names here
    // don't all equal the headers: the first supplier column is headed Наименование but reported
    // as Имя.
    QTest::addColumn<QString>("text");
    QTest::newRow("unit name") << "units" << 0 << " в столбце Наименование. Строка № ";
    QTest::newRow("supplier name") << "suppliers" << 0 << " в столбце Имя. Строка № ";
    QTest::newRow("supplier INN") << "suppliers" << 1 << " в столбце ИНН. Строка № ";
    QTest::newRow("supplier phone") << "suppliers" << 2 << " в столбце Телефон. Строка № ";
    QTest::newRow("agent phone") << "agents" << 0 << " в столбце Телефон. Строка № ";
    QTest::newRow("agent operation") << "agents" << 1 << " в столбце Операция платежного агента. Строка № ";
    QTest::newRow("agent payment agent phone") << "agents" << 2 << " в столбце Телефон агента. Строка № ";
    QTest::newRow("agent acceptor phone") << "agents" << 3 << " в столбце Телефон оператора. Строка № ";
    QTest::newRow("agent operator name")
        << "agents" << 4 << " в столбце Наименование оператора перевода. Строка № ";
    QTest::newRow("agent operator address")
        << "agents" << 5 << " в столбце Адрес оператора перевода. Строка № ";
    QTest::newRow("agent INN") << "agents" << 6 << " в столбце ИНН. Строка № ";
}

// A refused write names the column and the record, stops the write (the
// attributes before it stay written) and keeps the snapshot.
void TestKorvel50ListModels::failureTexts()
{
    QFETCH(QString, table);
    QFETCH(int, column);
    QFETCH(QString, text);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 3);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    model->readFromDevice();
    // Each cell of all three rows is changed, so each attribute would be sent and the refusal can
    // be placed at any column.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < t.tags.size(); ++c)
            QVERIFY(model->setData(model->index(r, c), QStringLiteral("правка")));
    }
    // The prefix goes down to the tag, so the refusal hits one attribute of record 2 and not the
    // same column of record 1.
    device.failures << ListDevice::Failure{TableRequest::WriteText,
                                           {t.list, 2, t.tags.at(column)},
                                           12,
                                           QStringLiteral("Недопустимое значение"),
                                           1};
    device.requests.clear();
    QSignalSpy errors(model.get(), &AbstractTableModel::showError);
    QSignalSpy steps(model.get(), &AbstractTableModel::step);

    // The operation reports the failure, once: the model only names the record.
    try {
        model->writeToDevice();
        QFAIL("the failure did not propagate");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 12);
        // The description is the device's text, the place and the record number in a row, for
        // example ending in "Строка № 2" here.
        QCOMPARE(e.description(), QStringLiteral("Недопустимое значение") + text + QStringLiteral("2"));
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(steps.count(), 1); // row 1 only
    const auto writes = device.requestsOf(TableRequest::WriteText);
    // Row 1 whole, the attributes of row 2 before the refused one, and the refused one itself. For
    // column 1 of the suppliers this is 3 + 1 + 1 = 5.
    QCOMPARE(writes.size(), t.tags.size() + column + 1);
    QCOMPARE(writes.last().arguments.mid(0, 3),
             (QVariantList{uint(t.list), uint(2), uint(t.tags.at(column))}));
    // Row 1 went out whole: only the rows from the refused one on are left.
    QCOMPARE(model->writeStepCount(), 2);
    // Row 1 is no longer changed although acceptChanges() wasn't called: a row that went out whole
    // is taken over during the write.
    QVERIFY(!model->isRowChanged(0));
    // Defragmentation follows its own error code alone; an ordinary refusal doesn't start it.
    QVERIFY(device.requestsOf(TableRequest::Defragment).isEmpty());
}

void TestKorvel50ListModels::exportSkipsEmptyRows_data()
{
    tableColumn();
}

// Rows with any text are exported under their own numbers; all-empty rows
// leave a gap and no step.
void TestKorvel50ListModels::exportSkipsEmptyRows()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 4);
    // For the units table this is 0, so the loop below removes nothing and record 1 stays full.
    const int last = t.tags.size() - 1;
    for (int c = 0; c < last; ++c) // record 1: only its last attribute
        device.texts.remove(std::make_tuple(t.list, 1, t.tags.at(c)));
    for (int tag : t.tags) // record 3: nothing
        device.texts.remove(std::make_tuple(t.list, 3, tag));
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    model->readFromDevice();

    // The list starts with foreign contents to show that the export replaces them and doesn't add
    // to them.
    QList<QStringList> csv{{QStringLiteral("stale")}};
    QSignalSpy steps(model.get(), &AbstractTableModel::step);
    model->exportRows(csv);

    QCOMPARE(steps.count(), 3);
    // The title, the header and records 1, 2 and 4.
    QCOMPARE(csv.size(), 5);
    QCOMPARE(csv.at(0), QStringList{t.csvTitle});
    QCOMPARE(csv.at(1), QStringList{QStringLiteral("Id")} + t.headers);
    QCOMPARE(csv.at(2), QStringList{QStringLiteral("1")} + rowOf(*model, 0));
    // One filled attribute is enough for a row to be exported, even when it is the last.
    QCOMPARE(csv.at(2).last(), textOf(1, last));
    QCOMPARE(csv.at(3), QStringList{QStringLiteral("2")} + rowOf(*model, 1));
    // Record 4 follows record 2 directly but keeps its number, so the gap can be rebuilt from the
    // Id on import.
    QCOMPARE(csv.at(4).first(), QStringLiteral("4"));

    // An empty table still gives its title and header.
    model->clearTable();
    model->exportRows(csv);
    QCOMPARE(csv.size(), 2);
}

void TestKorvel50ListModels::importGapsAndMissingColumn_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<QStringList>>("expected");
    // Stands for an empty cell. The expected rows are in the model's column order, and rows of
    // nothing but empty cells are gaps or columns the file doesn't have.
    const QString e;
    // The file's goods section comes first and is not the tables' business.
    QTest::newRow("units, unknown column ignored")
        << "units" << QList<QStringList>{{QStringLiteral("шт")}, {e}, {e}, {QStringLiteral("кг")}};
    QTest::newRow("suppliers, columns reordered, no INN")
        << "suppliers"
        << QList<QStringList>{{QStringLiteral("ИП Иванов"), e, e},
                              {e, e, e},
                              {e, e, e},
                              {QStringLiteral("ООО Ромашка"), e, QStringLiteral("+79001234567")}};
    QTest::newRow("agents, no INN") << "agents"
                                    << QList<QStringList>{
                                           {QStringLiteral("+74950000001"), QStringLiteral("Приём платежей"),
                                            QStringLiteral("+74950000002"), QStringLiteral("+74950000003"),
                                            QStringLiteral("АО Перевод"),
                                            QStringLiteral("Москва, ул. Тверская, 1"), e},
                                           {e, e, e, e, e, e, e},
                                           {QStringLiteral("+74950000004"), e, e, e, e, e, e}};
}

void TestKorvel50ListModels::importGapsAndMissingColumn()
{
    QFETCH(QString, table);
    QFETCH(QList<QStringList>, expected);
    const ListTable &t = listTables()[table];
    // No device is scripted on it; it is there so that the end of the case can show that the
    // import made no driver call.
    FakeDriver fake;
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    QSignalSpy steps(model.get(), &AbstractTableModel::step);

    model->importRows(readFixture(QStringLiteral("lists50-gaps.csv")));

    // Gaps in the numbering and a missing column are accepted without a message to the user.
    QCOMPARE(model->importProblem(), QString());
    // The gap rows count as steps too, so the number of steps equals the number of rows.
    QCOMPARE(steps.count(), expected.size());
    QCOMPARE(model->rowCount(), expected.size());
    for (int r = 0; r < expected.size(); ++r)
        QCOMPARE(rowOf(*model, r), expected.at(r));
    // Nothing is known of the device: every cell is changed.
    for (int r = 0; r < expected.size(); ++r)
        QCOMPARE(model->index(r, 0).data(CellStateRole), stateValue(Changed));
    QCOMPARE(model->writeStepCount(), expected.size());
    QVERIFY(fake.calls.isEmpty());
}

// Over a read, a column the file lacks keeps what the device holds, and a
// value a spreadsheet rewrote («+» or leading zeros dropped) is listed before
// the import and keeps the device's value unless the file's is taken.
void TestKorvel50ListModels::overReadKeepsDeviceValues_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("takeRewrites");
    // Units are left out because the case drops the last column from the file and needs two more
    // before it.
    for (const char *table : {"suppliers", "agents"}) {
        QTest::addRow("%s, device's values kept", table) << table << false;
        QTest::addRow("%s, file's values taken", table) << table << true;
    }
}

void TestKorvel50ListModels::overReadKeepsDeviceValues()
{
    QFETCH(QString, table);
    QFETCH(bool, takeRewrites);
    const ListTable &t = listTables()[table];
    const int last = t.tags.size() - 1;
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 3);
    // These two texts are the ones that a spreadsheet would shorten. They sit in different records
    // and columns, so each can be told apart in the results.
    device.texts.insert(std::make_tuple(t.list, 2, t.tags.at(0)), QStringLiteral("+79031234567"));
    device.texts.insert(std::make_tuple(t.list, 3, t.tags.at(1)), QStringLiteral("0078"));
    std::unique_ptr<Korvel50ListModel> model(t.create());
    model->readFromDevice();

    // The file lacks the last column; record 1 has one real change.
    QStringList header{QStringLiteral("Id")};
    // All headers but the last, so for suppliers the file has Id and the first two columns.
    header += t.headers.mid(0, last);
    QList<QStringList> file{{t.csvTitle}, header};
    for (int n = 1; n <= 3; ++n) {
        QStringList cells{QString::number(n)};
        for (int c = 0; c < last; ++c)
            cells << textOf(n, c);
        file << cells;
    }
    file[2][1] = QStringLiteral("новое");
    file[3][1] = QStringLiteral("79031234567");
    file[4][2] = QStringLiteral("78");

    const QVector<FileRewrite> rewrites = model->fileRewrites(file, nullptr);
    // The real change in record 1 isn't listed, because its new text is no shortened form of the
    // device's.
    QCOMPARE(rewrites.size(), 2);
    QCOMPARE(rewrites.at(0).table, t.name);
    QCOMPARE(rewrites.at(0).record, 2);
    QCOMPARE(rewrites.at(0).column, t.headers.at(0));
    QCOMPARE(rewrites.at(0).device, QStringLiteral("+79031234567"));
    QCOMPARE(rewrites.at(0).file, QStringLiteral("79031234567"));
    QCOMPARE(rewrites.at(1).record, 3);
    QCOMPARE(rewrites.at(1).file, QStringLiteral("78"));
    QCOMPARE(model->rowCount(), 3); // nothing changed yet

    // Both switches have to be set before the import. They are set back right after it, so they
    // apply to this import alone.
    model->setImportOverRead(true);
    model->setTakeFileRewrites(takeRewrites);
    model->importRows(file);
    model->setImportOverRead(false);
    model->setTakeFileRewrites(false);

    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("новое"));
    // The column the file lacks keeps the device's text in every row.
    for (int r = 0; r < 3; ++r)
        QCOMPARE(model->index(r, last).data().toString(), textOf(r + 1, last));
    QCOMPARE(model->index(1, 0).data().toString(),
             takeRewrites ? QStringLiteral("79031234567") : QStringLiteral("+79031234567"));
    QCOMPARE(model->index(2, 1).data().toString(),
             takeRewrites ? QStringLiteral("78") : QStringLiteral("0078"));
    // The row with the real change is changed in both runs. The other two differ from the device
    // only when the file's shortened values are taken.
    QCOMPARE(model->isRowChanged(0), true);
    QCOMPARE(model->isRowChanged(1), takeRewrites);
    QCOMPARE(model->isRowChanged(2), takeRewrites);
    // One row for the real change, and two more when the shortened values are taken.
    QCOMPARE(model->writeStepCount(), takeRewrites ? 3 : 1);
}

void TestKorvel50ListModels::importStopsEarly_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("rows");
    // A part of the message that must show the user the value that was at fault.
    QTest::addColumn<QString>("problemPart");
    for (const QString &key : listTables().keys()) {
        // Letters under "Id": that line is left out, the others kept, and the user is told.
        QTest::newRow(qPrintable(key + QStringLiteral(" unreadable Id")))
            << key << QStringLiteral("lists50-badid.csv") << 3 << QStringLiteral("«7а»");
        // An Id beyond any device: that line is left out.
        QTest::newRow(qPrintable(key + QStringLiteral(" Id too large")))
            << key << QStringLiteral("lists50-bigid.csv") << 1 << QStringLiteral("10001");
    }
}

void TestKorvel50ListModels::importStopsEarly()
{
    QFETCH(QString, table);
    QFETCH(QString, fixture);
    QFETCH(int, rows);
    QFETCH(QString, problemPart);
    const ListTable &t = listTables()[table];
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    QSignalSpy steps(model.get(), &AbstractTableModel::step);

    model->importRows(readFixture(fixture));

    QCOMPARE(model->rowCount(), rows);
    // Lines that are left out past the last row give no step, so the steps match the rows that are
    // there.
    QCOMPARE(steps.count(), rows);
    QVERIFY2(model->importProblem().contains(problemPart), qPrintable(model->importProblem()));
    // The message also has to name the table by its title in the file.
    QVERIFY(model->importProblem().contains(t.csvTitle));

    // A file that goes in whole clears the message.
    model->clearTable();
    model->importRows(readFixture(QStringLiteral("lists50-gaps.csv")));
    // The message of the earlier import is gone, so it speaks for the latest import alone.
    QCOMPARE(model->importProblem(), QString());
}

void TestKorvel50ListModels::textsTheDeviceRefuses_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("column");
    for (const QString &key : listTables().keys()) {
        const int last = listTables()[key].headers.size() - 1;
        QTest::newRow(qPrintable(key + QStringLiteral(" first column"))) << key << 0;
        // With one column, first and last are the same, and a second row would repeat the first.
        if (last > 0)
            QTest::newRow(qPrintable(key + QStringLiteral(" last column"))) << key << last;
    }
}

// A control character is refused at import and typing with the column's
// rule; a text too long for the device is found before anything is written.
void TestKorvel50ListModels::textsTheDeviceRefuses()
{
    QFETCH(QString, table);
    QFETCH(int, column);
    const ListTable &t = listTables()[table];
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());

    QList<QStringList> file{{t.csvTitle}, QStringList{QStringLiteral("Id")} + t.headers};
    // Three records, of which the middle one has a null character inside a single cell. The
    // records around it show that the import goes on after the line it leaves out.
    for (int id = 1; id <= 3; ++id) {
        QStringList row{QString::number(id)};
        for (int c = 0; c < t.headers.size(); ++c)
            row << (id == 2 && c == column ? QStringLiteral("Ну") + QChar(0) + QStringLiteral("ль")
                                           : textOf(id, c));
        file << row;
    }
    model->importRows(file);
    // The line is left out; the lines around it go in.
    QCOMPARE(model->rowCount(), 3);
    // The Id of record 3 keeps its place, so the line that was left out becomes an empty row
    // instead of moving record 3 up.
    QCOMPARE(model->index(1, column).data().toString(), QString());
    QCOMPARE(model->index(2, column).data().toString(), textOf(3, column));
    // The message has to name both the column and the rule that was broken.
    QVERIFY2(model->importProblem().contains(t.headers.at(column)) &&
                 model->importProblem().contains(QStringLiteral("без управляющих символов")),
             qPrintable(model->importProblem()));
    // A line break is a control character too. The edit is refused as a whole and the old text
    // stays.
    QVERIFY(!model->setData(model->index(0, column), QStringLiteral("строка\nвторая")));
    QCOMPARE(model->index(0, column).data().toString(), textOf(1, column));

    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 4);
    model->readFromDevice();
    // A good edit in an earlier row, which would be the first to be sent if the texts were checked
    // one by one during the write.
    QVERIFY(model->setData(model->index(0, column), QStringLiteral("новое")));
    // Unlike a control character, an overlong text is accepted when it is set; the write is where
    // it is stopped.
    QVERIFY(model->setData(model->index(2, column), QString(5000, QLatin1Char('x'))));
    device.requests.clear();
    QSignalSpy errors(model.get(), &AbstractTableModel::showError);
    QVERIFY(!model->writeToDevice());
    // The check covers all changed rows before the first request, so the good edit in row 0 isn't
    // sent either and the device isn't left half written.
    QVERIFY(device.requests.isEmpty());
    QCOMPARE(errors.count(), 1);
    const QString error = errors.first().first().toString();
    // Row 2 is reported as record 3, together with its column.
    QVERIFY2(error.contains(QStringLiteral("длиннее")) && error.contains(QStringLiteral("Строка № 3")) &&
                 error.contains(t.headers.at(column)),
             qPrintable(error));
    // Both edits are still there, so the user can shorten the text and write again.
    QCOMPARE(model->writeStepCount(), 2);
}

void TestKorvel50ListModels::appendRow_data()
{
    tableColumn();
}

// The plus button reads the next record; after a read the row is the
// device's (in the snapshot), after an import it stays changed. A record the
// device lacks gives an empty row, still in the snapshot; any other failure
// of that read adds no row. The minus button drops the last row.
void TestKorvel50ListModels::appendRow()
{
    QFETCH(QString, table);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 3);
    // Texts exist for three records but the device reports one. The read thus gives one row, and
    // appendRow() has two real records left to find.
    device.counts[t.list] = 1;
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    model->readFromDevice();

    model->appendRow();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), textOf(2, 0));
    // The new row equals what the device has, so it doesn't count as an edit.
    QCOMPARE(model->writeStepCount(), 0);

    // A link failure on the last attribute: not a single value of the row is taken.
    device.failures << ListDevice::Failure{
        TableRequest::ReadText, {t.list, 3, t.tags.last()}, 5, QStringLiteral("Нет связи"), 1};
    // The failure comes at the last attribute, after the others were read. Still no row is added,
    // so a partly read record can't be taken for the device's contents.
    QVERIFY_EXCEPTION_THROWN(model->appendRow(), DriverException);
    QCOMPARE(model->rowCount(), 2);

    // The scripted failure was used up, so the same record can be read now.
    model->appendRow(); // record 3, the last the device holds
    QCOMPARE(model->index(2, 0).data().toString(), textOf(3, 0));
    model->appendRow(); // record 4: none on the device
    QCOMPARE(model->rowCount(), 4);
    for (int c = 0; c < model->columnCount(); ++c)
        QCOMPARE(model->index(3, c).data().toString(), QString());
    // Empty as the device holds it: nothing to write until edited.
    QCOMPARE(model->writeStepCount(), 0);

    model->removeLastRow();
    model->removeLastRow();
    model->removeLastRow();
    // Removing rows leaves nothing to write: the records stay on the device and don't count as
    // changes.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->writeStepCount(), 0);

    model->clearTable();
    // One record imported into a cleared table, so there is no snapshot when the next row is
    // added.
    model->importRows({{t.csvTitle},
                       QStringList{QStringLiteral("Id")} + t.headers,
                       QStringList{QStringLiteral("1")} +
                           QVector<QString>(t.headers.size(), QStringLiteral("x")).toList()});
    model->appendRow();
    QCOMPARE(model->rowCount(), 2);
    // The imported row and the added one. Without a snapshot the added row counts as changed too,
    // unlike the rows added after a read above.
    QCOMPARE(model->writeStepCount(), 2);

    // forgetSnapshot: after a reset of the device's tables everything is to be written.
    model->readFromDevice();
    QCOMPARE(model->writeStepCount(), 0);
    model->forgetSnapshot();
    // The row's text hasn't changed, but with nothing known of the device it has to be written
    // again.
    QCOMPARE(model->writeStepCount(), 1);
}

void TestKorvel50ListModels::setupView_data()
{
    QTest::addColumn<QString>("table");
    // The longest text each column takes, in column order, and beside it the width it asks for.
    QTest::addColumn<QList<int>>("maxLengths");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("units") << "units" << QList<int>{16} << QList<int>{300};
    QTest::newRow("suppliers") << "suppliers" << QList<int>{256, 12, 19} << QList<int>{300, 150, 150};
    QTest::newRow("agents") << "agents" << QList<int>{19, 256, 19, 19, 64, 256, 12}
                            << QList<int>{150, 300, 300, 300, 300, 300, 150};
}

// Each column gets its text editor and width; the rest of the view the plus
// and minus buttons.
void TestKorvel50ListModels::setupView()
{
    QFETCH(QString, table);
    QFETCH(QList<int>, maxLengths);
    QFETCH(QList<int>, widths);
    std::unique_ptr<Korvel50ListModel> model(listTables()[table].create());
    QTableView view;
    // The leading :: in the next call is needed: inside this class the bare name means this test
    // slot and not the function that sets up a view.
    view.setModel(model.get());
    ::setupView(&view, model.get());
    for (int c = 0; c < maxLengths.size(); ++c) {
        QStyleOptionViewItem option;
        // The editor is created by hand, as the view would do it, and belongs to the unique_ptr.
        // It is deleted at the end of each round, before the view that is its parent.
        std::unique_ptr<QWidget> editor(
            view.itemDelegateForColumn(c)->createEditor(view.viewport(), option, model->index(0, c)));
        auto *lineEdit = qobject_cast<QLineEdit *>(editor.get());
        QVERIFY(lineEdit);
        QVERIFY(holdsAtMost(view.itemDelegateForColumn(c), maxLengths.at(c)));
        // The text is shown as typed and not masked.
        QCOMPARE(lineEdit->echoMode(), QLineEdit::Normal);
        // The width given, or the header's text when that is wider.
        QCOMPARE(view.columnWidth(c), qMax(widths.at(c), view.horizontalHeader()->sectionSizeHint(c)));
    }
    // The delegate is checked by its class name, so its header isn't needed here.
    QVERIFY(view.itemDelegate()->inherits("ButtonDelegate"));
}

// A 5.0 table set saved and opened again: the file holds goods, suppliers,
// units and agents in that order (the empty suppliers table still with its
// title, header and empty line), and opens back into the same rows.
void TestKorvel50ListModels::saveOpenRoundTrip()
{
    FakeDriver fake; // nothing here may reach a device
    QObject owner;
    const QVector<AbstractTableModel *> models = createTableModels(true, &owner);
    // The prepared file is opened first, so the set has known contents to save; code 0 without
    // warnings is expected at each of the three stages.
    OperationResult result =
        TableTasks::openTask(models, QStringLiteral(TEST_DATA_DIR "/lists50-saveopen.csv"));
    QCOMPARE(result.code, 0);
    QCOMPARE(result.warnings, QStringList());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.csv"));

    result = TableTasks::saveTask(models, path);
    QCOMPARE(result.code, 0);

    const QList<QStringList> saved = readCsvFile(path);
    QStringList titles;
    // A title is a line with a single cell that starts with the word for table, so records and
    // headers don't get into the list.
    for (const QStringList &row : saved) {
        if (row.size() == 1 && row.first().startsWith(QStringLiteral("Таблица")))
            titles << row.first();
    }
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Таблица товаров. 5.1"), QStringLiteral("Таблица поставщиков. 5.1"),
                          QStringLiteral("Таблица единиц измерения. 5.1"),
                          QStringLiteral("Таблица агентов. 5.1")}));
    // The comparison above has shown that this title is in the file, so the index is valid and the
    // lines after it can be read by offset.
    const int suppliers = saved.indexOf({QStringLiteral("Таблица поставщиков. 5.1")});
    QCOMPARE(saved.at(suppliers + 1), (QStringList{QStringLiteral("Id"), QStringLiteral("Наименование"),
                                                   QStringLiteral("ИНН"), QStringLiteral("Телефон")}));
    QCOMPARE(saved.at(suppliers + 2), QStringList());
    // Opening and saving work on the file and the models alone, so the driver must not have been
    // called by now.
    QVERIFY(fake.calls.isEmpty());

    // The second set is separate from the first, so what it holds can only come from the saved
    // file.
    QObject reopenedOwner;
    const QVector<AbstractTableModel *> reopened = createTableModels(true, &reopenedOwner);
    result = TableTasks::openTask(reopened, path);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.warnings, QStringList());
    // Both sets come from the same factory call, so tables with the same index belong together,
    // which the comparison of names confirms.
    for (int m = 0; m < models.size(); ++m) {
        const AbstractTableModel *before = models.at(m);
        const AbstractTableModel *after = reopened.at(m);
        QCOMPARE(after->tableName(), before->tableName());
        QCOMPARE(after->rowCount(), before->rowCount());
        for (int r = 0; r < before->rowCount(); ++r) {
            for (int c = 0; c < before->columnCount(); ++c) {
                // The stored value and the displayed text are compared separately, since a value
                // could be displayed alike and yet have changed its type or contents.
                QCOMPARE(after->index(r, c).data(Qt::EditRole), before->index(r, c).data(Qt::EditRole));
                QCOMPARE(after->index(r, c).data(Qt::DisplayRole), before->index(r, c).data(Qt::DisplayRole));
            }
        }
    }
    const auto *agents = qobject_cast<const Korvel50ModelAgents *>(reopened.at(5));
    QVERIFY(agents);
    QCOMPARE(agents->rowCount(), 2);
    QCOMPARE(agents->index(1, Korvel50ModelAgents::TransferOperatorAddress).data().toString(),
             QStringLiteral("Москва, ул. Тверская, 1"));
    // This text holds a semicolon and quotes, which have to survive being written to the file and
    // read again.
    QCOMPARE(agents->index(1, Korvel50ModelAgents::AgentOperation).data().toString(),
             QStringLiteral("Приём платежей; комиссия \"1%\""));
    QCOMPARE(reopened.at(4)->rowCount(), 3); // units 1 and 3, 2 empty
    QCOMPARE(reopened.at(3)->rowCount(), 0);
    QCOMPARE(reopened.at(0)->rowCount(), 2);
}

// The four tables against the emulated device through the real loader: an
// edit of each is written (one text write running into defragmentation) and
// read back after a reconnection.
void TestKorvel50ListModels::throughEmulator()
{
    QTemporaryDir dir;
    // The device keeps its contents in a file of the temporary directory, so they outlast one
    // connection. After two text writes the next one asks for defragmentation.
    const QJsonObject settings{{"dataFile", dir.filePath(QStringLiteral("device.json"))},
                               {"platform", "5.0"},
                               {"delayMs", 0},
                               {"defragmentAfter", 2}};
    // Creates, sets up and opens a driver, then makes it the one that the models use. The override
    // is a plain pointer, so the returned unique_ptr has to live as long as the override is in
    // place.
    auto connectDevice = [&] {
        auto drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
        driverApplySettings(*drv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
        driverOpen(*drv);
        setDriverInstanceOverride(drv.get());
        return drv;
    };
    auto drv = connectDevice();
    // Takes the override back however the case ends, also when a check fails in the middle. It is
    // declared after the driver, so it runs before the driver is destroyed.
    const auto forget = qScopeGuard([] { setDriverInstanceOverride(nullptr); });
    QObject owner;
    const QVector<AbstractTableModel *> models = createTableModels(true, &owner);
    // The tables are picked by their place in the set, and the casts give null if that order
    // changes, which the check below catches.
    auto *users = qobject_cast<Korvel50ModelUsers *>(models.at(1));
    auto *suppliers = qobject_cast<Korvel50ModelSuppliers *>(models.at(3));
    auto *units = qobject_cast<Korvel50ModelMeasurementUnits *>(models.at(4));
    auto *agents = qobject_cast<Korvel50ModelAgents *>(models.at(5));
    QVERIFY(users && suppliers && units && agents);
    const QVector<AbstractTableModel *> mine{users, suppliers, units, agents};
    for (AbstractTableModel *model : mine) {
        const int steps = model->readStepCount();
        QSignalSpy stepSpy(model, &AbstractTableModel::step);
        model->readFromDevice();
        // More than two rows are needed because the supplier edit below is made in row 2.
        QVERIFY2(model->rowCount() > 2, qPrintable(model->tableName()));
        QCOMPARE(stepSpy.count(), model->rowCount());
        // The step count is taken before the read and may be higher than the number of rows found,
        // so it is tested as an upper bound.
        QVERIFY(model->rowCount() <= steps);
        QCOMPARE(model->writeStepCount(), 0);
    }

    QVERIFY(
        suppliers->setData(suppliers->index(2, Korvel50ModelSuppliers::Inn), QStringLiteral("7712345678")));
    QVERIFY(units->setData(units->index(1, 0), QStringLiteral("упак")));
    QVERIFY(agents->setData(agents->index(0, Korvel50ModelAgents::TransferOperatorAddress),
                            QStringLiteral("Казань, ул. Баумана, 5")));
    QVERIFY(users->setData(users->index(1, Korvel50ModelUsers::Role), qint64(2)));
    // Keeps the other fields of the edited user, to show later that changing the role left them as
    // they were.
    const User50Row user2{users->index(1, 0).data().toString(), users->index(1, 1).data().toString(),
                          users->index(1, 2).data(Qt::EditRole).toString(), 2};
    // Agents are written last, after one supplier text and one unit text. The third text write is
    // thus theirs, and the defragmentation message is expected from this model.
    QSignalSpy messages(agents, &AbstractTableModel::showMessage);
    for (AbstractTableModel *model : mine) {
        QSignalSpy errors(model, &AbstractTableModel::showError);
        // The message of the first error signal is shown if the write fails; value(0) gives an
        // empty one when there was no signal.
        QVERIFY2(model->writeToDevice(), qPrintable(errors.value(0).value(0).toString()));
        model->acceptChanges();
    }
    QCOMPARE(messages.count(), 1); // the third text write needed defragmentation

    // The override is cleared before the driver is closed and destroyed, so it doesn't point to a
    // dead object in between.
    setDriverInstanceOverride(nullptr);
    driverClose(*drv);
    drv.reset();
    // A new driver opens the same data file, so the values read below come from what was stored
    // and not from the models or the old connection.
    drv = connectDevice();
    for (AbstractTableModel *model : mine)
        model->readFromDevice();
    QCOMPARE(suppliers->index(2, Korvel50ModelSuppliers::Inn).data().toString(),
             QStringLiteral("7712345678"));
    QCOMPARE(units->index(1, 0).data().toString(), QStringLiteral("упак"));
    QCOMPARE(agents->index(0, Korvel50ModelAgents::TransferOperatorAddress).data().toString(),
             QStringLiteral("Казань, ул. Баумана, 5"));
    QCOMPARE(users->index(1, Korvel50ModelUsers::Role).data(Qt::EditRole).toLongLong(), qint64(2));
    QCOMPARE(users->index(1, Korvel50ModelUsers::Name).data().toString(), user2.name);
    QCOMPARE(users->index(1, Korvel50ModelUsers::Password).data(Qt::EditRole).toString(), user2.password);
}

void TestKorvel50ListModels::rowsPastCapacityNeverSent_data()
{
    QTest::addColumn<QString>("table");
    // Whether the table is read before the import, which is how the model can learn the capacity
    // beforehand.
    QTest::addColumn<bool>("read");
    for (const QString &table :
         {QStringLiteral("units"), QStringLiteral("suppliers"), QStringLiteral("agents")}) {
        QTest::addRow("%s, over a read", qPrintable(table)) << table << true;
        QTest::addRow("%s, nothing read", qPrintable(table)) << table << false;
    }
}

// The device takes 3 records of the list: rows 4 and 5 of a file are
// invalid (red, with the reason) and never sent; when nothing was read the
// write asks the device before its first text.
void TestKorvel50ListModels::rowsPastCapacityNeverSent()
{
    QFETCH(QString, table);
    QFETCH(bool, read);
    const ListTable &t = listTables()[table];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 2);
    // Two records are held and three fit, so records 1 to 3 can be written and 4 and 5 can't.
    device.capacities[t.list] = 3;
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    if (read)
        model->readFromDevice();
    QList<QStringList> file{{t.csvTitle}, QStringList{QStringLiteral("Id")} + t.headers};
    for (int id = 1; id <= 5; ++id) {
        QStringList cells{QString::number(id)};
        for (int c = 0; c < t.headers.size(); ++c)
            cells << QStringLiteral("файл %1-%2").arg(id).arg(c);
        file << cells;
    }
    // The import is laid over the device's values only when there are any, so the second run goes
    // without a snapshot.
    model->setImportOverRead(read);
    model->importRows(file);
    model->setImportOverRead(false);
    QCOMPARE(model->rowCount(), 5);
    // Until the device has been asked the limit isn't known, so without a read row 4 isn't marked
    // as invalid yet.
    QCOMPARE(model->isRowInvalid(4), read);
    if (read) {
        // Rows 3 and 4, which are records 4 and 5.
        QCOMPARE(model->invalidRowCount(), 2);
        QCOMPARE(model->index(3, 0).data(CellStateRole).toInt(), int(Invalid));
        QVERIFY2(model->index(3, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("не более 3")),
                 qPrintable(model->index(3, 0).data(Qt::ToolTipRole).toString()));
        // Just the rows that fit are counted as steps.
        QCOMPARE(model->writeStepCount(), 3);
    }

    device.requests.clear();
    QSignalSpy errors(model.get(), &AbstractTableModel::showError);
    // The result is false although three records are written, because the other two stayed behind.
    QVERIFY(!model->writeToDevice());
    // The leftover rows aren't reported by the error signal; writeProblem() below has the reason.
    QCOMPARE(errors.count(), 0);
    // The limit is already known after a read. Otherwise it is asked for once, and the next check
    // shows that this comes before the first text.
    QCOMPARE(device.requestsOf(TableRequest::Info).size(), read ? 0 : 1);
    QCOMPARE(device.requests.first().command, read ? int(TableRequest::WriteText) : int(TableRequest::Info));
    const auto writes = device.requestsOf(TableRequest::WriteText);
    // Three records with all their attributes, so 9 texts for suppliers.
    QCOMPARE(writes.size(), 3 * t.tags.size());
    for (const ListDevice::Request &w : writes)
        QVERIFY(w.arguments.at(1).toInt() <= 3);
    // The record range is written with a word joiner (U+2060) after the dash, which keeps the two
    // numbers on one line. The escape takes exactly four digits, so the 5 after it is the record
    // number.
    QVERIFY2(model->writeProblem().contains(QStringLiteral("4–\u20605")), qPrintable(model->writeProblem()));
    for (int row = 0; row < 5; ++row) {
        // The rows that were sent are no longer changed, also without acceptChanges(). The two
        // that don't fit stay changed and are now invalid in both runs.
        QCOMPARE(model->isRowChanged(row), row >= 3);
        QCOMPARE(model->isRowInvalid(row), row >= 3);
    }
    // Nothing is left that could be sent: rows 3 and 4 are changed but, being invalid, don't
    // count.
    QCOMPARE(model->writeStepCount(), 0);
}

void TestKorvel50ListModels::confirmedTextsAreWritten_data()
{
    // Which closing call of the write fails, counted from 1. The second one closes the text of
    // column 1.
    QTest::addColumn<int>("failingEnd");
    QTest::addColumn<QVector<bool>>("marked"); // the row's cells still marked afterwards
    // Column 0 isn't marked although its closing call failed, because the device already had the
    // text.
    QTest::newRow("first text") << 1 << QVector<bool>{false, true, true};
    QTest::newRow("second text") << 2 << QVector<bool>{false, false, true};
    QTest::newRow("last text") << 3 << QVector<bool>{false, false, false};
}

// The call closing a text write fails after the device took the text: the
// texts it took are written, the rest stay marked, and the row is written
// once every text of it was taken.
void TestKorvel50ListModels::confirmedTextsAreWritten()
{
    QFETCH(int, failingEnd);
    QFETCH(QVector<bool>, marked);
    // The expected marks have three entries, one for each column of the suppliers.
    const ListTable &t = listTables()[QStringLiteral("suppliers")];
    FakeDriver fake;
    ListDevice device(fake);
    fill(device, t, 3);
    std::unique_ptr<Korvel50ListModel> model(t.create());
    QAbstractItemModelTester tester(model.get());
    model->readFromDevice();
    for (int c = 0; c < t.tags.size(); ++c)
        QVERIFY(model->setData(model->index(1, c), QStringLiteral("новое %1").arg(c)));
    // A second edited row, which the write must not reach once the call for the first has failed.
    QVERIFY(model->setData(model->index(2, 0), QStringLiteral("не дошло")));
    // This is set after the read, so the count covers the closing calls of the write. The error
    // comes from the call and not from ListDevice, which has stored the text by then.
    fake.failAt(QStringLiteral("end_read_records"), 3, QStringLiteral("Нет связи с ККТ"), failingEnd);
    QVERIFY_EXCEPTION_THROWN(model->writeToDevice(), DriverException);
    for (int c = 0; c < t.tags.size(); ++c)
        QCOMPARE(model->index(1, c).data(CellStateRole).isValid(), marked.at(c));
    // A row counts as changed as long as one of its cells is marked, so after the failure at the
    // last text it is already written.
    QCOMPARE(model->isRowChanged(1), marked.contains(true));
    QVERIFY(model->isRowChanged(2));
    // The next write sends only what the device lacks.
    device.requests.clear();
    QVERIFY(model->writeToDevice());
    // The marked texts of row 1 plus the one text of row 2: 3 requests after a failure at the
    // first text, 1 after a failure at the last.
    QCOMPARE(device.requestsOf(TableRequest::WriteText).size(), int(marked.count(true)) + 1);
}

// The case with the table view needs a QApplication, which this macro sets up when the test is
// built with Qt Widgets. The .moc file is included because a class with Q_OBJECT is defined in
// this source file.
QTEST_MAIN(TestKorvel50ListModels)
#include "tst_korvel50listmodels.moc"
