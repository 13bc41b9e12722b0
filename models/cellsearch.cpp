#include "models/cellsearch.h"

#include <QLocale>

namespace {

// Case folded, with "ё" as "е": the two are one letter to most readers.
inline ushort foldedUnit(QChar c)
{
    const ushort folded = c.toCaseFolded().unicode();
    return folded == 0x0451 ? 0x0435 : folded;
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

namespace CellSearch {

QString displayedText(const QVariant &value)
{
    const QLocale locale;
    switch (value.userType()) {
    case QMetaType::Double:
        return locale.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return locale.toString(value.toFloat(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return locale.toString(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return locale.toString(value.toULongLong());
    default:
        return value.toString();
    }
}

int compareTexts(const QString &a, const QString &b)
{
    const int common = qMin(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (int i = 0; i < common; ++i) {
        if (x[i] == y[i])
            continue;
        const ushort fx = foldedUnit(x[i]);
        const ushort fy = foldedUnit(y[i]);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int compareDigitTexts(const QString &a, const QString &b)
{
    const bool numberA = isDigits(a);
    const bool numberB = isDigits(b);
    if (numberA != numberB)
        return numberA ? -1 : 1;
    if (!numberA)
        return compareTexts(a, b);
    int zerosA = 0;
    while (zerosA < a.size() - 1 && a.at(zerosA) == QLatin1Char('0'))
        ++zerosA;
    int zerosB = 0;
    while (zerosB < b.size() - 1 && b.at(zerosB) == QLatin1Char('0'))
        ++zerosB;
    const int lengthA = a.size() - zerosA;
    const int lengthB = b.size() - zerosB;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    const int digits = QStringRef(&a, zerosA, lengthA).compare(QStringRef(&b, zerosB, lengthB));
    if (digits != 0)
        return digits;
    return a.compare(b);
}

bool couldBeNumberPart(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-') &&
            !c.isSpace())
            return false;
    }
    return true;
}

} // namespace CellSearch
