#ifndef IDKEYEDIMPORT_H
#define IDKEYEDIMPORT_H

#include "core/csv/csvsections.h"
#include "core/table/freshmemory.h"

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
//    (unknown headers ignored, missing columns keep the defaults; over a
//    read a table takes them from the device, see OverReadColumns);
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
        QStringList header;   // the section's header as the file has it
    };

    // The import of one section once its header is known: rows are handed to
    // it one by one, in file order.
    class Section
    {
    public:
        Section(const IdKeyedImport &import, const QString &title, const QStringList &header, bool checkOnly)
            : m_import(import), m_title(title), m_header(header), m_checkOnly(checkOnly),
              m_idColumn(header.indexOf(QStringLiteral("Id"))), m_setters(header.size(), nullptr)
        {
            m_result.header = header;
            // Each column's setter is looked up once per section, not per cell.
            for (int c = 0; c < header.size(); ++c) {
                const auto it = import.columns.constFind(header.at(c));
                if (c != m_idColumn && it != import.columns.constEnd())
                    m_setters[c] = &*it;
            }
        }

        const QStringList &header() const { return m_header; }
        Result &result() { return m_result; }
        // Room for `rows` data rows: growing a vector of rows that hold strings
        // copies every row already in it.
        void reserve(int rows)
        {
            if (m_checkOnly)
                return;
            const int room = qMin(rows, m_import.maxId);
            m_result.rows.reserve(room);
            FreshMemory::populate(m_result.rows.constData(), qsizetype(room) * qsizetype(sizeof(Row)));
        }

        // One data row, the file's row `fileRow` (0-based).
        void take(const QStringList &cells, int fileRow)
        {
            if (cells.size() != m_header.size()) {
                m_result.badLines << QCoreApplication::translate("AbstractTableModel",
                                                                 "строка %1 файла: полей %2, ожидается %3")
                                         .arg(fileRow + 1)
                                         .arg(cells.size())
                                         .arg(m_header.size());
                return;
            }
            Row row = m_import.defaultRow;
            qint64 id = 0;
            int failedColumn = -1;
            for (int c = 0; c < m_header.size() && failedColumn < 0; ++c) {
                if (c == m_idColumn) {
                    bool ok = false;
                    id = cellToId(cells.at(c), &ok);
                    if (!ok)
                        failedColumn = c;
                } else if (m_setters.at(c) && !(*m_setters.at(c))(row, cells.at(c))) {
                    failedColumn = c;
                }
            }
            if (failedColumn >= 0) {
                const QString format = m_import.formats.value(m_header.at(failedColumn));
                m_result.badLines << QCoreApplication::translate(
                                         "AbstractTableModel",
                                         "строка %1 файла, столбец «%2»: значение «%3» не распознано%4")
                                         .arg(fileRow + 1)
                                         .arg(m_header.at(failedColumn), cells.at(failedColumn),
                                              format.isEmpty() ? QString()
                                                               : QCoreApplication::translate(
                                                                     "AbstractTableModel", " (ожидается: %1)")
                                                                     .arg(format));
                return;
            }
            if (id > m_import.maxId) {
                m_result.badLines
                    << QCoreApplication::translate(
                           "AbstractTableModel",
                           "строка %1 файла, столбец «Id»: номер записи %2 больше допустимого %3")
                           .arg(fileRow + 1)
                           .arg(cells.at(m_idColumn))
                           .arg(m_import.maxId);
                return;
            }
            if (m_import.checkRow) {
                const QString why = m_import.checkRow(id, row);
                if (!why.isEmpty()) {
                    m_result.badLines
                        << QCoreApplication::translate("AbstractTableModel", "строка %1 файла, Id %2: %3")
                               .arg(fileRow + 1)
                               .arg(m_idColumn >= 0 ? cells.at(m_idColumn) : QString::number(id), why);
                    return;
                }
            }
            place(id, std::move(row));
        }

        // A row converted whole, with its Id (at most maxId), that passed checkRow.
        void place(qint64 id, Row &&row)
        {
            ++m_result.taken;
            if (id < 1 || m_checkOnly)
                return;
            QVector<Row> &rows = m_result.rows;
            // Rows are kept by Id; a gap holds a gap row, a later Id wins.
            const int index = int(id) - 1; // 0 .. maxId - 1
            if (index == rows.size()) {
                rows.append(std::move(row));
                return;
            }
            // One insertion for the whole gap: a far Id adds up to maxId rows.
            if (index > rows.size())
                rows.insert(rows.size(), index - rows.size(), m_import.gapRow.value_or(m_import.defaultRow));
            if (index == rows.size())
                rows.append(std::move(row));
            else
                rows[index] = std::move(row);
        }

        Result finish()
        {
            if (!m_result.badLines.isEmpty())
                m_result.problem =
                    badLinesText(leftOutHeading(m_title, m_result.badLines.size()), m_result.badLines);
            return std::move(m_result);
        }

    private:
        const IdKeyedImport &m_import;
        QString m_title;
        QStringList m_header;
        bool m_checkOnly;
        int m_idColumn;
        QVector<const Setter *> m_setters;
        Result m_result;
    };

    // The file row that opens the section: the first non-empty row whose first
    // cell is one of the titles; -1 when there is none.
    int titleRow(const QList<QStringList> &file) const
    {
        for (int i = 0; i < file.size(); ++i) {
            if (!file.at(i).isEmpty() && titles.contains(file.at(i).first()))
                return i;
        }
        return -1;
    }

    // With `checkOnly`, finds the lines the table cannot take and keeps no row.
    Result run(const QList<QStringList> &file, bool checkOnly = false) const
    {
        const int title = titleRow(file);
        if (title < 0 || title + 1 >= file.size()) {
            Result result;
            result.found = title >= 0;
            return result;
        }
        Section section(*this, file.at(title).first(), file.at(title + 1), checkOnly);
        section.result().found = true;
        const int headerSize = section.header().size();
        const auto inSection = [&](int i) {
            return i < file.size() && !file.at(i).isEmpty() && (file.at(i).size() > 1 || headerSize == 1);
        };
        int dataRows = 0;
        for (int i = title + 2; inSection(i); ++i)
            ++dataRows;
        section.reserve(dataRows);
        for (int i = title + 2; inSection(i); ++i)
            section.take(file.at(i), i);
        return section.finish();
    }
};

#endif // IDKEYEDIMPORT_H
