#ifndef PRICECELLCHECK_H
#define PRICECELLCHECK_H

#include "core/table/viewdescription.h"

#include <QString>
#include <QVector>

class AbstractTableModel;

// A price list's value for one goods column, checked by the column's own
// editor rules (the model's ViewDescription), as typing or a paste would be:
// the text to put into the cell and the text to show, or why it cannot go in.
class PriceCellCheck
{
public:
    // `goods` and its description: the columns' editors, and which column is a check box.
    PriceCellCheck(const AbstractTableModel *goods, const ViewDescription &view);

    struct Value
    {
        QString input; // what goes into the cell (as BlockEdit takes a pasted text)
        QString shown; // what the grid will show (a price in the user's locale: «83,00»)
        QString why;   // empty when the value can go in
    };
    // `text` as the list gives it; the price after the markup and rounding.
    Value check(int column, const QString &text, double markupPercent = 0, int roundKopecks = 1) const;

    // A number as price lists write it: «1 234,50», «1234.5», «99,90 ₽»,
    // «12 руб.»; false for anything else.
    static bool parseNumber(const QString &text, double *value);
    // Rubles with the markup, rounded half up to `roundKopecks`; -1 when the
    // result is beyond any price.
    static qint64 adjustedKopecks(double rubles, double markupPercent, int roundKopecks);
    static QString rublesText(qint64 kopecks);

private:
    Value checkText(const CellEditor &editor, const QString &text) const;

    ViewDescription m_view;
    QVector<bool> m_checkable;
};

#endif // PRICECELLCHECK_H
