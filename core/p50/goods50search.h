#ifndef GOODS50SEARCH_H
#define GOODS50SEARCH_H

#include "core/p50/commodity50row.h"
#include "core/p50/goodscodes50.h"
#include "core/table/abstracttablemodel.h"

#include <QVector>

// Finding and sorting in a 5.0 goods base of up to a million rows: cells
// are tested and compared on the rows themselves, with the texts the grid
// shows for them, but without making a QVariant or a text per cell.
class Goods50Search
{
public:
    // A column that shows the text of a code from `list` (`unknown` for a
    // code the list lacks).
    struct ListColumn
    {
        int column;
        int number; // which of the row's numbers
        const GoodsCodes50::CodeList *list;
    };

    // A column that shows a whole number as it is.
    struct NumberColumn
    {
        int column;
        int number; // which of the row's numbers
    };

    Goods50Search(QVector<ListColumn> lists, QVector<NumberColumn> numbers, QString unknown);

    AbstractTableModel::RowMatcher matcher(const QVector<Commodity50Row> &rows, const QString &text) const;
    void sortRows(const QVector<Commodity50Row> &all, QVector<int> &rows, int column,
                  Qt::SortOrder order) const;

private:
    QVector<ListColumn> m_lists;
    QVector<NumberColumn> m_numbers;
    QString m_unknown;
};

#endif // GOODS50SEARCH_H
