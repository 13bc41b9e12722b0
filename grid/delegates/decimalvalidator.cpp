#include "grid/delegates/decimalvalidator.h"

#include "core/table/localenumber.h"
#include "core/table/textcheck.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Toward zero (12.9 -> 12, -12.9 -> -12), saturating at the ends of qint64
// (a double at or past them does not convert).
qint64 truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(value));
}

// QVariant rounds a double on toLongLong(); the grid's whole numbers truncate.
qint64 toInt64(const QVariant &value)
{
    const int type = static_cast<int>(value.type());
    if (type == QMetaType::Double || type == QMetaType::Float)
        return truncated(value.toDouble());
    return value.toLongLong();
}

bool isGroupSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// The text without the spaces that group the digits of the whole part
// ("1 234,50", with a no-break or narrow no-break space as well), as the
// user's locale writes numbers; `open` is set when a space ends the text
// (more digits are still to be typed). Any other space stays, to be refused.
QString withoutGroups(const QString &text, bool *open = nullptr)
{
    if (open)
        *open = false;
    QString compact;
    compact.reserve(text.size());
    bool fraction = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        fraction = fraction || c == QLatin1Char('.') || c == QLatin1Char(',');
        const bool afterDigit = !compact.isEmpty() && compact.back().isDigit();
        if (!fraction && isGroupSpace(c) && afterDigit) {
            if (i + 1 < text.size() && text.at(i + 1).isDigit())
                continue;
            if (i + 1 == text.size() && open) {
                *open = true;
                continue;
            }
        }
        compact += c;
    }
    return compact;
}

// The separator the editor shows: the locale's, where it is one of the two taken.
QChar shownPoint()
{
    const QChar point = QLocale().decimalPoint();
    return point == QLatin1Char(',') ? point : QLatin1Char('.');
}

// Sign, whole part, fraction part; nothing else may be in the text.
const QRegularExpression &shape()
{
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d*)(?:\\.(\\d*))?$"));
    return re;
}

} // namespace

DecimalValidator::DecimalValidator(QObject *parent) : QValidator(parent) {}

DecimalValidator *DecimalValidator::wholeNumbers(qint64 minimum, qint64 maximum, QObject *parent)
{
    auto *validator = new DecimalValidator(parent);
    validator->m_wholeMinimum = minimum;
    validator->m_wholeMaximum = maximum;
    validator->m_minimum = static_cast<double>(minimum);
    validator->m_maximum = static_cast<double>(maximum);
    return validator;
}

DecimalValidator *DecimalValidator::fractions(double minimum, double maximum, int decimals, QObject *parent)
{
    auto *validator = new DecimalValidator(parent);
    validator->m_decimals = qMax(1, decimals);
    validator->m_minimum = minimum;
    validator->m_maximum = maximum;
    return validator;
}

bool DecimalValidator::negativeAllowed() const
{
    return m_decimals == 0 ? m_wholeMinimum < 0 : m_minimum < 0;
}

QValidator::State DecimalValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    // Same length, so the cursor stays where it was.
    const QChar point = shownPoint();
    for (QChar &c : input) {
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            c = point;
    }
    bool open = false;
    QString compact = withoutGroups(input, &open);
    compact.replace(QLatin1Char(','), QLatin1Char('.'));
    const State state = validateCompact(compact);
    if (state == Invalid)
        m_lastRefusal = refusalOf(compact);
    return open && state == Acceptable ? Intermediate : state;
}

QString DecimalValidator::refusalOf(const QString &compact) const
{
    // A character no number has comes first: it is what the user sees refused.
    for (int i = 0; i < compact.size(); ++i) {
        const QChar c = compact.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return tr("%1 не допускается").arg(TextCheck::characterName(compact.mid(i, 1)));
    }
    if (compact.lastIndexOf(QLatin1Char('-')) > 0)
        return tr("минус ставится только перед числом");
    if (compact.startsWith(QLatin1Char('-')) && !negativeAllowed())
        return tr("число не может быть отрицательным");
    const int point = compact.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        if (m_decimals == 0)
            return tr("нужно целое число");
        if (compact.indexOf(QLatin1Char('.'), point + 1) >= 0)
            return tr("разделитель дробной части может быть только один");
        if (compact.size() - point - 1 > m_decimals)
            return m_decimals == 1 ? tr("в дробной части не больше одной цифры")
                                   : tr("в дробной части не больше %1 цифр").arg(m_decimals);
    }
    return QString(); // only the range refuses it
}

QValidator::State DecimalValidator::validateCompact(const QString &input) const
{
    const QRegularExpressionMatch match = shape().match(input);
    if (!match.hasMatch())
        return Invalid;
    const bool negative = !match.capturedRef(1).isEmpty();
    const bool separator = input.contains(QLatin1Char('.'));
    if ((negative && !negativeAllowed()) || (separator && m_decimals == 0) ||
        match.capturedLength(3) > m_decimals)
        return Invalid;
    if (match.capturedLength(2) == 0 && match.capturedLength(3) == 0)
        return Intermediate; // "", "-", "." or "-.": still being typed

    if (m_decimals == 0) {
        bool ok = false;
        const qint64 number = input.toLongLong(&ok);
        if (!ok)
            return Invalid; // past qint64
        if (number >= m_wholeMinimum && number <= m_wholeMaximum)
            return Acceptable;
        // More digits only move the value further from zero.
        const bool reachable =
            number > 0 ? number <= m_wholeMaximum : number >= m_wholeMinimum || number == 0;
        return reachable ? Intermediate : Invalid;
    }

    const QVariant parsed = value(input);
    if (!parsed.isValid())
        return Invalid;
    const double number = parsed.toDouble();
    if (number >= m_minimum && number <= m_maximum)
        return Acceptable;
    const bool reachable = number > 0 ? number <= m_maximum : number >= m_minimum || number == 0;
    return reachable ? Intermediate : Invalid;
}

QVariant DecimalValidator::value(const QString &text) const
{
    QString normalized = withoutGroups(text);
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    const QRegularExpressionMatch match = shape().match(normalized);
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
        return QVariant();
    bool ok = false;
    if (m_decimals == 0) {
        const qint64 number = normalized.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    if (match.capturedLength(3) > m_decimals)
        return QVariant();
    // "73." and ".5" are numbers too.
    const QString whole = match.capturedLength(2) ? match.captured(2) : QStringLiteral("0");
    const QString fraction = match.capturedLength(3) ? match.captured(3) : QStringLiteral("0");
    const double number = QLocale::c().toDouble(match.captured(1) + whole + QLatin1Char('.') + fraction, &ok);
    if (!ok || !std::isfinite(number))
        return QVariant();
    return number;
}

QString DecimalValidator::text(const QVariant &value) const
{
    if (m_decimals == 0)
        return QString::number(toInt64(value));
    return QString::number(value.toDouble(), 'f', m_decimals);
}

QString DecimalValidator::editText(const QVariant &value) const
{
    return m_decimals == 0 ? text(value) : localeText(value);
}

QString DecimalValidator::displayText(const QVariant &value) const
{
    const int type = value.userType();
    const QVariant number = type == QMetaType::QString ? this->value(value.toString()) : value;
    bool ok = false;
    const double x = number.toDouble(&ok);
    if (!number.isValid() || !ok)
        return QString();
    if (m_decimals == 0)
        return QLocale().toString(toInt64(number));
    return LocaleNumber::text(x, m_decimals);
}

QString DecimalValidator::localeText(const QVariant &value) const
{
    if (m_decimals == 0)
        return text(value);
    // As a spreadsheet of the user's locale takes a number: its decimal
    // separator, no group separators.
    return LocaleNumber::ungrouped(value.toDouble(), m_decimals);
}

QString DecimalValidator::bound(bool upper) const
{
    // As the cells show numbers: "от 0,00 до 10 995 116 277,75".
    if (m_decimals == 0)
        return QLocale().toString(upper ? m_wholeMaximum : m_wholeMinimum);
    return LocaleNumber::text(upper ? m_maximum : m_minimum, m_decimals);
}

QString DecimalValidator::rangeHint() const
{
    return tr("Введите число от %1 до %2").arg(bound(false), bound(true));
}
