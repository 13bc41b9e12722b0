/*
 * Turns a stored number into plain digits through a double, taking the first form that fits: the
 * text itself, a whole number, or a rounded fraction.
 */
#include "core/prices/sheetnumber.h"

#include <cmath>

QString sheetNumberText(const QString &stored)
{
    const QString text = stored.trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return stored;
    // Plain digits skip the double, which would lose leading zeros ("007") and digits past its
    // precision.
    bool digitsOnly = !text.isEmpty();
    for (const QChar ch : text)
        digitsOnly = digitsOnly && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (digitsOnly)
        return text;
    // Whole numbers up to 2^63 print exactly from the double.
    if (value == std::floor(value) && std::fabs(value) < 9.2e18)
        return QString::number(qint64(value));
    QString result = QString::number(value, 'g', 15);
    // Small fractions still get an exponent: "1e-05" is reprinted as "0.000010000000000" and
    // trimmed to "0.00001".
    if (result.contains(QLatin1Char('e'))) {
        result = QString::number(value, 'f', 15);
        while (result.endsWith(QLatin1Char('0')))
            result.chop(1);
        if (result.endsWith(QLatin1Char('.')))
            result.chop(1);
    }
    return result;
}
