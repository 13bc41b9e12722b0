#ifndef IDKEYEDIMPORT_H
#define IDKEYEDIMPORT_H

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <limits>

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
// by the platform 5.0 list tables:
//  - the section starts at the first non-empty row whose first cell is one of
//    the accepted titles; the next row is the header; data rows follow up to a
//    row of another width or the end of the file;
//  - each data row starts as a default row; cells are taken by header text
//    (unknown headers ignored, missing columns keep the defaults);
//  - a cell that cannot be converted stops the section at that row: the rows
//    before it are kept and `problem` says where it stopped, with the
//    column's expected form when `formats` has one;
//  - an Id above maxId refuses the whole section (nothing is kept) with a
//    message naming the line, so a stray number cannot allocate millions of rows;
//  - rows are stored by Id, a later Id wins; rows 1..largest Id are returned,
//    gaps filled with default rows; Ids below 1 are dropped.
template <typename Row> struct IdKeyedImport
{
    // Takes one cell into the row; false when the text cannot be converted.
    using Setter = std::function<bool(Row &row, const QString &cell)>;

    QStringList titles;
    QHash<QString, Setter> columns;  // by header text, "Id" excluded
    QHash<QString, QString> formats; // what a column's cells must hold, by header text
    Row defaultRow{};
    int maxId = 0;

    struct Result
    {
        bool found = false; // the section's title was in the file
        QVector<Row> rows;  // rows 1..largest Id
        QString problem;    // empty when the section went in whole
    };

    Result run(const QList<QStringList> &file) const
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
        const QStringList &header = file.at(titleRow + 1);
        // Each column's setter is looked up once per section, not per cell.
        const int idColumn = header.indexOf(QStringLiteral("Id"));
        QVector<const Setter *> setters(header.size(), nullptr);
        for (int c = 0; c < header.size(); ++c) {
            const auto it = columns.constFind(header.at(c));
            if (c != idColumn && it != columns.constEnd())
                setters[c] = &*it;
        }
        // Room for the usual file (Ids 1..n in order) at once: growing a vector
        // of rows that hold strings copies every row already in it.
        int dataRows = 0;
        for (int i = titleRow + 2; i < file.size() && file.at(i).size() == header.size(); ++i)
            ++dataRows;
        result.rows.reserve(qMin(dataRows, maxId));
        for (int i = titleRow + 2; i < file.size() && file.at(i).size() == header.size(); ++i) {
            const QStringList &cells = file.at(i);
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
                result.problem = QCoreApplication::translate(
                                     "AbstractTableModel",
                                     "Раздел «%1» прочитан не полностью: строка %2 файла, столбец «%3» — "
                                     "значение «%4» не распознано%5. Загружены строки до неё.")
                                     .arg(file.at(titleRow).first())
                                     .arg(i + 1)
                                     .arg(header.at(failedColumn), cells.at(failedColumn),
                                          format.isEmpty() ? QString()
                                                           : QCoreApplication::translate("AbstractTableModel",
                                                                                         " (ожидается: %1)")
                                                                 .arg(format));
                break;
            }
            if (id > maxId) {
                result.problem = QCoreApplication::translate(
                                     "AbstractTableModel",
                                     "Раздел «%1» не загружен: в строке %2 файла номер записи (Id) %3 больше "
                                     "допустимого %4.")
                                     .arg(file.at(titleRow).first())
                                     .arg(i + 1)
                                     .arg(cells.at(idColumn))
                                     .arg(maxId);
                result.rows.clear();
                return result;
            }
            if (id < 1)
                continue;
            // Rows are kept by Id; a gap holds a default row, a later Id wins.
            const int index = int(id) - 1; // 0 .. maxId - 1
            if (index == result.rows.size()) {
                result.rows.append(std::move(row));
                continue;
            }
            // One insertion for the whole gap: a far Id adds up to maxId rows.
            if (index > result.rows.size())
                result.rows.insert(result.rows.size(), index - result.rows.size(), defaultRow);
            if (index == result.rows.size())
                result.rows.append(std::move(row));
            else
                result.rows[index] = std::move(row);
        }
        return result;
    }
};

#endif // IDKEYEDIMPORT_H
