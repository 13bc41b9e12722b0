#ifndef CELLSEARCH_H
#define CELLSEARCH_H

#include <QString>
#include <QVariant>

// The text rules shared by finding, filtering and sorting cells.
namespace CellSearch {

// The text a grid cell shows for a display value, as the view's default
// delegate writes it (numbers in the user's locale).
QString displayedText(const QVariant &value);

// Orders texts as a reader of a Russian list expects: letter case ignored,
// "ё" beside "е"; texts equal that way are ordered by their code units, so
// the order is total. Negative, zero or positive.
int compareTexts(const QString &a, const QString &b);

// Orders texts of decimal digits by the number they spell (leading zeros
// ignored), others after them as texts.
int compareDigitTexts(const QString &a, const QString &b);

// True when `text` can only be part of a number: digits, a point, a comma,
// a minus and the spaces that group digits.
bool couldBeNumberPart(const QString &text);

} // namespace CellSearch

#endif // CELLSEARCH_H
