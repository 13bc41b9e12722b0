#ifndef TABLEROWS_H
#define TABLEROWS_H

#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "core/table/freshmemory.h"
#include "core/table/rowstore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

// The rows of one device table: the current rows as shown and edited, and a
// snapshot of what the device is known to hold (empty when nothing is known;
// otherwise as long as the current rows, or shorter after a file longer than
// the read was taken over it).
//
// The snapshot is kept as the rows it covers plus the device's row for each
// row that is not wholly the device's: after a read of a million goods the
// two are one table, and an edit keeps one row apart instead of copying the
// table.
//
// A row (or cell) is changed when the snapshot is empty or lacks it (unless
// it is a placeholder row) or differs from the current row; Row's operator==
// is the table's comparison.
//
// The vectors belong to the model's (GUI) thread. Every change goes through
// the model's applyReset, so the worker thread of a table operation hands
// rows over queued and never waits for the GUI; the worker only reads the
// vectors while no change can be pending for them (the operations wait for
// each task, and with it for the changes it queued, before the next starts).
// Memory a saved row holds of its own: texts are shared with the table's rows.
template <typename Row> qint64 ownRowBytes(const Row &)
{
    return sizeof(Row);
}
inline qint64 ownRowBytes(const QStringList &row)
{
    return sizeof(QStringList) + row.size() * qint64(sizeof(void *)) + 16;
}

// Whether two rows are the same in every part, hidden ones included (the
// snapshot keeps a device row apart from the current row unless they are).
template <typename Row> bool sameWholeRow(const Row &a, const Row &b)
{
    return a == b;
}

// A row that stands for a place nobody filled (a record number a file
// skipped): with nothing known of the device there, it is no row to write.
template <typename Row> bool placeholderRow(const Row &)
{
    return false;
}

template <typename Row> class TableRows : public RowStore
{
public:
    explicit TableRows(AbstractTableModel *model) : model(model) {}

    const QVector<Row> &rows() const { return current; }
    int count() const { return current.size(); }
    const Row &at(int i) const { return current.at(i); }
    // The number of rows the snapshot covers (0: nothing is known).
    int snapshotCount() const { return knownCount; }
    // The device's copy of row i, or nullptr when nothing is known.
    const Row *snapshotRow(int i) const { return i >= 0 && i < knownCount ? &knownAt(i) : nullptr; }
    // The snapshot as a table of its own (for checks; it copies the rows).
    QVector<Row> snapshotRows() const
    {
        QVector<Row> rows;
        for (int i = 0; i < knownCount; ++i)
            rows.append(knownAt(i));
        return rows;
    }
    // Rows whose device copy is held apart from the current row.
    int rowsHeldApart() const { return apart.size(); }

    // An edit of one row on the GUI thread (setData); the caller emits dataChanged.
    Row &edit(int i)
    {
        if (i < knownCount && !apart.contains(i))
            apart.insert(i, current.at(i));
        return current[i];
    }

    bool isChanged(int i) const
    {
        if (i < knownCount) {
            const auto it = apart.constFind(i);
            return it != apart.constEnd() && !(current.at(i) == *it);
        }
        return !placeholderRow(current.at(i));
    }
    int changedCount() const { return changedRows().size(); }

    // Set by an import: rows added afterwards stay out of the snapshot.
    std::atomic_bool importedFlag{false};

    // Empties the table. `capacity`: room for the rows a read is about to
    // append, so that a long table does not grow by copying itself.
    // (Assigning empty vectors rather than clear(): clearing a vector that
    // shares its buffer with the other would first copy every row.)
    void clear(int capacity = 0)
    {
        model->applyReset([this, capacity] {
            model->editHistory()->clear();
            current = QVector<Row>();
            forget();
            if (capacity > 0) {
                current.reserve(capacity);
                FreshMemory::populate(current.constData(), qsizetype(capacity) * qsizetype(sizeof(Row)));
            }
        });
    }

    // Rows as read from the device: appended to the rows and the snapshot.
    // The model's rowCount must be the number of current rows.
    void appendRead(QVector<Row> batch) { appendBatch(std::move(batch), false); }

    // Rows that replace the current rows with no snapshot (every row changed).
    void replaceUnknown(QVector<Row> rows)
    {
        model->applyReset([this, rows = std::move(rows)] {
            model->editHistory()->clear();
            current = rows;
            forget();
        });
    }

    // Rows taken from a file: they replace the rows with no snapshot, or,
    // while the model imports over a read, they are edits over the rows read:
    // the snapshot stays, and rows past the file's last take the device's
    // values, as does a row for which keepRead(file row, device row) is true
    // (a row the file cannot show, such as a record the device holds empty).
    void replaceImported(QVector<Row> rows, std::function<bool(const Row &, const Row &)> keepRead = {})
    {
        if (!model->importsOverRead()) {
            replaceUnknown(std::move(rows));
            return;
        }
        model->applyReset([this, rows = std::move(rows), keepRead = std::move(keepRead)]() mutable {
            // The device's rows are what the file's rows go over, not edits
            // the user made before the open.
            model->editHistory()->clear();
            const auto device = [this](int i) -> const Row & {
                return i < knownCount ? knownAt(i) : current.at(i);
            };
            for (int i = 0; keepRead && i < rows.size() && i < current.size(); ++i) {
                if (keepRead(rows.at(i), device(i)))
                    rows[i] = device(i);
            }
            for (int i = rows.size(); i < current.size(); ++i)
                rows.append(device(i));
            // Only the rows the file changes keep the device's row apart.
            QHash<int, Row> deviceApart;
            for (int i = 0; i < knownCount; ++i) {
                if (!sameWholeRow(rows.at(i), device(i)))
                    deviceApart.insert(i, device(i));
            }
            current = std::move(rows);
            apart = std::move(deviceApart);
        });
    }

    // After a successful write: the device now holds the current rows.
    void acceptChanges()
    {
        model->applyReset([this] {
            knownCount = current.size();
            apart = QHash<int, Row>();
        });
    }

    // The rows to send: those the change rule marks, in table order. A write
    // takes this list before its first record, so it reads the snapshot only
    // while no accepted record can be pending for it.
    QVector<int> changedRows() const
    {
        QVector<int> changed;
        for (auto it = apart.constBegin(); it != apart.constEnd(); ++it) {
            if (!(current.at(it.key()) == it.value()))
                changed.append(it.key());
        }
        std::sort(changed.begin(), changed.end());
        for (int i = knownCount; i < current.size(); ++i) {
            if (!placeholderRow(current.at(i)))
                changed.append(i);
        }
        return changed;
    }

    // What one table's write got the device to hold, handed to the snapshot
    // as the write goes (every few hundred milliseconds, or sooner when many
    // rows wait) and when it ends, however it ends (done, stopped or failed),
    // so that at every moment exactly the rows the device does not hold stay
    // marked. Created and filled on the write's thread, which never waits for
    // the model's.
    using Parts = QVector<std::pair<int, std::function<Row(const Row &)>>>;
    class Accepted
    {
    public:
        explicit Accepted(TableRows &rows) : rows(rows) { since.start(); }
        Accepted(const Accepted &) = delete;
        Accepted &operator=(const Accepted &) = delete;
        ~Accepted()
        {
            handOver();
            rows.model->flushChanges();
        }
        // The device took row i as the grid shows it.
        void row(int i)
        {
            whole.append(i);
            ++total;
            handOverWhenDue();
        }
        // The device took part of row i: it now holds held(the row it held
        // before) there. `held` runs on the model's thread, where the
        // snapshot lives (the write's thread never reads it while a write
        // hands rows over).
        void part(int i, std::function<Row(const Row &)> held)
        {
            parts.append({i, std::move(held)});
            handOverWhenDue();
        }
        int count() const { return total; }

    private:
        static constexpr int batchRows = 4096;
        static constexpr qint64 intervalMs = 200;

        void handOverWhenDue()
        {
            if (whole.size() + parts.size() >= batchRows || since.elapsed() >= intervalMs)
                handOver();
        }
        void handOver()
        {
            rows.acceptWritten(std::exchange(whole, {}), std::exchange(parts, {}));
            since.restart();
        }

        TableRows &rows;
        QVector<int> whole;
        Parts parts;
        int total = 0;
        QElapsedTimer since;
    };

    // The device no longer holds what the snapshot says (e.g. after a reset of
    // its tables): every row counts as changed.
    void forgetSnapshot()
    {
        model->applyReset([this] { forget(); });
    }

    void revertToSnapshot() override
    {
        model->applyReset([this] {
            model->editHistory()->clear();
            importedFlag = false;
            if (knownCount == 0) {
                current = QVector<Row>();
                apart = QHash<int, Row>();
                return;
            }
            if (current.size() > knownCount)
                current.erase(current.begin() + knownCount, current.end());
            for (auto it = apart.constBegin(); it != apart.constEnd(); ++it)
                current[it.key()] = it.value();
            apart = QHash<int, Row>();
        });
    }

    // The plus button: a row at the end, in the snapshot too unless imported.
    void appendRow(const Row &row)
    {
        model->applyReset([this, row] {
            const bool inStep = knownCount == current.size();
            current.append(row);
            if (!importedFlag && inStep && (knownCount > 0 || current.size() == 1))
                ++knownCount;
        });
    }

    // The minus button.
    void removeLastRow()
    {
        model->applyReset([this] {
            if (!current.isEmpty())
                current.removeLast();
            shortenSnapshot(current.size());
        });
    }

    // The common read: clears the table, then reads records 0..n-1 with
    // readRecord(i) until the model's read is canceled, emitting step per
    // record and publishing every `batchSize` rows (0: all at the end).
    // Answers the number of records read. An exception from readRecord
    // propagates after the rows read before it are published.
    template <typename ReadRecord> int read(int n, int batchSize, ReadRecord readRecord)
    {
        // Whatever way the read ends, the batches it handed over reach the GUI.
        struct Flush
        {
            AbstractTableModel *model;
            ~Flush() { model->flushChanges(); }
        } flush{model};
        clear(n);
        importedFlag = false;
        QVector<Row> batch;
        if (batchSize > 0)
            batch.reserve(batchSize);
        int i = 0;
        try {
            for (; i < n && !model->takeReadCancel(); ++i) {
                batch.append(readRecord(i));
                emit model->step();
                if (batchSize > 0 && batch.size() >= batchSize) {
                    appendBatch(std::exchange(batch, {}), true);
                    batch.reserve(batchSize);
                }
            }
        } catch (...) {
            // A failed record ends the read; the records before it stay shown.
            appendRead(std::move(batch));
            throw;
        }
        appendRead(std::move(batch));
        return i;
    }

    std::shared_ptr<State> saveRows(const QVector<int> &rows) const override
    {
        auto state = std::make_shared<RowsState>();
        state->count = current.size();
        state->knownCount = knownCount;
        state->requested = rows;
        for (int i : rows) {
            if (i < 0 || i >= current.size())
                continue;
            Entry entry{i, current.at(i), i < knownCount, Row()};
            if (entry.hasKnown)
                entry.known = knownAt(i);
            state->entries.append(std::move(entry));
        }
        return state;
    }

    void restoreRows(const State &state) override
    {
        const auto &saved = static_cast<const RowsState &>(state);
        const bool forgotten = knownCount == 0 && !current.isEmpty();
        if (saved.count == current.size() && (forgotten || saved.knownCount == knownCount)) {
            // The same rows: only values change, which a view takes row by row.
            int first = -1, last = -1;
            for (const Entry &entry : saved.entries) {
                if (entry.row >= current.size() || current.at(entry.row) == entry.current)
                    continue;
                edit(entry.row) = entry.current;
                first = first < 0 ? entry.row : qMin(first, entry.row);
                last = qMax(last, entry.row);
            }
            if (first >= 0) {
                emit model->dataChanged(model->index(first, 0), model->index(last, model->columnCount() - 1));
            }
            return;
        }
        // The plus or minus button: the length changes, the snapshot with it.
        model->applyReset([this, &saved, forgotten] {
            while (current.size() > saved.count)
                current.removeLast();
            shortenSnapshot(current.size());
            if (!forgotten)
                shortenSnapshot(saved.knownCount);
            for (const Entry &entry : saved.entries) {
                if (entry.row == current.size())
                    current.append(entry.current);
                else if (entry.row < current.size() && !(current.at(entry.row) == entry.current))
                    edit(entry.row) = entry.current;
                if (!forgotten && entry.hasKnown && entry.row == knownCount && entry.row < current.size()) {
                    ++knownCount;
                    setKnown(entry.row, entry.known);
                }
            }
            if (knownCount > 0 && knownCount != current.size())
                forget();
        });
    }

    bool matches(const State &state) const override
    {
        const auto &saved = static_cast<const RowsState &>(state);
        if (saved.count != current.size())
            return false;
        for (const Entry &entry : saved.entries) {
            if (!(current.at(entry.row) == entry.current))
                return false;
        }
        return true;
    }

    bool hasSnapshot() const override { return knownCount > 0; }

    QVariant snapshotData(const QModelIndex &index, int role) const override
    {
        const int i = index.row();
        if (i < 0 || i >= knownCount)
            return QVariant();
        if (!isChanged(i))
            return model->data(index, role);
        // The model shows a row only from the current rows: let it show the
        // device's row, held apart since the rows differ, for a moment.
        auto *self = const_cast<TableRows *>(this);
        Row &device = self->apart[i];
        std::swap(self->current[i], device);
        const QVariant value = model->data(index, role);
        std::swap(self->current[i], device);
        return value;
    }

    void settleRow(int row) override
    {
        if (row < 0 || row >= knownCount || !isChanged(row))
            return;
        for (int column = 0, columns = model->columnCount(); column < columns; ++column) {
            const QModelIndex index = model->index(row, column);
            for (int role : {int(Qt::EditRole), int(Qt::CheckStateRole)}) {
                if (snapshotData(index, role) != model->data(index, role))
                    return;
            }
        }
        current[row] = apart.take(row);
        emit model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
    }

private:
    // Rows the device took become their snapshot rows. A row past the
    // snapshot's end extends it, with the rows before it: a write goes in
    // table order, so those were taken too or are rows no write sends. Rows
    // change in place: a view keeps its place while a write goes on.
    void acceptWritten(QVector<int> whole, Parts parts)
    {
        if (whole.isEmpty() && parts.isEmpty())
            return;
        model->applyUpdate(
            [this, whole = std::move(whole), parts = std::move(parts)] {
                // A part of a row is known only where the row's other part was.
                const int knownBefore = knownCount;
                int first = current.size();
                int last = -1;
                const auto take = [&](int i, const Row &held) {
                    if (i < 0 || i >= current.size())
                        return;
                    knownCount = qMax(knownCount, i + 1);
                    setKnown(i, held);
                    first = qMin(first, i);
                    last = qMax(last, i);
                };
                for (int i : whole)
                    take(i, i < current.size() ? current.at(i) : Row());
                for (const auto &part : parts) {
                    if (part.first < knownBefore) {
                        const Row held = part.second(knownAt(part.first));
                        take(part.first, held);
                    }
                }
                // Rows the snapshot took in on the way change their marks too.
                if (knownCount > knownBefore)
                    first = qMin(first, knownBefore);
                if (last >= 0)
                    emit model->dataChanged(model->index(first, 0),
                                            model->index(last, model->columnCount() - 1));
            },
            true);
    }

    struct Entry
    {
        int row;
        Row current;
        bool hasKnown;
        Row known;
    };

    class RowsState : public State
    {
    public:
        int count = 0;
        int knownCount = 0;
        QVector<Entry> entries;
        QVector<int> requested;

        qint64 bytes() const override
        {
            qint64 n = sizeof(*this) + entries.capacity() * qint64(sizeof(Entry)) +
                       requested.capacity() * qint64(sizeof(int));
            for (const Entry &entry : entries)
                n += ownRowBytes(entry.current) - qint64(sizeof(Row)) +
                     (entry.hasKnown ? ownRowBytes(entry.known) - qint64(sizeof(Row)) : 0);
            return n;
        }
        QVector<int> rows() const override { return requested; }
    };

    void appendBatch(QVector<Row> batch, bool mayWait)
    {
        if (batch.isEmpty())
            return;
        const int n = batch.size();
        model->applyAppend(
            n,
            [this, batch = std::move(batch)]() mutable {
                // Rows read are the device's: the snapshot covers them
                // without a copy, as long as it covered every row before.
                const bool inStep = knownCount == current.size();
                appendAll(current, std::move(batch));
                if (inStep)
                    knownCount = current.size();
            },
            mayWait);
    }

    // Row by row: operator+= on an empty vector would adopt the batch's small
    // buffer and drop the room reserved for the read. Moved when the batch is
    // done with, so that no row's strings are touched on the way.
    static void appendAll(QVector<Row> &to, const QVector<Row> &rows)
    {
        for (const Row &row : rows)
            to.append(row);
    }
    static void appendAll(QVector<Row> &to, QVector<Row> &&rows)
    {
        for (Row &row : rows)
            to.append(std::move(row));
    }

    // The device's row i of a snapshot that covers it.
    const Row &knownAt(int i) const
    {
        const auto it = apart.constFind(i);
        return it != apart.constEnd() ? *it : current.at(i);
    }

    // The device holds `held` as row i (< knownCount, < the rows' count).
    void setKnown(int i, const Row &held)
    {
        if (sameWholeRow(held, current.at(i)))
            apart.remove(i);
        else
            apart.insert(i, held);
    }

    void shortenSnapshot(int count)
    {
        while (knownCount > count)
            apart.remove(--knownCount);
    }

    void forget()
    {
        knownCount = 0;
        apart = QHash<int, Row>();
    }

    AbstractTableModel *model;
    QVector<Row> current;
    // The snapshot: rows 0..knownCount-1 are the device's as the current
    // rows are, except those in `apart`, which hold the device's row.
    int knownCount = 0;
    QHash<int, Row> apart;
};

#endif // TABLEROWS_H
