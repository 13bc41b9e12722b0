/*
 * Carries out table requests over the driver: it sets the parameters, begins the read, steps
 * through the answers in order and ends the read. `run`, `runInto` and `runUnless` check the
 * answer types first, then begin, then read, and turn a driver failure after the begin into
 * CommandDone, so that callers can tell a command not carried out from one whose answer was lost.
 * `writeWithDefragmentRetry` relies on that difference when it decides whether a write may be
 * repeated.
 */
#include "core/p50/tablerequest.h"

#include "core/p50/commanddone.h"
#include "core/table/abstracttablemodel.h"
#include "driver/exception.h"

#include <QCoreApplication>

namespace TableRequest {

namespace {

const uint32_t requestSource = 11;
const uint32_t requestKind = 201;
const uint32_t longCommandTimeout = 30000;

bool isKnownAnswerType(QMetaType::Type type)
{
    return type == Skip || type == QMetaType::Int || type == QMetaType::Double || type == QMetaType::QString;
}

} // namespace

namespace {

void setRequest(Kdrv &drv, int group, int command, const QVariantList &arguments, bool longCommand)
{
    DriverParams params;
    // Room for the four fixed parameters, the optional timeout and the arguments.
    params.reserve(5 + arguments.size());
    params.append({KDRV_PARAM_RECORD_SOURCE, requestSource});
    params.append({KDRV_PARAM_RECORD_REQUEST_KIND, requestKind});
    params.append({KDRV_PARAM_RECORD_TABLE_GROUP, group});
    params.append({KDRV_PARAM_RECORD_COMMAND, command});
    // All arguments go under one parameter key, so their order alone tells the device which is
    // which; keep it as the command expects.
    for (const QVariant &argument : arguments)
        params.append({KDRV_PARAM_RECORD_ARGUMENT, argument});
    if (longCommand)
        params.append({KDRV_PARAM_LONG_COMMAND_TIMEOUT, longCommandTimeout});
    setDriverParams(drv, params);
}

} // namespace

void begin(Kdrv &drv, int group, int command, const QVariantList &arguments, bool longCommand)
{
    setRequest(drv, group, command, arguments, longCommand);
    driverBeginReadRecords(drv);
}

// Only the begin call stands inside the try. The same code raised while setRequest sets the
// parameters still reaches the caller as a failure.
bool beginUnless(Kdrv &drv, int absentCode, int group, int command, const QVariantList &arguments)
{
    setRequest(drv, group, command, arguments, false);
    try {
        driverBeginReadRecords(drv);
    } catch (const DriverException &e) {
        if (e.code() != absentCode)
            throw;
        return false;
    }
    return true;
}

namespace {

// Must run before the request begins: an unsupported type is then refused while the device has not
// yet been asked to do anything.
void checkAnswerTypes(const AnswerTypes &answerTypes)
{
    for (QMetaType::Type type : answerTypes) {
        if (!isKnownAnswerType(type))
            throw Exception(QCoreApplication::translate("TableRequest", "Неподдерживаемый тип ответа (%1)")
                                .arg(QString::fromLatin1(QMetaType::typeName(type))));
    }
}

void stepAnswers(Kdrv &drv, const AnswerTypes &answerTypes, Answers &answers);

// Steps through the answers of a begun request and ends it. The device has
// carried out the command by now: a failure from here on says so.
void readAnswers(Kdrv &drv, const AnswerTypes &answerTypes, Answers &answers)
{
    try {
        stepAnswers(drv, answerTypes, answers);
    } catch (const CommandDone &) {
        // Passed on as it is, ahead of the DriverException handler that would otherwise wrap it
        // again.
        throw;
    } catch (const DriverException &e) {
        throw CommandDone(e.code(), e.description());
    }
}

void stepAnswers(Kdrv &drv, const AnswerTypes &answerTypes, Answers &answers)
{
    for (QMetaType::Type type : answerTypes) {
        // The driver moves on one answer per call, so a skipped answer needs its step too; without
        // it, later types would be read from the wrong values.
        driverReadNextRecord(drv);
        switch (type) {
        case QMetaType::Int:
            answers.append(driverParamInt(drv, KDRV_PARAM_RECORD_VALUE));
            break;
        case QMetaType::Double:
            answers.append(driverParamDouble(drv, KDRV_PARAM_RECORD_VALUE));
            break;
        case QMetaType::QString:
            answers.append(driverParamString(drv, KDRV_PARAM_RECORD_VALUE));
            break;
        default:
            // Reached for Skip, as checkAnswerTypes has refused the other types. The invalid
            // QVariant holds the place, so answer 3 stays at index 3.
            answers.append(QVariant());
            break;
        }
    }
    driverEndReadRecords(drv);
}

} // namespace

void runInto(Kdrv &drv, int group, int command, const QVariantList &arguments, const AnswerTypes &answerTypes,
             Answers &answers, bool longCommand)
{
    checkAnswerTypes(answerTypes);
    begin(drv, group, command, arguments, longCommand);
    readAnswers(drv, answerTypes, answers);
}

bool runUnless(Kdrv &drv, int absentCode, int group, int command, const QVariantList &arguments,
               const AnswerTypes &answerTypes, QVariantList &answers)
{
    checkAnswerTypes(answerTypes);
    if (!beginUnless(drv, absentCode, group, command, arguments))
        return false;
    // Collected apart, so the caller's list is replaced only when every answer was read and the
    // request was ended.
    Answers read;
    readAnswers(drv, answerTypes, read);
    answers = read.toList();
    return true;
}

QVariantList run(Kdrv &drv, int group, int command, const QVariantList &arguments,
                 const AnswerTypes &answerTypes, bool longCommand)
{
    Answers answers;
    runInto(drv, group, command, arguments, answerTypes, answers, longCommand);
    return answers.toList();
}

ListInfo listInfo(Kdrv &drv, int list)
{
    const QVariantList answers = run(drv, Tables, Info, {list}, {Skip, QMetaType::Int, Skip, QMetaType::Int});
    // The driver hands over signed ints. Going through quint32 first restores large values: -1
    // becomes 4294967295 instead of staying negative in the qint64.
    return {qint64(quint32(answers.at(1).toInt())), qint64(quint32(answers.at(3).toInt()))};
}

// A missing record and a record with an empty text both come back empty, so callers cannot use the
// result to test whether a record exists.
QString readText(Kdrv &drv, int list, int record, int tag)
{
    // Straight from the driver: a goods read asks this for most of a million records.
    if (!beginUnless(drv, KDRV_ERROR_NO_SUCH_RECORD, Tables, ReadText, {list, record, tag}))
        return QString();
    driverReadNextRecord(drv);
    const QString text = driverParamString(drv, KDRV_PARAM_RECORD_VALUE);
    driverEndReadRecords(drv);
    return text;
}

void defragment(Kdrv &drv)
{
    run(drv, Tables, Defragment, QVariantList(), AnswerTypes(), true);
}

// `write` may run twice, so it must be able to make its whole request again from the start. A null
// `model` leaves out the messages but not the defragmentation.
void writeWithDefragmentRetry(Kdrv &drv, AbstractTableModel *model, const std::function<void()> &write)
{
    try {
        write();
        return;
    } catch (const CommandDone &) {
        // The device took the text: nothing to repeat.
        throw;
    } catch (const DriverException &e) {
        if (e.code() != KDRV_ERROR_DEFRAGMENT)
            throw;
    }

    if (model) {
        emit model->showMessage(
            QCoreApplication::translate("TableRequest", "Внимание"),
            QCoreApplication::translate("TableRequest", "Выполняется дефрагментация памяти. Подождите."));
    }
    try {
        // The inner try turns CommandDone into a plain DriverException, so that a caller does not
        // take the finished defragmentation for a finished write. What it throws is caught by the
        // outer handler, which closes the message and passes the failure on.
        try {
            defragment(drv);
        } catch (const CommandDone &e) {
            // Done or not, the text was not written.
            throw DriverException(e.code(), e.description());
        }
    } catch (...) {
        if (model)
            emit model->closeMessage();
        throw;
    }
    if (model)
        emit model->closeMessage();
    // Runs after the message is closed and outside any try: a second request for defragmentation
    // goes to the caller rather than starting another round.
    write();
}

} // namespace TableRequest
