/*
 * Holds typed parameters by id and converts them on reading. Each typed getter fetches its value
 * through lookup(), which takes the mutex and returns a copy, so conversion runs after the lock is
 * released. The paramTo... functions report failure by returning false, and the getters turn that
 * into a DeviceError naming the id. set() also gathers record arguments in a second list, guarded
 * by the same mutex, which takeArguments() empties.
 */
#include "parameterstore.h"

#include "deviceerror.h"

#include "driver/kdrv10.h"

#include <QMutexLocker>

#include <cmath>

namespace {

DeviceError conversionError(uint32_t id, const char *what)
{
    return DeviceError{
        ErrorBadParameter,
        QStringLiteral("Параметр %1 не может быть прочитан как %2").arg(id).arg(QString::fromUtf8(what))};
}

} // namespace

// Accepts a value only when it is a whole number from 0 to 4294967295. On false, out is left
// untouched.
bool paramToUInt(const ParamValue &value, uint32_t *out)
{
    switch (value.type) {
    case ParamValue::Bool:
        *out = value.value.toBool() ? 1 : 0;
        return true;
    case ParamValue::Int:
        *out = value.value.toUInt();
        return true;
    case ParamValue::Double: {
        const double d = value.value.toDouble();
        // The range test must come before the cast, which is undefined for a double outside
        // uint32_t. For example, 7.0 gives 7, while 7.5, -1 and NaN are refused.
        if (!std::isfinite(d) || d < 0 || d > 4294967295.0 || std::floor(d) != d)
            return false;
        *out = static_cast<uint32_t>(d);
        return true;
    }
    case ParamValue::String: {
        const QString text = value.value.toString().trimmed();
        bool ok = false;
        // Only integer text parses: " 007 " gives 7, while "7.0" and empty text are refused.
        const qulonglong v = text.toULongLong(&ok);
        if (!ok || v > 4294967295ULL)
            return false;
        *out = static_cast<uint32_t>(v);
        return true;
    }
    case ParamValue::DateTime: {
        const qint64 v = value.value.toLongLong();
        if (v < 0 || v > 4294967295LL)
            return false;
        *out = static_cast<uint32_t>(v);
        return true;
    }
    case ParamValue::Bytes:
        break;
    }
    return false;
}

bool paramToString(const ParamValue &value, QString *out)
{
    switch (value.type) {
    case ParamValue::Bool:
        *out = value.value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case ParamValue::Int:
        *out = QString::number(value.value.toUInt());
        return true;
    // Seventeen significant digits let any finite double be read back exactly; 0.1 becomes
    // "0.10000000000000001".
    case ParamValue::Double:
        *out = QString::number(value.value.toDouble(), 'g', 17);
        return true;
    case ParamValue::String:
        *out = value.value.toString();
        return true;
    case ParamValue::DateTime:
        *out = QString::number(value.value.toLongLong());
        return true;
    case ParamValue::Bytes:
        break;
    }
    return false;
}

bool paramToDouble(const ParamValue &value, double *out)
{
    switch (value.type) {
    case ParamValue::Bool:
        *out = value.value.toBool() ? 1 : 0;
        return true;
    case ParamValue::Int:
        *out = value.value.toUInt();
        return true;
    case ParamValue::Double:
        *out = value.value.toDouble();
        return true;
    // Unlike the other conversions, this one assigns out even when parsing fails, so the result
    // counts only on true.
    case ParamValue::String: {
        bool ok = false;
        *out = value.value.toString().trimmed().toDouble(&ok);
        return ok;
    }
    case ParamValue::DateTime:
        *out = static_cast<double>(value.value.toLongLong());
        return true;
    case ParamValue::Bytes:
        break;
    }
    return false;
}

void ParameterStore::set(uint32_t id, const ParamValue &value)
{
    QMutexLocker lock(&mutex);
    // The map keeps just the latest value of an id, while the argument list keeps them all:
    // setting A then B as arguments leaves B here and both A and B in the list.
    values.insert(id, value);
    // A new command code starts a new argument list; arguments follow it.
    if (id == KDRV_PARAM_RECORD_COMMAND)
        arguments.clear();
    else if (id == KDRV_PARAM_RECORD_ARGUMENT)
        arguments.append(value);
}

bool ParameterStore::contains(uint32_t id) const
{
    QMutexLocker lock(&mutex);
    return values.contains(id);
}

void ParameterStore::remove(uint32_t id)
{
    QMutexLocker lock(&mutex);
    // The argument list is not touched, even when the removed id is the argument's own.
    values.remove(id);
}

// Takes the mutex itself, so it must not be called with the mutex held: QMutex is not recursive by
// default.
ParamValue ParameterStore::lookup(uint32_t id) const
{
    QMutexLocker lock(&mutex);
    const auto it = values.constFind(id);
    if (it == values.constEnd())
        throw DeviceError{ErrorBadParameter, QStringLiteral("Параметр %1 не задан").arg(id)};
    return *it;
}

ParamValue ParameterStore::get(uint32_t id) const
{
    return lookup(id);
}

bool ParameterStore::getBool(uint32_t id) const
{
    const ParamValue v = lookup(id);
    // The words are matched in any letter case. Other text must be a whole number: "2" is true,
    // "yes" throws.
    if (v.type == ParamValue::String) {
        const QString text = v.value.toString().trimmed().toLower();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    uint32_t number = 0;
    if (!paramToUInt(v, &number))
        throw conversionError(id, "логическое значение");
    return number != 0;
}

uint32_t ParameterStore::getInt(uint32_t id) const
{
    uint32_t number = 0;
    if (!paramToUInt(lookup(id), &number))
        throw conversionError(id, "целое число");
    return number;
}

double ParameterStore::getDouble(uint32_t id) const
{
    double number = 0;
    if (!paramToDouble(lookup(id), &number))
        throw conversionError(id, "дробное число");
    return number;
}

QString ParameterStore::getString(uint32_t id) const
{
    QString text;
    if (!paramToString(lookup(id), &text))
        throw conversionError(id, "текст");
    return text;
}

QByteArray ParameterStore::getBytes(uint32_t id) const
{
    const ParamValue v = lookup(id);
    // Bytes neither convert to another type nor come from one, so the tag must match exactly.
    if (v.type != ParamValue::Bytes)
        throw conversionError(id, "массив байтов");
    return v.value.toByteArray();
}

qint64 ParameterStore::getDateTime(uint32_t id) const
{
    const ParamValue v = lookup(id);
    // A DateTime passes with its full 64-bit range; other types go through paramToUInt() and its
    // 32-bit limit.
    if (v.type == ParamValue::DateTime)
        return v.value.toLongLong();
    uint32_t number = 0;
    if (!paramToUInt(v, &number))
        throw conversionError(id, "дата и время");
    return number;
}

QVector<ParamValue> ParameterStore::takeArguments()
{
    QMutexLocker lock(&mutex);
    QVector<ParamValue> taken;
    // Swapping under the lock hands over the list and clears it in one step, so no argument is
    // delivered twice.
    taken.swap(arguments);
    return taken;
}
