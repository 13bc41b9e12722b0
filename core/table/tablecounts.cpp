/*
 * Keeps a changed bit and an invalid bit per row, with totals that match the set bits. Small edits
 * update the bits at once; a new model or a change of shape only raises a flag, and the next
 * refresh() counts from scratch. Several resets in a row thus cost one recount, made when the
 * counts are wanted.
 */
#include "core/table/tablecounts.h"

#include "core/table/abstracttablemodel.h"

namespace {
// An edit of more rows than this is recounted as a whole.
constexpr int editedRowsLimit = 1000;
} // namespace

TableCounts::TableCounts(QObject *parent) : QObject(parent) {}

void TableCounts::follow(AbstractTableModel *model)
{
    for (const auto &link : qAsConst(links))
        disconnect(link);
    links.clear();
    counted = model;
    // The bits still describe the former model, so no edit may be counted into them before a whole
    // recount.
    recountAll = true;
    if (model) {
        links << connect(model, &QAbstractItemModel::dataChanged, this, &TableCounts::rowsEdited)
              << connect(model, &QAbstractItemModel::modelReset, this, &TableCounts::reshaped)
              << connect(model, &QAbstractItemModel::rowsInserted, this, &TableCounts::reshaped)
              << connect(model, &QAbstractItemModel::rowsRemoved, this, &TableCounts::reshaped)
              << connect(model, &QAbstractItemModel::rowsMoved, this, &TableCounts::reshaped)
              << connect(model, &QAbstractItemModel::layoutChanged, this, &TableCounts::reshaped);
    }
    emit outdated();
}

AbstractTableModel *TableCounts::model() const
{
    return counted;
}

void TableCounts::reshaped()
{
    recountAll = true;
    emit outdated();
}

void TableCounts::rowsEdited(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Edits while a whole recount is due are taken in by it.
    if (!recountAll) {
        const int first = topLeft.row();
        const int last = bottomRight.row();
        // rows() is the bit arrays' length at the last recount, so a row past it has no bit to
        // test. An edit of rows 0 to 999 is counted here; 0 to 1000 waits for refresh().
        if (first < 0 || last >= rows() || last - first >= editedRowsLimit) {
            recountAll = true;
        } else {
            for (int row = first; row <= last; ++row)
                countRow(row);
        }
    }
    emit outdated();
}

void TableCounts::countRow(int row)
{
    const bool changed = counted->isRowChanged(row);
    // Only a flipped bit moves the total, so counting the same row twice adds nothing.
    if (changed != changedRows.testBit(row)) {
        changedRows.setBit(row, changed);
        changedTotal += changed ? 1 : -1;
    }
    const bool invalid = counted->isRowInvalid(row);
    if (invalid != invalidRows.testBit(row)) {
        invalidRows.setBit(row, invalid);
        invalidTotal += invalid ? 1 : -1;
    }
}

void TableCounts::refresh()
{
    if (!recountAll)
        return;
    recountAll = false;
    const int n = counted ? counted->rowCount() : 0;
    // countRow adjusts what is there, so bits and totals must both start from zero.
    changedRows.fill(false, n);
    invalidRows.fill(false, n);
    changedTotal = 0;
    invalidTotal = 0;
    for (int row = 0; row < n; ++row)
        countRow(row);
}
