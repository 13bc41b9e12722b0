/*
 * Checks which driver calls a table request makes, in what order, and what its caller gets back.
 * Each test scripts a FakeDriver with queued answers and failures, runs one TableRequest function
 * and compares the recorded call texts with the expected ones. A request sets its parameters,
 * begins, steps through its answers and ends, and a failure at any tested step leaves as a
 * DriverException. The retry tests also write the model's signals into the same call log, so that
 * notices and driver calls can be compared as one sequence.
 */
#include "core/p50/tablerequest.h"
#include "driver/driverexception.h"
#include "fakedriver.h"
#include "stubtablemodel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Only its signals matter here.
using SignalModel = StubTableModel;

// The opening calls of a request made with TableRequest::Tables. The expected strings below
// continue it with a leading '|', so it must not end with one itself: a doubled '|' would split
// into an empty entry that matches no call.
const QString header =
    QStringLiteral("set_param_int(65668, 11)|set_param_int(65646, 201)|set_param_int(65843, 41)");

// Turns an expected sequence into the list form of FakeDriver::calls, one entry per call. It works
// only while no expected argument contains '|'.
QStringList split(const QString &calls)
{
    return calls.split(QLatin1Char('|'));
}

} // namespace

// Qt Test runs the private slots as tests, feeding each from the _data slot of the same name where
// there is one. The helpers stand in a plain private section so that they are not run as tests
// themselves.
class TestTableRequest : public QObject
{
    Q_OBJECT

private slots:
    void requestSequence();
    void argumentTypes_data();
    void argumentTypes();
    void refusedArgumentSendsNothing_data();
    void refusedArgumentSendsNothing();
    void failingStepEndsRequest_data();
    void failingStepEndsRequest();
    void answersReadBeforeFailureAreKept();
    void onlyTheRequestsAnswerMeansNoText_data();
    void onlyTheRequestsAnswerMeansNoText();
    void defragment();
    void defragmentRetry();
    void otherErrorNotRetried();
    void failedDefragmentationClosesMessage();
    void failedRepeatPropagates();

private:
    // Text write of record 3 of list 0, with the model's signals logged
    // among the driver calls.
    void textWrite(FakeDriver &fake, SignalModel &model);
    void logSignals(FakeDriver &fake, SignalModel &model);
    static QString textWriteCalls();
};

void TestTableRequest::requestSequence()
{
    FakeDriver fake;
    // Three answers for four requested types: the skipped one takes nothing from the queue.
    fake.queueAnswer(KDRV_PARAM_RECORD_VALUE, 7);
    fake.queueAnswer(KDRV_PARAM_RECORD_VALUE, 12.5);
    fake.queueAnswer(KDRV_PARAM_RECORD_VALUE, QStringLiteral("Молоко"));

    // The two arguments differ in type, int and qint64, yet both must go out through
    // set_param_int.
    const QVariantList answers =
        TableRequest::run(fake, TableRequest::Tables, TableRequest::ReadText, {0, qint64(5)},
                          {TableRequest::Skip, QMetaType::Int, QMetaType::Double, QMetaType::QString});

    // Both arguments are set through the same parameter, 65557, so only their order tells them
    // apart. Each answer costs one read_next_record, the skipped one too, but that one has no
    // getter call after it.
    QCOMPARE(fake.calls, split(header + QStringLiteral("|set_param_int(65666, 66)"
                                                       "|set_param_int(65557, 0)|set_param_int(65557, 5)"
                                                       "|begin_read_records()"
                                                       "|read_next_record()"
                                                       "|read_next_record()|get_param_int(65558)"
                                                       "|read_next_record()|get_param_double(65558)"
                                                       "|read_next_record()|get_param_str(65558)"
                                                       "|end_read_records()")));
    QCOMPARE(answers.size(), 4);
    // A skipped answer still holds its place as an invalid QVariant, so an answer's index is
    // always that of its type in the request.
    QVERIFY(!answers[0].isValid());
    QCOMPARE(answers[1], QVariant(7));
    QCOMPARE(answers[2], QVariant(12.5));
    QCOMPARE(answers[3], QVariant(QStringLiteral("Молоко")));
}

void TestTableRequest::argumentTypes_data()
{
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QString>("call");

    QTest::newRow("int") << QVariant(3) << QStringLiteral("set_param_int(65557, 3)");
    // 4294967295 is 2^32 - 1, the largest integer these tests see accepted. It must reach the
    // driver unsigned, not as -1, and the same value held in a qint64 must give the same call.
    QTest::newRow("uint max") << QVariant(4294967295U) << QStringLiteral("set_param_int(65557, 4294967295)");
    QTest::newRow("qint64 max") << QVariant(qint64(4294967295LL))
                                << QStringLiteral("set_param_int(65557, 4294967295)");
    QTest::newRow("double") << QVariant(1234.5) << QStringLiteral("set_param_double(65557, 1234.5)");
    QTest::newRow("text") << QVariant(QStringLiteral("Кг")) << QStringLiteral("set_param_str(65557, Кг)");
}

void TestTableRequest::argumentTypes()
{
    QFETCH(QVariant, argument);
    QFETCH(QString, call);

    FakeDriver fake;
    TableRequest::run(fake, TableRequest::DefaultCommodity, TableRequest::WriteUser, {argument});
    // The shared header does not fit here: with DefaultCommodity the third call carries 40 instead
    // of 41. No answer types are passed, so the end follows the begin directly.
    QCOMPARE(fake.calls, split(QStringLiteral("set_param_int(65668, 11)|set_param_int(65646, 201)"
                                              "|set_param_int(65843, 40)|set_param_int(65666, 100)|") +
                               call + QStringLiteral("|begin_read_records()|end_read_records()")));
}

void TestTableRequest::refusedArgumentSendsNothing_data()
{
    QTest::addColumn<QVariant>("argument");

    QTest::newRow("negative int") << QVariant(-1);
    QTest::newRow("negative qint64") << QVariant(qint64(-5));
    // One more than the largest accepted value. Cut to 32 bits it would become 0, a plausible
    // argument, so it has to be refused rather than narrowed.
    QTest::newRow("above 32 bits") << QVariant(qint64(4294967296LL));
    QTest::newRow("unknown type") << QVariant(QDate(2024, 1, 1));
}

void TestTableRequest::refusedArgumentSendsNothing()
{
    QFETCH(QVariant, argument);

    FakeDriver fake;
    try {
        // The valid 1 comes first, so the refusal happens with the argument list already begun.
        TableRequest::run(fake, TableRequest::Tables, TableRequest::WriteGoods, {1, argument});
        QFAIL("no exception");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), int(KDRV_ERROR_BAD_PARAMETER));
    }
    // Only the begin and the end are looked for: parameters set ahead of the refused argument are
    // allowed, but the request must not be started.
    QVERIFY(fake.callsMatching({QStringLiteral("begin_read_records"), QStringLiteral("end_read_records")})
                .isEmpty());
}

void TestTableRequest::failingStepEndsRequest_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("lastCall");

    QTest::newRow("begin") << QStringLiteral("begin_read_records") << 1
                           << QStringLiteral("begin_read_records()");
    QTest::newRow("second read_next")
        << QStringLiteral("read_next_record") << 2 << QStringLiteral("read_next_record()");
    QTest::newRow("end") << QStringLiteral("end_read_records") << 1 << QStringLiteral("end_read_records()");
    // The fifth set_param_int is the first argument: three calls belong to the header and the
    // fourth sets the command.
    QTest::newRow("argument") << QStringLiteral("set_param_int") << 5
                              << QStringLiteral("set_param_int(65557, 1)");
}

void TestTableRequest::failingStepEndsRequest()
{
    QFETCH(QString, failing);
    QFETCH(int, occurrence);
    QFETCH(QString, lastCall);

    FakeDriver fake;
    fake.failAt(failing, 256, QStringLiteral("Нет записи"), occurrence);
    try {
        // Three answer types make three steps, so the second read_next_record fails with one
        // answer already read and one still to come.
        TableRequest::run(fake, TableRequest::Tables, TableRequest::ReadGoods, {1},
                          {QMetaType::QString, QMetaType::Double, QMetaType::Int});
        QFAIL("no exception");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 256);
        QCOMPARE(e.description(), QStringLiteral("Нет записи"));
    }
    // The fake logs the failing call too, so it must be the last entry. In particular, no
    // end_read_records follows a failed begin or step.
    QCOMPARE(fake.calls.last(), lastCall);
}

void TestTableRequest::onlyTheRequestsAnswerMeansNoText_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<bool>("noText");
    QTest::newRow("the request") << QStringLiteral("begin_read_records") << 1 << true;
    QTest::newRow("an argument") << QStringLiteral("set_param_int") << 5 << false;
    QTest::newRow("the step") << QStringLiteral("read_next_record") << 1 << false;
    QTest::newRow("the getter") << QStringLiteral("get_param_str") << 1 << false;
    QTest::newRow("the end") << QStringLiteral("end_read_records") << 1 << false;
}

// 256 is "no such text" only as the request's own answer; the same code from
// any other call of it is a failure that must not read as an empty name.
void TestTableRequest::onlyTheRequestsAnswerMeansNoText()
{
    QFETCH(QString, failing);
    QFETCH(int, occurrence);
    QFETCH(bool, noText);
    FakeDriver fake;
    // The queued text is not empty, so an empty result cannot come from the answer itself.
    fake.queueAnswer(KDRV_PARAM_RECORD_VALUE, QStringLiteral("Хлеб"));
    fake.failAt(failing, KDRV_ERROR_NO_SUCH_RECORD, QStringLiteral("Нет записи"), occurrence);
    try {
        // Returning normally is right only for the row where begin_read_records fails; in the
        // other rows the same code has to arrive as an exception.
        const QString text = TableRequest::readText(fake, TableRequest::GoodsList, 1, 1030);
        QVERIFY(noText);
        QCOMPARE(text, QString());
    } catch (const DriverException &e) {
        QVERIFY(!noText);
        QCOMPARE(e.code(), int(KDRV_ERROR_NO_SUCH_RECORD));
    }
}

void TestTableRequest::answersReadBeforeFailureAreKept()
{
    FakeDriver fake;
    fake.queueAnswer(KDRV_PARAM_RECORD_VALUE, QStringLiteral("4600000000000"));
    fake.queueAnswer(KDRV_PARAM_RECORD_VALUE, 1990.0);
    fake.failAt(QStringLiteral("read_next_record"), 1, QStringLiteral("Ошибка обмена"), 3);

    // The list belongs to the caller and is filled as the answers come in, so it outlives the
    // exception. A returned list, as from run, would be lost with it.
    TableRequest::Answers answers;
    QVERIFY_EXCEPTION_THROWN(TableRequest::runInto(fake, TableRequest::Tables, TableRequest::ReadGoods, {1},
                                                   {QMetaType::QString, QMetaType::Double, QMetaType::Int},
                                                   answers),
                             DriverException);
    // The third step fails, so the text and the double are kept and nothing stands in for the
    // missing int.
    QCOMPARE(answers, TableRequest::Answers({QStringLiteral("4600000000000"), 1990.0}));
}

void TestTableRequest::defragment()
{
    FakeDriver fake;
    TableRequest::defragment(fake);
    QCOMPARE(fake.calls, split(header + QStringLiteral("|set_param_int(65666, 99)|set_param_int(65556, 30000)"
                                                       "|begin_read_records()|end_read_records()")));
}

// The slots run directly, in the thread that emits, so each entry lands exactly between the driver
// calls around it. They hold a reference to the fake: declare it before the model, so that the
// model, and the connections with it, is destroyed first.
void TestTableRequest::logSignals(FakeDriver &fake, SignalModel &model)
{
    connect(&model, &AbstractTableModel::showMessage, this,
            [&fake](const QString &title, const QString &text) {
                fake.calls << QStringLiteral("showMessage(%1, %2)").arg(title, text);
            });
    connect(&model, &AbstractTableModel::closeMessage, this,
            [&fake] { fake.calls << QStringLiteral("closeMessage()"); });
}

// The callback holds the complete request, because a repeat has to set the header, command and
// arguments again and not just call begin_read_records once more.
void TestTableRequest::textWrite(FakeDriver &fake, SignalModel &model)
{
    TableRequest::writeWithDefragmentRetry(fake, &model, [&fake] {
        TableRequest::run(fake, TableRequest::Tables, TableRequest::WriteText,
                          {TableRequest::GoodsList, 3, 1030, QStringLiteral("Хлеб")});
    });
}

// Stops at begin_read_records, where a refused write ends. A write that succeeds adds
// end_read_records, which the caller appends. GoodsList goes out as the 0 of the first argument.
QString TestTableRequest::textWriteCalls()
{
    return header +
           QStringLiteral("|set_param_int(65666, 98)|set_param_int(65557, 0)|set_param_int(65557, 3)"
                          "|set_param_int(65557, 1030)|set_param_str(65557, Хлеб)|begin_read_records()");
}

void TestTableRequest::defragmentRetry()
{
    FakeDriver fake;
    SignalModel model;
    QAbstractItemModelTester tester(&model);
    logSignals(fake, model);
    QSignalSpy shown(&model, &AbstractTableModel::showMessage);
    QSignalSpy closed(&model, &AbstractTableModel::closeMessage);
    // Only the first begin fails, so the defragmentation's begin and that of the repeated write go
    // through.
    fake.failAt(QStringLiteral("begin_read_records"), KDRV_ERROR_DEFRAGMENT,
                QStringLiteral("Нужна дефрагментация"));

    textWrite(fake, model);

    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown[0], QVariantList({QStringLiteral("Внимание"),
                                     QStringLiteral("Выполняется дефрагментация памяти. Подождите.")}));
    QCOMPARE(closed.count(), 1);
    // The notice is up only for the defragmentation: it is shown after the refused write, and
    // closed before the write is repeated in full.
    QCOMPARE(fake.calls,
             split(textWriteCalls() +
                   QStringLiteral("|showMessage(Внимание, Выполняется дефрагментация памяти. Подождите.)|") +
                   header +
                   QStringLiteral("|set_param_int(65666, 99)|set_param_int(65556, 30000)"
                                  "|begin_read_records()|end_read_records()|closeMessage()|") +
                   textWriteCalls() + QStringLiteral("|end_read_records()")));
}

void TestTableRequest::otherErrorNotRetried()
{
    FakeDriver fake;
    SignalModel model;
    QSignalSpy shown(&model, &AbstractTableModel::showMessage);
    QSignalSpy closed(&model, &AbstractTableModel::closeMessage);
    fake.failAt(QStringLiteral("begin_read_records"), KDRV_ERROR_NO_SUCH_RECORD,
                QStringLiteral("Нет записи"));

    try {
        textWrite(fake, model);
        QFAIL("no exception");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), int(KDRV_ERROR_NO_SUCH_RECORD));
    }
    // The log ends at the refused begin: neither a defragmentation nor a second write follows, and
    // no notice is shown.
    QCOMPARE(fake.calls, split(textWriteCalls()));
    QCOMPARE(shown.count(), 0);
    QCOMPARE(closed.count(), 0);
}

void TestTableRequest::failedDefragmentationClosesMessage()
{
    FakeDriver fake;
    SignalModel model;
    logSignals(fake, model);
    fake.failAt(QStringLiteral("begin_read_records"), KDRV_ERROR_DEFRAGMENT,
                QStringLiteral("Нужна дефрагментация"));
    // A failing call stops the fake's countdown there: this one counts from the next begin.
    fake.failAt(QStringLiteral("begin_read_records"), 3, QStringLiteral("Нет связи"));

    try {
        textWrite(fake, model);
        QFAIL("no exception");
    } catch (const DriverException &e) {
        // The caller gets the defragmentation's own error, not the one that led to it.
        QCOMPARE(e.code(), 3);
    }
    // The notice has no buttons: it must be closed even though the write is over.
    QCOMPARE(fake.calls.last(), QStringLiteral("closeMessage()"));
    // Command 98 marks a write. One occurrence means that the write is not repeated after a failed
    // defragmentation.
    QCOMPARE(fake.calls.count(QStringLiteral("set_param_int(65666, 98)")), 1);
}

void TestTableRequest::failedRepeatPropagates()
{
    FakeDriver fake;
    SignalModel model;
    logSignals(fake, model);
    fake.failAt(QStringLiteral("begin_read_records"), KDRV_ERROR_DEFRAGMENT,
                QStringLiteral("Нужна дефрагментация"));
    // Counts from the defragmentation's begin (see above): fails the repeated write.
    fake.failAt(QStringLiteral("begin_read_records"), KDRV_ERROR_DEFRAGMENT,
                QStringLiteral("Нужна дефрагментация"), 2);

    try {
        textWrite(fake, model);
        QFAIL("no exception");
    } catch (const DriverException &e) {
        // The repeat fails with the very code that started the first defragmentation, and this
        // time it goes to the caller.
        QCOMPARE(e.code(), int(KDRV_ERROR_DEFRAGMENT));
    }
    // Two writes around a single defragmentation: the retry happens once, so a device that keeps
    // asking for defragmentation cannot hold the caller in a loop.
    QCOMPARE(fake.calls.count(QStringLiteral("set_param_int(65666, 98)")), 2);
    QCOMPARE(fake.calls.count(QStringLiteral("set_param_int(65666, 99)")), 1);
    QCOMPARE(fake.calls.count(QStringLiteral("closeMessage()")), 1);
}

// The test class is declared in a source file, so the moc output included below is needed for its
// Q_OBJECT code to be built. The tests need no GUI application, even those that use a model.
QTEST_GUILESS_MAIN(TestTableRequest)
#include "tst_tablerequest.moc"
