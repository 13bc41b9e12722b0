/*
 * Cleans the rows of a parsed CSV file in place and tells whether the file holds one of the
 * program's tables. readTableFile drives it: the file is parsed, the empty cells and rows a
 * spreadsheet adds are dropped, and a known section title is then looked for in the first cells.
 * Importers compare each row's width with the header's, so they need rows that have been through
 * this cleaning.
 */
#include "models/csvsections.h"

#include "models/csvfile.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {

// `from` must not exceed the row's size; the caller checks row.size() > headerWidth first.
bool allEmpty(const QStringList &row, int from = 0)
{
    return std::all_of(row.cbegin() + from, row.cend(), [](const QString &field) { return field.isEmpty(); });
}

void dropTrailingEmpty(QStringList &row)
{
    while (!row.isEmpty() && row.constLast().isEmpty())
        row.removeLast();
}

} // namespace

QStringList csvSectionTitles()
{
    // The goods section of platform 2.5 ("1.1") is also taken by the 5.0 goods table.
    return {QStringLiteral("Таблица товаров. 1.1"), QStringLiteral("Таблица товаров. 5.1"),
            QStringLiteral("Таблица поставщиков. 5.1"), QStringLiteral("Таблица единиц измерения. 5.1"),
            QStringLiteral("Таблица агентов. 5.1")};
}

// With the header "Id;Name;;" the width becomes 2, and the data row "1;Tea;;" is cut to two cells.
// "1;Tea;x;" keeps its four, because a cell beyond the header holds text.
void dropSpreadsheetPadding(QList<QStringList> &rows)
{
    int sectionRow = 0; // of the row within its section: 0 the title, 1 the header
    int headerWidth = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        // Data rows start with their Id: most rows are told by their first field.
        const bool empty = row.isEmpty() || (row.constFirst().isEmpty() && allEmpty(row));
        if (empty) {
            // A row of empty cells becomes an empty list, the form in which a section's end is
            // recognised.
            if (!row.isEmpty())
                rows[i].clear();
            sectionRow = 0;
            continue;
        }
        if (sectionRow < 2) {
            if (row.constLast().isEmpty())
                dropTrailingEmpty(rows[i]);
            if (sectionRow == 1)
                headerWidth = rows.at(i).size();
        } else if (row.size() > headerWidth && allEmpty(row, headerWidth)) {
            // Empty cells within the header's width stay: they are values.
            rows[i].erase(rows[i].begin() + headerWidth, rows[i].end());
        }
        ++sectionRow;
    }
}

bool holdsSectionTitle(const QList<QStringList> &rows)
{
    const QStringList titles = csvSectionTitles();
    return std::any_of(rows.cbegin(), rows.cend(), [&titles](const QStringList &row) {
        return !row.isEmpty() && titles.contains(row.first());
    });
}

bool readTableFile(const QString &path, QList<QStringList> &rows, QString *errorMessage)
{
    if (!tryReadCsvFile(path, rows, errorMessage))
        return false;
    dropSpreadsheetPadding(rows);
    if (holdsSectionTitle(rows))
        return true;
    // A refused file leaves the caller no rows.
    rows.clear();
    if (errorMessage) {
        *errorMessage = QCoreApplication::translate(
                            "CsvFile", "В файле «%1» не найдено ни одной таблицы (строки вида «%2»). "
                                       "Таблицы программы не изменены.")
                            .arg(QDir::toNativeSeparators(path), csvSectionTitles().at(1));
    }
    return false;
}
