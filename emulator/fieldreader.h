#ifndef FIELDREADER_H
#define FIELDREADER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>

// Reads typed values out of JSON values and objects of the data file,
// remembering the first mismatch. An undefined value is a key the object
// lacks. The checks take a QJsonValue or a GoodsJson streamed value alike.
class FieldReader
{
public:
    // Where a check failed, for its message. A goods record's place is worded
    // only when a check fails: a base may hold a million of them.
    class Where
    {
    public:
        Where(const QString &text) : fixed(text) {}
        Where(const QString &platform, int goods) : fixed(platform), goods(goods) {}

        QString text() const
        {
            return goods > 0 ? QStringLiteral("платформа %1, товар %2").arg(fixed).arg(goods) : fixed;
        }

    private:
        QString fixed;
        int goods = 0;
    };

    QString error;

    bool ok() const { return error.isEmpty(); }

    void fail(const QString &reason)
    {
        if (error.isEmpty())
            error = reason;
    }

    template <typename Value>
    qint64 integer(const Value &value, const char *key, qint64 min, qint64 max, qint64 fallback,
                   const Where &where)
    {
        if (value.isUndefined())
            return fallback;
        double number = 0;
        bool ok = value.isDouble();
        qint64 exact = 0;
        if (ok) {
            number = value.toDouble();
        } else if (value.isString() && shortDigits(value.toString(), &exact) && exact >= min &&
                   exact <= max) {
            return exact; // what the conversions below make of plain digits, only sooner
        } else if (value.isString()) {
            // Long numbers (prices) are kept as digits to stay exact.
            number = value.toString().toDouble(&ok);
            if (ok) {
                exact = value.toString().toLongLong(&ok);
                if (ok && exact >= min && exact <= max)
                    return exact;
            }
        }
        if (!ok || !std::isfinite(number) || std::floor(number) != number ||
            number < static_cast<double>(min) || number > static_cast<double>(max)) {
            fail(
                QStringLiteral("%1: недопустимое значение «%2»").arg(where.text(), QString::fromLatin1(key)));
            return fallback;
        }
        return static_cast<qint64>(number);
    }

    qint64 integer(const QJsonObject &object, const char *key, qint64 min, qint64 max, qint64 fallback,
                   const Where &where)
    {
        return integer(object.value(QLatin1String(key)), key, min, max, fallback, where);
    }

    template <typename Value>
    int small(const Value &value, const char *key, int max, int fallback, const Where &where)
    {
        return static_cast<int>(integer(value, key, 0, max, fallback, where));
    }

    int small(const QJsonObject &object, const char *key, int max, int fallback, const Where &where)
    {
        return small(object.value(QLatin1String(key)), key, max, fallback, where);
    }

    template <typename Value> QString text(const Value &value, const char *key, const Where &where)
    {
        if (value.isUndefined())
            return QString();
        if (!value.isString()) {
            fail(QStringLiteral("%1: «%2» должно быть текстом").arg(where.text(), QString::fromLatin1(key)));
            return QString();
        }
        return value.toString();
    }

    QString text(const QJsonObject &object, const char *key, const Where &where)
    {
        return text(object.value(QLatin1String(key)), key, where);
    }

    // The array under `key`; empty when it is missing (then not `present`),
    // no array, or longer than maxSize (the last two noted as mismatches).
    QJsonArray array(const QJsonObject &object, const char *key, int maxSize, bool *present,
                     const Where &where);
    void tooMany(const char *key, int maxSize, const Where &where);
    // The value as an object; a mismatch when it is none.
    QJsonObject element(const QJsonValue &value, const Where &where);

private:
    // Plain digits, as many as fit a qint64 for sure.
    static bool shortDigits(const QString &text, qint64 *value);
};

#endif // FIELDREADER_H
