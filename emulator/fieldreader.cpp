/*
 * Checks the shape of JSON values, turning each mismatch into an empty result plus a message
 * through fail, which keeps only the first, so callers can read on and ask ok() later.
 */
#include "fieldreader.h"

// Eighteen digits reach at most 999999999999999999, below the qint64 limit, so the loop needs no
// overflow check. On false, value is left untouched.
bool FieldReader::shortDigits(const QString &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c.unicode() - u'0');
    }
    *value = result;
    return true;
}

QJsonArray FieldReader::array(const QJsonObject &object, const char *key, int maxSize, bool *present,
                              const Where &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    *present = !value.isUndefined();
    if (!*present)
        return QJsonArray();
    if (!value.isArray()) {
        fail(QStringLiteral("%1: «%2» должно быть массивом").arg(where.text(), QString::fromLatin1(key)));
        return QJsonArray();
    }
    const QJsonArray result = value.toArray();
    if (result.size() > maxSize) {
        tooMany(key, maxSize, where);
        return QJsonArray();
    }
    return result;
}

void FieldReader::tooMany(const char *key, int maxSize, const Where &where)
{
    fail(QStringLiteral("%1: в «%2» больше %3 записей")
             .arg(where.text(), QString::fromLatin1(key))
             .arg(maxSize));
}

QJsonObject FieldReader::element(const QJsonValue &value, const Where &where)
{
    if (!value.isObject()) {
        fail(QStringLiteral("%1: запись должна быть объектом").arg(where.text()));
        return QJsonObject();
    }
    return value.toObject();
}
