/*
 * Decides whether a file's text differs from the device's value only through a spreadsheet's
 * rewriting, and words such cells for the user. bySpreadsheet() tries one test per kind of
 * rewrite, and the first match settles it. The tests compare the two texts alone and keep nothing
 * between calls but constant patterns and month names. text() makes one line of a rewrite, and
 * listText() joins such lines up to a limit.
 */
#include "core/table/filerewrite.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

bool allDigits(QStringView text)
{
    // The loop alone would accept an empty text as digits.
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        if (ch.unicode() < '0' || ch.unicode() > '9')
            return false;
    }
    return true;
}

// «+79031234567» → «79031234567».
bool plusDropped(const QString &device, const QString &file)
{
    return device.size() > 1 && device.startsWith(QLatin1Char('+')) && QStringView(device).mid(1) == file;
}

// «007» → «7», «000» → «0».
bool zerosDropped(const QString &device, const QString &file)
{
    if (device.size() < 2 || !device.startsWith(QLatin1Char('0')) || !allDigits(device))
        return false;
    int zeros = 0;
    // Stops before the last character, so «000» still leaves «0» to compare.
    while (zeros < device.size() - 1 && device.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return QStringView(device).mid(zeros) == file;
}

double decimal(QString text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// «4607001234567» → «4,607E+12»: the file's digits are the device's number rounded.
bool eNotation(const QString &device, const QString &file)
{
    static const QRegularExpression shown(QStringLiteral("^[+-]?\\d+(?:[.,](\\d+))?[Ee]([+-]?\\d+)$"));
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+(?:[.,]\\d+)?$"));
    const QRegularExpressionMatch match = shown.match(file);
    if (!match.hasMatch() || !number.match(device).hasMatch())
        return false;
    // The weight of the last digit shown: «4,607E+12» has three decimals, so 10^(12-3) = 1E+9. The
    // device's 4607001234567 is 1234567 away, well within half of that.
    const double unit = std::pow(10.0, match.captured(2).toInt() - match.captured(1).size());
    // The small factor keeps an exact half from failing on floating-point error.
    return std::abs(decimal(device) - decimal(file)) <= unit / 2 * (1 + 1e-9);
}

// «4607001234567890123» → «4607001234567890000»: a spreadsheet keeps 15 digits.
bool longNumberRounded(const QString &device, const QString &file)
{
    constexpr int kept = 15;
    if (device.size() != file.size() || device.size() <= kept || !allDigits(device) || !allDigits(file))
        return false;
    for (int i = kept; i < file.size(); ++i) {
        if (file.at(i) != QLatin1Char('0'))
            return false;
    }
    // For 19 digits the unit is 10^4, so a file value up to 5000 away passes; in the example above
    // the difference is 123.
    const double unit = std::pow(10.0, device.size() - kept);
    return std::abs(device.toDouble() - file.toDouble()) <= unit / 2 * (1 + 1e-9);
}

int monthNumber(const QString &name)
{
    // «ма» covers both «май» and «мая». March stands earlier in the list, so «мар» is found before
    // it.
    static const QStringList months{QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"),
                                    QStringLiteral("апр"), QStringLiteral("ма"),  QStringLiteral("июн"),
                                    QStringLiteral("июл"), QStringLiteral("авг"), QStringLiteral("сен"),
                                    QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
    static const QStringList english{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                     QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                     QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                     QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    const QString lower = name.toLower();
    for (int m = 0; m < 12; ++m) {
        if (lower.startsWith(months.at(m)) || lower.startsWith(english.at(m)))
            return m + 1;
    }
    // Zero is no month; turnedIntoDate() rejects it by its range check.
    return 0;
}

// «1.5» or «3-4» → «01.05.2026», «03.апр»: the file holds a date made of the device's numbers.
bool turnedIntoDate(const QString &device, const QString &file)
{
    static const QRegularExpression numbers(QStringLiteral("^\\d{1,4}(?:[./,:-]\\d{1,4}){1,2}$"));
    static const QRegularExpression date(
        QStringLiteral("^(\\d{1,4})[./ -](\\d{1,2}|\\p{L}{3,}\\.?)(?:[./ "
                       "-](\\d{2,4}))?(?:\\s+\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
    static const QRegularExpression separator(QStringLiteral("[./,:-]"));
    if (!numbers.match(device).hasMatch())
        return false;
    const QRegularExpressionMatch match = date.match(file.trimmed());
    if (!match.hasMatch())
        return false;
    const QString monthText = match.captured(2);
    const int month = allDigits(monthText) ? monthText.toInt() : monthNumber(monthText);
    if (month < 1 || month > 12)
        return false;
    // «1.5» against «01.05.2026» gives 1, 5 and 2026, and both device numbers are among them.
    // Order is not compared, so «5.1» matches that date too.
    const QVector<int> dateNumbers{match.captured(1).toInt(), month, match.captured(3).toInt()};
    for (const QString &part : device.split(separator)) {
        if (!dateNumbers.contains(part.toInt()))
            return false;
    }
    return true;
}

} // namespace

bool FileRewrite::bySpreadsheet(const QString &device, const QString &file)
{
    // Equal texts must be stopped here: «1.5» against itself would pass the date test.
    if (device == file)
        return false;
    return plusDropped(device, file) || zerosDropped(device, file) || eNotation(device, file) ||
           longNumberRounded(device, file) || turnedIntoDate(device, file);
}

QString FileRewrite::text() const
{
    // The last three texts go in by one arg() call, so a «%1» inside a device or file value is not
    // taken for a placeholder.
    return QCoreApplication::translate("FileRewrite", "«%1», запись %2, «%3»: в ККТ «%4», в файле «%5»")
        .arg(table)
        .arg(record)
        .arg(column, device, file);
}

QString FileRewrite::listText(const QVector<FileRewrite> &rewrites, int shown)
{
    QStringList lines;
    for (int i = 0; i < rewrites.size() && i < shown; ++i)
        lines << rewrites.at(i).text();
    // With five rewrites and `shown` 3, three lines are followed by a count of 2.
    if (rewrites.size() > shown)
        lines << QCoreApplication::translate("FileRewrite", "… и ещё %1").arg(rewrites.size() - shown);
    return lines.join(QLatin1Char('\n'));
}
