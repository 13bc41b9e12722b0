/*
 * Finds the rows of a table that match a text and keeps them as an ascending row list, a parallel
 * list of column masks and a bit per row. A new text starts a background search at once, while
 * table changes wait for a quiet moment or, for small edits, patch the result in place. Each start
 * raises a generation number and cancels the search before it, so a late result is recognized and
 * dropped. finish() gives a caller the current result without waiting for the timer or the worker.
 */
#include "models/tablesearch.h"

#include <QtConcurrent>

#include <algorithm>

namespace {
// Changes of the table (edits, a read's batches) are searched again once
// none has come for this long.
constexpr int settleMs = 250;
// How often a search looks for its cancel, in rows.
constexpr int cancelCheckRows = 4096;
// Tables this long are searched in two halves on two threads.
constexpr int splitRows = 100000;
// Edits of more rows than this are searched again as a whole.
constexpr int editedRowsLimit = 1000;
} // namespace

TableSearch::TableSearch(AbstractTableModel *table, QObject *parent) : QObject(parent), m_table(table)
{
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(settleMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &TableSearch::start);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        // A search overtaken by a newer one (or finished here) is dropped.
        if (!m_watcher.isCanceled() && m_watcher.result().generation == m_generation)
            take(m_watcher.result());
    });
    // Without a table the object still works: a search just yields an empty result.
    if (table) {
        connect(table, &QAbstractItemModel::modelReset, this, &TableSearch::scheduleAfterChange);
        connect(table, &QAbstractItemModel::layoutChanged, this, &TableSearch::scheduleAfterChange);
        connect(table, &QAbstractItemModel::dataChanged, this, &TableSearch::rowsEdited);
        connect(table, &QAbstractItemModel::rowsInserted, this, &TableSearch::scheduleAfterChange);
        connect(table, &QAbstractItemModel::rowsRemoved, this, &TableSearch::scheduleAfterChange);
    }
}

// The worker runs code that reads the table, so it is told to stop and waited for before the
// object goes.
TableSearch::~TableSearch()
{
    if (m_cancel)
        *m_cancel = true;
    m_watcher.waitForFinished();
}

void TableSearch::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    start();
}

void TableSearch::scheduleAfterChange()
{
    if (m_text.isEmpty())
        return;
    // Set already while the timer waits, so rowsEdited stops patching the old result and finish()
    // knows there is work to do. Each further change restarts the timer.
    m_searching = true;
    m_changeTimer.start();
}

void TableSearch::rowsEdited(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (m_text.isEmpty())
        return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // Patching needs a settled result that covers the rows. An edit of 1000 rows (last - first =
    // 999) is still patched; 1001 rows are searched again as a whole.
    if (m_searching || !m_table || first < 0 || last >= m_result.hit.size() ||
        last - first >= editedRowsLimit) {
        scheduleAfterChange();
        return;
    }
    const AbstractTableModel::RowMatcher matcher = m_table->textMatcher(m_text);
    for (int row = first; row <= last; ++row) {
        const quint64 mask = matcher(row);
        // The position found is where the row stands or where it belongs, so the list stays
        // sorted. With rows {2, 5, 9}, losing 5 removes index 1, and a new match in 7 is then
        // inserted at index 1, giving {2, 7, 9}.
        const auto it = std::lower_bound(m_result.rows.begin(), m_result.rows.end(), row);
        const int at = int(it - m_result.rows.begin());
        if (m_result.hit.testBit(row)) {
            if (mask) {
                m_result.masks[at] = mask;
            } else {
                m_result.rows.remove(at);
                m_result.masks.remove(at);
                m_result.hit.clearBit(row);
            }
        } else if (mask) {
            m_result.rows.insert(at, row);
            m_result.masks.insert(at, mask);
            m_result.hit.setBit(row);
        }
    }
    emit finished();
}

void TableSearch::start()
{
    m_changeTimer.stop();
    if (m_cancel)
        *m_cancel = true;
    // Raised even when no worker starts, so an older search that ends after the text was cleared
    // cannot bring its rows back.
    ++m_generation;
    if (m_text.isEmpty() || !m_table) {
        m_cancel.reset();
        take(Result());
        return;
    }
    m_searching = true;
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const AbstractTableModel::RowMatcher matcher = m_table->textMatcher(m_text);
    const int rows = m_table->rowCount();
    // The worker holds its own reference to the flag, which stays alive after m_cancel moves on to
    // the next search.
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    const int generation = m_generation;
    m_watcher.setFuture(QtConcurrent::run([matcher, rows, cancel, generation] {
        Result result = run(matcher, rows, *cancel);
        result.generation = generation;
        return result;
    }));
}

// Brings the result up to date on the calling thread, blocking until it is done. The background
// search is canceled and outdated first, so it cannot overwrite this result later.
void TableSearch::finish()
{
    if (!m_searching)
        return;
    if (m_cancel)
        *m_cancel = true;
    m_cancel.reset();
    m_changeTimer.stop();
    ++m_generation;
    if (m_text.isEmpty() || !m_table) {
        take(Result());
        return;
    }
    const std::atomic_bool never{false};
    take(run(m_table->textMatcher(m_text), m_table->rowCount(), never));
}

TableSearch::Result TableSearch::run(const AbstractTableModel::RowMatcher &matcher, int rows,
                                     const std::atomic_bool &canceled)
{
    // A long table in two halves at once (the matcher may run on any thread).
    const auto part = [&matcher, &canceled](int from, int to, Result &into) {
        for (int row = from; row < to; ++row) {
            // The flag is read once per 4096 rows, which keeps the check cheap.
            if (row % cancelCheckRows == 0 && canceled)
                return;
            const quint64 mask = matcher(row);
            if (mask) {
                into.rows.append(row);
                into.masks.append(mask);
            }
        }
    };
    Result first;
    Result second;
    // 250000 rows split into 0-124999 here and 125000-249999 on another thread; 99999 rows stay in
    // one piece.
    const int half = rows >= splitRows ? rows / 2 : rows;
    QFuture<void> other;
    if (half < rows)
        other = QtConcurrent::run([&] { part(half, rows, second); });
    part(0, half, first);
    // The other half writes to locals of this function, so it must end before any return. With no
    // second half this returns at once.
    other.waitForFinished();
    if (canceled)
        return Result();
    // Every row of the second half is greater than those of the first, so appending keeps the
    // order the binary searches rely on.
    first.rows += second.rows;
    first.masks += second.masks;
    first.rows.squeeze();
    first.masks.squeeze();
    // One bit per table row, matching or not; its size also serves as the row limit in rowsEdited
    // and columnsOf.
    first.hit.resize(rows);
    for (const int row : qAsConst(first.rows))
        first.hit.setBit(row);
    return first;
}

void TableSearch::take(Result result)
{
    m_result = std::move(result);
    m_searching = false;
    emit finished();
}

quint64 TableSearch::columnsOf(int row) const
{
    // The bit test answers most quickly for a row without a match, and guarantees that the search
    // below finds the row.
    if (row < 0 || row >= m_result.hit.size() || !m_result.hit.testBit(row))
        return 0;
    const auto it = std::lower_bound(m_result.rows.cbegin(), m_result.rows.cend(), row);
    return m_result.masks.at(int(it - m_result.rows.cbegin()));
}

int TableSearch::rowCount(quint64 columns) const
{
    // Rows are stored only with a nonzero mask, so for all columns the list length is already the
    // count.
    if (columns == allColumns)
        return m_result.rows.size();
    return int(std::count_if(m_result.masks.cbegin(), m_result.masks.cend(),
                             [columns](quint64 mask) { return (mask & columns) != 0; }));
}

int TableSearch::cellCount(quint64 columns) const
{
    int n = 0;
    // A row counts once per matching column: a mask with bits 0 and 2 adds 2 here, but only 1 in
    // rowCount.
    for (const quint64 mask : m_result.masks)
        n += qPopulationCount(mask & columns);
    return n;
}
