/*
 * Prepares the rows of a table file for the importers and words what an import had to leave out.
 * readTableFile parses the file, strips spreadsheet padding and only then looks for a section
 * title; tableFilePlatform accepts title rows of one field only, so it depends on that stripping
 * too. On the report side, badLinesText puts a capped list under a leftOutHeading, and
 * withoutLeftOutLines finds such lists again by that heading and the same cap. The wording of the
 * heading and the cap therefore tie these functions together.
 */
#include "core/csv/csvsections.h"

#include "core/csv/csvfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

// `from` must not exceed the row's size. An empty range counts as all empty.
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
    return {QStringLiteral("Таблица товаров. 1.1"),     QStringLiteral("Таблица товаров. 5.1"),
            QStringLiteral("Таблица поставщиков. 5.1"), QStringLiteral("Таблица единиц измерения. 5.1"),
            QStringLiteral("Таблица агентов. 5.1"),     QStringLiteral("Товар по умолчанию. 5.1"),
            QStringLiteral("Таблица настроек. 1.1"),    QStringLiteral("Таблица единиц измерения. 1.1"),
            QStringLiteral("Таблица поставщиков. 1.1")};
}

void dropSpreadsheetPadding(QList<QStringList> &rows)
{
    // Any row that is not empty after an empty one, or at the start of the file, counts as a
    // title, whatever it says.
    int sectionRow = 0; // of the row within its section: 0 the title, 1 the header
    int headerWidth = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        // Data rows start with their Id: most rows are told by their first field.
        const bool empty = row.isEmpty() || (row.constFirst().isEmpty() && allEmpty(row));
        if (empty) {
            // Clearing only rows that hold fields leaves the rows that are already empty
            // untouched.
            if (!row.isEmpty())
                rows[i].clear();
            sectionRow = 0;
            continue;
        }
        if (sectionRow < 2) {
            // The row holds at least one value here, so trimming stops there and never empties it.
            if (row.constLast().isEmpty())
                dropTrailingEmpty(rows[i]);
            // Taken after the trimming, so the width is that of the real columns. With a header of
            // 3 names padded to 12 fields, headerWidth is 3, and a data row of 12 fields loses
            // fields 3 to 11 if all of them are empty. Its empty fields within the first 3 stay,
            // as they belong to columns.
            if (sectionRow == 1)
                headerWidth = rows.at(i).size();
        } else if (row.size() > headerWidth && allEmpty(row, headerWidth)) {
            rows[i].erase(rows[i].begin() + headerWidth, rows[i].end());
        }
        ++sectionRow;
    }
}

bool holdsSectionTitle(const QList<QStringList> &rows)
{
    // Fetched once, since the call builds a new list each time.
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
    // Every row is looked at, not just the first, so a file with other rows ahead of its first
    // section is still taken.
    if (holdsSectionTitle(rows))
        return true;
    rows.clear();
    if (errorMessage) {
        *errorMessage = QCoreApplication::translate(
                            "CsvFile", "В файле «%1» не найдено ни одной таблицы (строки вида «%2»). "
                                       "Таблицы программы не изменены.")
                            .arg(QDir::toNativeSeparators(path), csvSectionTitles().at(1));
    }
    return false;
}

namespace {
// A box shows this many; the command line lists every line on its own.
constexpr int namedBadLines = 20;
} // namespace

QString badLinesText(const QString &heading, const QStringList &lines)
{
    const int named = namedBadLines;
    QString text = heading;
    for (int i = 0; i < lines.size() && i < named; ++i)
        text += QStringLiteral("\n") + lines.at(i);
    // With 25 lines, 20 are named and the last line counts 5 more; with exactly 20 there is no
    // counting line. withoutLeftOutLines repeats this arithmetic, so change both together.
    if (lines.size() > named)
        text += QStringLiteral("\n") +
                QCoreApplication::translate("CsvFile", "… и ещё строк: %1").arg(lines.size() - named);
    return text;
}

// The first row that decides wins. A goods section with title 1.1 is judged by its header, and
// when that tells nothing the search goes on to the sections below it.
QString tableFilePlatform(const QList<QStringList> &rows)
{
    static const QStringList titles50{
        QStringLiteral("Таблица товаров. 5.1"), QStringLiteral("Таблица поставщиков. 5.1"),
        QStringLiteral("Таблица единиц измерения. 5.1"), QStringLiteral("Таблица агентов. 5.1"),
        QStringLiteral("Товар по умолчанию. 5.1")};
    static const QStringList titles25{QStringLiteral("Таблица настроек. 1.1"),
                                      QStringLiteral("Таблица единиц измерения. 1.1"),
                                      QStringLiteral("Таблица поставщиков. 1.1")};
    // Columns only a 5.0 goods record has, and those whose codes mean other
    // things on the two platforms.
    static const QStringList only50{QStringLiteral("Планируемый статус маркированного товара"),
                                    QStringLiteral("Мера количества предмета расчета"),
                                    QStringLiteral("Числитель дробной части предмета расчета"),
                                    QStringLiteral("Знаменатель дробной части предмета расчета"),
                                    QStringLiteral("Номер агента")};
    static const QStringList codes{QStringLiteral("Система налогообложения"),
                                   QStringLiteral("Номер налога"),
                                   QStringLiteral("Секция"),
                                   QStringLiteral("Флаги"),
                                   QStringLiteral("Ед. изм."),
                                   QStringLiteral("Предмет расчета"),
                                   QStringLiteral("Способ расчета"),
                                   QStringLiteral("Поставщик"),
                                   QStringLiteral("Признак маркировки")};
    const auto any = [](const QStringList &row, const QStringList &names) {
        return std::any_of(row.cbegin(), row.cend(),
                           [&names](const QString &cell) { return names.contains(cell); });
    };
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        // A title row has a single field, so a data row that happens to start with the same text
        // is passed over.
        if (row.size() != 1)
            continue;
        if (titles50.contains(row.first()))
            return QStringLiteral("5.0");
        if (titles25.contains(row.first()))
            return QStringLiteral("2.5");
        // The bound keeps the header lookup inside the list when the title is the last row.
        if (row.first() == QStringLiteral("Таблица товаров. 1.1") && i + 1 < rows.size()) {
            // Must come before the check of `codes`: a header with a column from only50 may also
            // hold columns from `codes`, and would then be told as 2.5.
            if (any(rows.at(i + 1), only50))
                return QStringLiteral("5.0");
            if (any(rows.at(i + 1), codes))
                return QStringLiteral("2.5");
        }
    }
    return QString();
}

QString leftOutHeading(const QString &section, int count)
{
    return QCoreApplication::translate(
               "CsvFile", "Раздел «%1»: пропущены строки, которые таблица не может принять (%2):")
        .arg(section)
        .arg(count);
}

QString withoutLeftOutLines(const QString &text)
{
    // The heading with its two arguments as patterns, whatever its words.
    const QString section = QStringLiteral("\x01");
    const QString count = QStringLiteral("\x02");
    // The heading is built with a count of 0, and that digit is then swapped for the placeholder.
    // The escaping comes before the patterns go in, or it would turn them into literal text.
    QString pattern = QRegularExpression::escape(leftOutHeading(section, 0).replace(QLatin1Char('0'), count));
    // escape() puts a backslash before the placeholder as well, so the escaped form is what has to
    // be searched for.
    pattern.replace(QRegularExpression::escape(section), QStringLiteral(".*"));
    pattern.replace(QRegularExpression::escape(count), QStringLiteral("(\\d+)"));
    const QRegularExpression heading(QLatin1Char('^') + pattern + QLatin1Char('$'));

    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList kept;
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = heading.match(lines.at(i));
        if (!match.hasMatch()) {
            kept << lines.at(i);
            continue;
        }
        // The heading, the lines named, the line that counts the rest.
        const int n = match.captured(1).toInt();
        // Skips the list, while the loop's own step passes the heading. A count of 3 skips 3
        // lines; a count of 25 skips 20 named lines and the one with the remainder.
        i += qMin(n, namedBadLines) + (n > namedBadLines ? 1 : 0);
    }
    // No empty paragraphs where a list was.
    QString result = kept.join(QLatin1Char('\n')).trimmed();
    // One pass does not rescan what it has put in: four breaks become three, and only the next
    // pass makes them two.
    while (result.contains(QStringLiteral("\n\n\n")))
        result.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return result;
}
