#ifndef TABLECELLS_H
#define TABLECELLS_H

#include "core/table/abstracttablemodel.h"

#include <QPair>
#include <QVariant>
#include <QVector>

// One cell as the grid holds it: what the editor gets and the check mark.
using Cell = QPair<QVariant, QVariant>;
using Table = QVector<QVector<Cell>>;

inline Cell cell(const AbstractTableModel *model, int row, int column)
{
    const QModelIndex index = model->index(row, column);
    return {model->data(index, Qt::EditRole), model->data(index, Qt::CheckStateRole)};
}

inline Table tableOf(const AbstractTableModel *model)
{
    Table table;
    for (int r = 0; r < model->rowCount(); ++r) {
        QVector<Cell> row;
        for (int c = 0; c < model->columnCount(); ++c)
            row.append(cell(model, r, c));
        table.append(row);
    }
    return table;
}

// Edits a few rows of every table of two rows or more the way a user would,
// with values the table itself holds: rows 0 and 1 swap their editable cells
// and the last row takes row 0's.
inline void editFewRows(const QVector<AbstractTableModel *> &tables)
{
    for (AbstractTableModel *model : tables) {
        const int rows = model->rowCount();
        if (rows < 2)
            continue;
        const Table before = tableOf(model);
        const auto put = [model](int row, const QVector<Cell> &values) {
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(row, c);
                const Qt::ItemFlags flags = model->flags(index);
                if (flags & Qt::ItemIsUserCheckable)
                    model->setData(index, values.at(c).second, Qt::CheckStateRole);
                else if (flags & Qt::ItemIsEditable)
                    model->setData(index, values.at(c).first, Qt::EditRole);
            }
        };
        put(0, before.at(1));
        put(1, before.at(0));
        if (rows > 2)
            put(rows - 1, before.at(0));
    }
}

#endif // TABLECELLS_H
