#ifndef CELLSEARCH_H
#define CELLSEARCH_H

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVector>

#include <array>
#include <functional>

// The text rules shared by finding, filtering and sorting cells.
namespace CellSearch {

// The text a grid cell shows for a display value, as the view's default
// delegate writes it (numbers in the user's locale).
QString displayedText(const QVariant &value);

// Orders texts as a reader of a Russian list expects: letter case ignored,
// "ё" as "е". Negative, zero (equal that way) or positive.
int compareTexts(const QString &a, const QString &b);

// True when `text` can only be part of a number: digits, a point, a comma,
// a minus and the spaces that group digits.
bool couldBeNumberPart(const QString &text);

// Sorts table rows stably by a whole-number key of each row.
void sortByKeys(QVector<int> &rows, const std::function<qint64(int row)> &key, Qt::SortOrder order);
// The same with the keys given: `keys[i]` is the key of `rows[i]`.
void sortByKeys(QVector<int> &rows, const QVector<qint64> &keys, Qt::SortOrder order);

// The case-folded form of each UTF-16 code unit, as QChar::toCaseFolded
// gives it; surrogates stay as they are.
const std::array<ushort, 0x10000> &caseFoldTable();

// Sorts table rows stably by a text of each row in the order of
// compareTexts, after a whole-number group of each row (groups ascending
// come first in ascending order). For a long table: the rows are ordered by
// eight characters at a time held beside the row numbers, then the rows that
// agree so far by the next eight, so the texts are read once per pass in
// row order, not at random once per comparison. `text` is asked once per
// row, on up to two threads at once; the texts it shows must stay as and
// where they are until the sort returns.
void sortByTexts(QVector<int> &rows, const std::function<QStringView(int row)> &text,
                 const std::function<quint32(int row)> &group, Qt::SortOrder order);

} // namespace CellSearch

#endif // CELLSEARCH_H
