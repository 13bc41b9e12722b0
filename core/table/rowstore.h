#ifndef ROWSTORE_H
#define ROWSTORE_H

#include <QModelIndex>
#include <QVariant>
#include <QVector>

#include <memory>

// Whole-row states of a table, for undo and for putting back the device's
// values. A state holds the chosen rows exactly as they were (their values
// and, through the snapshot rows, their colours) and the table's length, so
// that an undo brings a value back as it was and undoes the plus and minus
// buttons too. GUI thread only.
class RowStore
{
public:
    class State
    {
    public:
        virtual ~State() = default;
        // Rough memory the state holds of its own, for the history's budget.
        virtual qint64 bytes() const = 0;
        // The rows the state was asked for, those past the table's end included.
        virtual QVector<int> rows() const = 0;
    };

    virtual ~RowStore() = default;

    // The state of `rows` (ascending) and of the table's length. A row past
    // the end holds nothing but stays asked for: the undo of a plus button
    // saves the row the button added, before taking it away.
    virtual std::shared_ptr<State> saveRows(const QVector<int> &rows) const = 0;
    // Puts the table's length and the state's rows back as saved.
    virtual void restoreRows(const State &state) = 0;
    // True when the current rows are as the state holds them.
    virtual bool matches(const State &state) const = 0;

    // The table holds what the device holds (read, or written since).
    virtual bool hasSnapshot() const = 0;
    // The device's value of a cell (invalid without a snapshot row).
    virtual QVariant snapshotData(const QModelIndex &index, int role) const = 0;
    // A row that shows what the device holds takes the device's row whole,
    // hidden parts included, so it no longer counts as changed.
    virtual void settleRow(int row) = 0;
    // Drops every change: the rows become what the device holds (no rows,
    // or no values, when nothing of it is known). Cheap for a long table:
    // only the rows held apart are copied back.
    virtual void revertToSnapshot() = 0;
};

#endif // ROWSTORE_H
