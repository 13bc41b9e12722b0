/*
 * Turns the outcomes of a fleet run, one JSON object a device, into the text printed at its end: a
 * table for people or an array for programs. table() first builds its rows as strings, header and
 * total included, because the column widths are known only once all cells are. countsText() serves
 * it twice, with one outcome for a device's row and with all of them for the total. json() passes
 * the same objects on unchanged.
 */
#include "cli/fleetsummary.h"

#include "cli/clitext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringList>

#include <array>

namespace {

// `key` is the name in a "tables" entry; `text` is only marked for translation here and goes
// through tr() in countsText().
struct CountKey
{
    const char *key;
    const char *text;
};

// The counts a table entry may carry, in the order they are shown.
const std::array<CountKey, 5> CountKeys{{{"read", QT_TRANSLATE_NOOP("FleetSummary", "прочитано")},
                                         {"written", QT_TRANSLATE_NOOP("FleetSummary", "записано")},
                                         {"added", QT_TRANSLATE_NOOP("FleetSummary", "добавлено")},
                                         {"changed", QT_TRANSLATE_NOOP("FleetSummary", "изменено")},
                                         {"unchanged", QT_TRANSLATE_NOOP("FleetSummary", "без изменений")}}};

QString secondsText(double seconds)
{
    // 12.34 gives "12,3 с": the Russian locale writes a decimal comma.
    return QCoreApplication::translate("FleetSummary", "%1 с")
        .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(seconds, 'f', 1));
}

QString padded(const QString &text, int width, bool right)
{
    return right ? text.rightJustified(width) : text.leftJustified(width);
}

} // namespace

QString FleetSummary::resultText(int exitCode)
{
    switch (exitCode) {
    case 0:
        return tr("успешно");
    case 3:
        return tr("с предупреждениями");
    case 130:
        return tr("отменено");
    case 128 + 1:  // SIGHUP
    case 128 + 15: // SIGTERM
        return tr("прервано");
    default:
        // Code 2 and every code not listed land here with 1.
        return tr("ошибка");
    }
}

// Tables [{"read": 10}, {"read": 5, "written": 0}] give "прочитано 15, записано 0". `present`
// keeps a reported zero apart from a count never reported, which is left out.
QString FleetSummary::countsText(const QVector<QJsonObject> &outcomes)
{
    QStringList parts;
    for (const CountKey &count : CountKeys) {
        const QString key = QString::fromLatin1(count.key);
        bool present = false;
        qint64 sum = 0;
        for (const QJsonObject &outcome : outcomes) {
            const QJsonArray tables = outcome.value(QStringLiteral("tables")).toArray();
            for (const QJsonValue &table : tables) {
                const QJsonValue value = table.toObject().value(key);
                if (value.isDouble()) {
                    present = true;
                    sum += qint64(value.toDouble());
                }
            }
        }
        if (present)
            parts << QStringLiteral("%1 %2").arg(tr(count.text)).arg(sum);
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(", "));
}

QString FleetSummary::table(const QVector<QJsonObject> &outcomes, double seconds)
{
    // The order must match the cells of the header, device and total rows below; a row with fewer
    // cells would be read past its end by row.at(c).
    enum Column { Line, Device, Result, Records, Time, Message, ColumnCount };
    QVector<QStringList> rows;
    rows << QStringList{tr("Строка"), tr("ККТ"), tr("Результат"), tr("Записи"), tr("Время"), tr("Сообщение")};
    QMap<QString, int> byResult;
    for (const QJsonObject &outcome : outcomes) {
        const int exitCode = outcome.value(QStringLiteral("exitCode")).toInt();
        ++byResult[resultText(exitCode)];
        const QString serial = outcome.value(QStringLiteral("serial")).toString();
        rows << QStringList{
            QString::number(outcome.value(QStringLiteral("line")).toInt()),
            serial.isEmpty() ? QStringLiteral("—") : CliText::printable(serial), resultText(exitCode),
            countsText({outcome}), secondsText(outcome.value(QStringLiteral("seconds")).toDouble()),
            // One row a device: a message of several lines becomes one,
            // and no character of it reaches the terminal as a command.
            CliText::printable(outcome.value(QStringLiteral("message")).toString().simplified())};
    }
    // The total counts devices by result, worst first.
    QStringList results;
    // One code stands for each text of resultText(), since `byResult` counts by text: codes 0, 0,
    // 2 and 129 give "прервано 1, ошибка 1, успешно 2". A text added there needs a code here, or
    // the total leaves it out.
    for (int exitCode : {130, 143, 1, 3, 0}) {
        const QString text = resultText(exitCode);
        if (byResult.contains(text))
            results << QStringLiteral("%1 %2").arg(text).arg(byResult.value(text));
    }
    // The time is the caller's `seconds`, not a sum of the rows: devices may run side by side.
    rows << QStringList{tr("Итого"),
                        tr("ККТ: %1").arg(outcomes.size()),
                        results.join(QStringLiteral(", ")),
                        countsText(outcomes),
                        secondsText(seconds),
                        QString()};

    QVector<int> widths(ColumnCount, 0);
    for (const QStringList &row : qAsConst(rows)) {
        for (int c = 0; c < ColumnCount; ++c)
            widths[c] = qMax(widths[c], row.at(c).size());
    }
    QString text;
    for (const QStringList &row : qAsConst(rows)) {
        QStringList cells;
        for (int c = 0; c < Message; ++c)
            cells << padded(row.at(c), widths[c], c == Time);
        cells << row.at(Message);
        // The message column is not padded; trimmed() removes the spaces left before an empty one.
        text += cells.join(QStringLiteral("  ")).trimmed() + QLatin1Char('\n');
    }
    return text;
}

QByteArray FleetSummary::json(const QVector<QJsonObject> &outcomes)
{
    QJsonArray array;
    for (const QJsonObject &outcome : outcomes)
        array.append(outcome);
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
