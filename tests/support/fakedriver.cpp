/*
 * Stands in for the driver and keeps a log that tests can check. Nearly every call passes through
 * record, which logs it and decides whether a scripted failure is due. Parameter calls then store
 * or look up values, and device operations go on to the test's device handler. A failure returns
 * -1 and leaves its code and description for error_code and error_description, where they stay
 * until replaced or reset.
 */
#include "fakedriver.h"

#include "driver/driverhelpers.h"

#include <QThread>

FakeDriver::FakeDriver()
{
    setDriverInstanceOverride(this);
}
FakeDriver::~FakeDriver()
{
    // Clears the override instead of bringing back an earlier one, so two fakes must not overlap
    // in life.
    setDriverInstanceOverride(nullptr);
}

QStringList FakeDriver::callsMatching(const QStringList &prefixes) const
{
    QStringList result;
    for (const QString &call : calls) {
        for (const QString &prefix : prefixes) {
            if (call.startsWith(prefix)) {
                result << call;
                // A call matching several prefixes is listed once.
                break;
            }
        }
    }
    return result;
}

void FakeDriver::failAt(const QString &call, int code, const QString &description, int occurrence)
{
    // The occurrence must be 1 or more: record decrements it and fires on reaching exactly 0.
    failures.append({call, occurrence, code, description});
}

void FakeDriver::setError(int code, const QString &description)
{
    lastCode = code;
    lastDescription = description;
}

QStringList FakeDriver::callsOn(QThread *thread) const
{
    QStringList result;
    for (int i = 0; i < calls.size(); ++i) {
        // calls and callThreads run in parallel, so one index names both a call and its thread.
        if (callThreads.value(i) == thread)
            result << calls.at(i);
    }
    return result;
}

// Records the call; answers -1 when a scripted failure is due.
int FakeDriver::record(const QString &call, const QString &arguments)
{
    // Keeps the two lists in step when threads record at once. The lock ends with this method, so
    // the parameter maps and the device handler are not covered by it.
    QMutexLocker lock(&mutex);
    calls << call + QLatin1Char('(') + arguments + QLatin1Char(')');
    callThreads << QThread::currentThread();
    for (int i = 0; i < failures.size(); ++i) {
        if (failures[i].call != call)
            continue;
        // A call counts down each failure of its name until one fires, and returns before reaching
        // later ones. Two failures of "open" both set with occurrence 2 therefore fire on the
        // second and third open.
        if (--failures[i].remaining == 0) {
            setError(failures[i].code, failures[i].description);
            failures.removeAt(i);
            return -1;
        }
    }
    return 0;
}

int FakeDriver::deviceCall(const QString &call)
{
    // A scripted failure comes first, and the handler is then not run. The handler runs with the
    // mutex released, so it may itself call methods that record.
    if (record(call) < 0)
        return -1;
    return device ? device(*this, call) : 0;
}

int FakeDriver::setParam(const QString &call, uint32_t id, const QVariant &value, const QString &shown)
{
    // A set that fails on cue changes neither params nor paramLog.
    if (record(call, QStringLiteral("%1, %2").arg(id).arg(shown)) < 0)
        return -1;
    params[id] = value;
    paramLog.append({id, value});
    return 0;
}

QVariant FakeDriver::answer(uint32_t id)
{
    // Queued answers are used up before the stored value counts: with 7 and 8 queued and 5 set,
    // getters return 7, 8, 5, 5. An id with neither gives an invalid value, which converts to
    // false, 0 or empty.
    auto it = answers.find(id);
    if (it != answers.end() && !it->isEmpty())
        return it->takeFirst();
    return params.value(id);
}

QByteArray FakeDriver::get_version_string()
{
    return version;
}

int FakeDriver::set_settings(const QString &json)
{
    // Stored before the call is recorded, so the text is kept even when the call fails on cue.
    settingsJson = json;
    return record(QStringLiteral("set_settings"), json);
}

int FakeDriver::get_settings(QString &json)
{
    if (record(QStringLiteral("get_settings")) < 0)
        return -1;
    json = settingsJson;
    return 0;
}

int FakeDriver::set_single_setting(const QString &key, const QString &value)
{
    return record(QStringLiteral("set_single_setting"), key + QStringLiteral(", ") + value);
}

int FakeDriver::get_single_setting(const QString &key, QString &value)
{
    if (record(QStringLiteral("get_single_setting"), key) < 0)
        return -1;
    // A successful read answers with an empty value, whatever set_single_setting was given.
    value.clear();
    return 0;
}

int FakeDriver::is_opened()
{
    if (record(QStringLiteral("is_opened")) < 0)
        return -1;
    // Three outcomes: 1 open, 0 closed, -1 when the query itself fails on cue.
    return opened ? 1 : 0;
}

int FakeDriver::error_code()
{
    // The error methods are not recorded, so asking about a failure adds nothing to calls and
    // cannot fail on cue.
    return lastCode;
}
QString FakeDriver::error_description()
{
    return lastDescription;
}

int FakeDriver::reset_error()
{
    setError(0, QString());
    return 0;
}

int FakeDriver::set_param_bool(uint32_t id, bool value)
{
    return setParam(QStringLiteral("set_param_bool"), id, value,
                    value ? QStringLiteral("1") : QStringLiteral("0"));
}

int FakeDriver::set_param_int(uint32_t id, uint32_t value)
{
    return setParam(QStringLiteral("set_param_int"), id, value, QString::number(value));
}

int FakeDriver::set_param_double(uint32_t id, double value)
{
    // The log shows six significant digits, so 1234567.0 appears as 1.23457e+06, while params
    // keeps the full value.
    return setParam(QStringLiteral("set_param_double"), id, value, QString::number(value));
}

int FakeDriver::set_param_str(uint32_t id, const QString &value)
{
    return setParam(QStringLiteral("set_param_str"), id, value, value);
}

int FakeDriver::set_param_bytearray(uint32_t id, const QByteArray &value)
{
    // Logged as hex, so the bytes 1 and 255 appear as 01ff.
    return setParam(QStringLiteral("set_param_bytearray"), id, value, QString::fromLatin1(value.toHex()));
}

template <typename T, typename Convert>
int FakeDriver::getParam(const QString &call, uint32_t id, T &value, Convert convert)
{
    // Returning before answer() leaves both the queue and the caller's value untouched on failure.
    if (record(call, QString::number(id)) < 0)
        return -1;
    value = convert(answer(id));
    return 0;
}

int FakeDriver::get_param_bool(uint32_t id, bool &value)
{
    return getParam(QStringLiteral("get_param_bool"), id, value,
                    [](const QVariant &v) { return v.toBool(); });
}

int FakeDriver::get_param_int(uint32_t id, uint32_t &value)
{
    return getParam(QStringLiteral("get_param_int"), id, value, [](const QVariant &v) { return v.toUInt(); });
}

int FakeDriver::get_param_double(uint32_t id, double &value)
{
    return getParam(QStringLiteral("get_param_double"), id, value,
                    [](const QVariant &v) { return v.toDouble(); });
}

int FakeDriver::get_param_str(uint32_t id, QString &value)
{
    return getParam(QStringLiteral("get_param_str"), id, value,
                    [](const QVariant &v) { return v.toString(); });
}

int FakeDriver::get_param_bytearray(uint32_t id, QByteArray &value)
{
    return getParam(QStringLiteral("get_param_bytearray"), id, value,
                    [](const QVariant &v) { return v.toByteArray(); });
}

int FakeDriver::show_properties(int parentKind, void *parent)
{
    Q_UNUSED(parent)
    if (record(QStringLiteral("show_properties"), QString::number(parentKind)) < 0)
        return -1;
    return propertiesResult;
}

int FakeDriver::apply_single_settings()
{
    return deviceCall(QStringLiteral("apply_single_settings"));
}

int FakeDriver::open()
{
    const int result = deviceCall(QStringLiteral("open"));
    // Zero and positive results count as success; a failed open leaves the flag as it was.
    if (result >= 0)
        opened = true;
    return result;
}

int FakeDriver::close()
{
    const int result = deviceCall(QStringLiteral("close"));
    // After a failed close the device still counts as open.
    if (result >= 0)
        opened = false;
    return result;
}

int FakeDriver::query_data()
{
    // This and the operations below hold no data of their own. Each passes its name to the
    // handler, which can tell them apart by it and fill answers for the getters that follow.
    return deviceCall(QStringLiteral("query_data"));
}
int FakeDriver::read_device_setting_raw()
{
    return deviceCall(QStringLiteral("read_device_setting_raw"));
}
int FakeDriver::write_device_setting_raw()
{
    return deviceCall(QStringLiteral("write_device_setting_raw"));
}
int FakeDriver::commit_settings()
{
    return deviceCall(QStringLiteral("commit_settings"));
}
int FakeDriver::read_model_flags()
{
    return deviceCall(QStringLiteral("read_model_flags"));
}
int FakeDriver::begin_read_records()
{
    return deviceCall(QStringLiteral("begin_read_records"));
}
int FakeDriver::read_next_record()
{
    // Moves to no record by itself: without a handler it returns 0 each time, so an end of records
    // has to come from the handler or from failAt.
    return deviceCall(QStringLiteral("read_next_record"));
}
int FakeDriver::end_read_records()
{
    return deviceCall(QStringLiteral("end_read_records"));
}
