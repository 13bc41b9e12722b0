#ifndef IDKEYEDIMPORT_H
#define IDKEYEDIMPORT_H

#include "core/csv/csvsections.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <limits>
#include <optional>

// Numbers of CSV cells, exactly as QString::toLongLong / toDouble
// read them; the usual cell of a goods file (a few plain digits) is read
// directly, since a million rows hold some twenty million such cells.
inline bool plainDigits(const QString &cell)
{
    const int n = cell.size();
    if (n == 0 || n > 15)
        return false;
    for (const QChar ch : cell) {
        if (ch.unicode() < '0' || ch.unicode() > '9')
            return false;
    }
    return true;
}

inline qint64 plainValue(const QString &cell)
{
    qint64 value = 0;
    for (const QChar ch : cell)
        value = value * 10 + (ch.unicode() - '0');
    return value;
}

inline qint64 cellToLongLong(const QString &cell, bool *ok)
{
    if (!plainDigits(cell))
        return cell.toLongLong(ok);
    *ok = true;
    return plainValue(cell);
}

// A record number ("Id") of a CSV cell: a decimal integer of any length. One
// beyond the 64-bit range is still a number, beyond every bound: it answers
// the range's end rather than "unreadable".
inline qint64 cellToId(const QString &cell, bool *ok)
{
    const qint64 value = cellToLongLong(cell, ok);
    if (*ok)
        return value;
    const QString text = cell.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    const int first = negative || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (text.size() <= first)
        return 0;
    for (int i = first; i < text.size(); ++i) {
        if (text.at(i).unicode() < '0' || text.at(i).unicode() > '9')
            return 0;
    }
    *ok = true;
    return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

inline double cellToDouble(const QString &cell, bool *ok)
{
    if (!plainDigits(cell))
        return cell.toDouble(ok);
    *ok = true;
    return double(plainValue(cell)); // exact: below 2^53
}

// The import of a table's CSV section keyed by record number ("Id"), shared
// by the platform 5.0 tables:
//  - the section starts at the first non-empty row whose first cell is one of
//    the accepted titles; the next row is the header; data rows follow up to
//    an empty row, a row of one field (the next section's title) or the end;
//  - each data row starts as a default row; cells are taken by header text
//    (unknown headers ignored, missing columns keep the defaults);
//  - a row the table cannot take (a cell that cannot be converted, a row of
//    another width, an Id above maxId) is left out and listed in `badLines`
//    (file line, column, value, the column's expected form); the rows around
//    it go in, and `problem` says which lines were left out;
//  - rows are stored by Id, a later Id wins; rows 1..largest Id are returned,
//    gaps filled with gapRow (default rows without one); Ids below 1 are dropped.
template <typename Row> struct IdKeyedImport
{
    // Takes one cell into the row; false when the text cannot be converted.
    using Setter = std::function<bool(Row &row, const QString &cell)>;

    QStringList titles;
    QHash<QString, Setter> columns;  // by header text, "Id" excluded
    QHash<QString, QString> formats; // what a column's cells must hold, by header text
    Row defaultRow{};
    // What fills a record number the file skips, when not defaultRow.
    std::optional<Row> gapRow;
    int maxId = 0;
    // Checks a row whose cells all converted, with its Id (up to maxId):
    // empty when the table takes it, otherwise why not (the line is left out).
    std::function<QString(qint64 id, const Row &row)> checkRow;

    struct Result
    {
        bool found = false;   // the section's title was in the file
        QVector<Row> rows;    // rows 1..largest Id (none when only checked)
        QString problem;      // empty when the section went in whole
        QStringList badLines; // the lines left out, one text each
        int taken = 0;        // data rows taken
    };

    // With `checkOnly`, finds the lines the table cannot take and keeps no row.
    Result run(const QList<QStringList> &file, bool checkOnly = false) const
    {
        Result result;
        int titleRow = -1;
        for (int i = 0; i < file.size(); ++i) {
            if (!file.at(i).isEmpty() && titles.contains(file.at(i).first())) {
                titleRow = i;
                break;
            }
        }
        if (titleRow < 0 || titleRow + 1 >= file.size()) {
            result.found = titleRow >= 0;
            return result;
        }
        result.found = true;
        const QString title = file.at(titleRow).first();
        const QStringList &header = file.at(titleRow + 1);
        // Each column's setter is looked up once per section, not per cell.
        const int idColumn = header.indexOf(QStringLiteral("Id"));
        QVector<const Setter *> setters(header.size(), nullptr);
        for (int c = 0; c < header.size(); ++c) {
            const auto it = columns.constFind(header.at(c));
            if (c != idColumn && it != columns.constEnd())
                setters[c] = &*it;
        }
        const auto inSection = [&](int i) {
            return i < file.size() && !file.at(i).isEmpty() && (file.at(i).size() > 1 || header.size() == 1);
        };
        // Room for the usual file (Ids 1..n in order) at once: growing a vector
        // of rows that hold strings copies every row already in it.
        int dataRows = 0;
        for (int i = titleRow + 2; inSection(i); ++i)
            ++dataRows;
        if (!checkOnly)
            result.rows.reserve(qMin(dataRows, maxId));
        for (int i = titleRow + 2; inSection(i); ++i) {
            const QStringList &cells = file.at(i);
            if (cells.size() != header.size()) {
                result.badLines << QCoreApplication::translate("AbstractTableModel",
                                                               "строка %1 файла: полей %2, ожидается %3")
                                       .arg(i + 1)
                                       .arg(cells.size())
                                       .arg(header.size());
                continue;
            }
            Row row = defaultRow;
            qint64 id = 0;
            int failedColumn = -1;
            for (int c = 0; c < header.size() && failedColumn < 0; ++c) {
                if (c == idColumn) {
                    bool ok = false;
                    id = cellToId(cells.at(c), &ok);
                    if (!ok)
                        failedColumn = c;
                } else if (setters.at(c) && !(*setters.at(c))(row, cells.at(c))) {
                    failedColumn = c;
                }
            }
            if (failedColumn >= 0) {
                const QString format = formats.value(header.at(failedColumn));
                result.badLines << QCoreApplication::translate(
                                       "AbstractTableModel",
                                       "строка %1 файла, столбец «%2»: значение «%3» не распознано%4")
                                       .arg(i + 1)
                                       .arg(header.at(failedColumn), cells.at(failedColumn),
                                            format.isEmpty() ? QString()
                                                             : QCoreApplication::translate(
                                                                   "AbstractTableModel", " (ожидается: %1)")
                                                                   .arg(format));
                continue;
            }
            if (id > maxId) {
                result.badLines << QCoreApplication::translate(
                                       "AbstractTableModel",
                                       "строка %1 файла, столбец «Id»: номер записи %2 больше допустимого %3")
                                       .arg(i + 1)
                                       .arg(cells.at(idColumn))
                                       .arg(maxId);
                continue;
            }
            if (checkRow) {
                const QString why = checkRow(id, row);
                if (!why.isEmpty()) {
                    result.badLines << QCoreApplication::translate("AbstractTableModel",
                                                                   "строка %1 файла, Id %2: %3")
                                           .arg(i + 1)
                                           .arg(idColumn >= 0 ? cells.at(idColumn) : QString::number(id),
                                                why);
                    continue;
                }
            }
            ++result.taken;
            if (id < 1 || checkOnly)
                continue;
            // Rows are kept by Id; a gap holds a gap row, a later Id wins.
            const int index = int(id) - 1; // 0 .. maxId - 1
            if (index == result.rows.size()) {
                result.rows.append(std::move(row));
                continue;
            }
            // One insertion for the whole gap: a far Id adds up to maxId rows.
            if (index > result.rows.size())
                result.rows.insert(result.rows.size(), index - result.rows.size(),
                                   gapRow.value_or(defaultRow));
            if (index == result.rows.size())
                result.rows.append(std::move(row));
            else
                result.rows[index] = std::move(row);
        }
        if (!result.badLines.isEmpty())
            result.problem = badLinesText(leftOutHeading(title, result.badLines.size()), result.badLines);
        return result;
    }
};

#endif // IDKEYEDIMPORT_H
