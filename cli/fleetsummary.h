#ifndef FLEETSUMMARY_H
#define FLEETSUMMARY_H

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <QVector>

// The closing report of a fleet run. Each device's outcome is the result
// object its command printed, completed by the runner so that it always holds
// "line", "serial", "model", "exitCode", "seconds", "message" and "tables".
class FleetSummary
{
    Q_DECLARE_TR_FUNCTIONS(FleetSummary)

public:
    // An aligned table, one row a device in the fleet file's order and a
    // closing total row; `seconds` is the time of the whole run.
    static QString table(const QVector<QJsonObject> &outcomes, double seconds);
    // The outcomes as one JSON array.
    static QByteArray json(const QVector<QJsonObject> &outcomes);

    // "успешно", "с предупреждениями", "ошибка", "отменено".
    static QString resultText(int exitCode);
    // The sums of the counts of every table, e.g. "прочитано 320, записано 3".
    static QString countsText(const QVector<QJsonObject> &outcomes);
};

#endif // FLEETSUMMARY_H
