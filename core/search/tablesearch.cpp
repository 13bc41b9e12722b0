/*
 * Finds the rows of a table that match one or two texts and keeps the answer as a bit per row, a
 * running count per word of bits and a list of masks for the matching rows alone. A new text
 * starts a search on a worker thread at once, while changes of the table first wait for a timer,
 * except small edits, which are patched into the last result. Each search has its own cancel flag
 * and a generation number, by which overtaken results are dropped. Every whole result enters
 * through take(), which emits finished().
 */
#include "core/search/tablesearch.h"

#include "core/table/freedmemory.h"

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
    // The generation is compared in this object's thread; the worker only carries a copy of the
    // number it was started with.
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        // A search overtaken by a newer one (or finished here) is dropped.
        if (!m_watcher.isCanceled() && m_watcher.result().generation == m_generation)
            take(m_watcher.result());
    });
    if (table) {
        connect(table, &QAbstractItemModel::modelReset, this, &TableSearch::scheduleAfterChange);
        connect(table, &QAbstractItemModel::layoutChanged, this, &TableSearch::scheduleAfterChange);
        connect(table, &QAbstractItemModel::dataChanged, this, &TableSearch::rowsEdited);
        connect(table, &QAbstractItemModel::rowsInserted, this, &TableSearch::scheduleAfterChange);
        connect(table, &QAbstractItemModel::rowsRemoved, this, &TableSearch::scheduleAfterChange);
    }
}

TableSearch::~TableSearch()
{
    // The flag makes the worker stop at its next check, and the wait ensures that it no longer
    // calls the matcher once this object is gone.
    if (m_cancel)
        *m_cancel = true;
    m_watcher.waitForFinished();
}

void TableSearch::setText(const QString &text, const QString &alsoText)
{
    const QString other = alsoText == text ? QString() : alsoText;
    if (text == m_text && other == m_alsoText)
        return;
    m_text = text;
    m_alsoText = other;
    start();
}

// Needs a table, so callers test m_table first. With two texts the masks are joined bit by bit: 1
// from the first and 4 from the second give 5.
AbstractTableModel::RowMatcher TableSearch::matcher() const
{
    AbstractTableModel::RowMatcher first = m_table->textMatcher(m_text);
    if (m_alsoText.isEmpty())
        return first;
    AbstractTableModel::RowMatcher second = m_table->textMatcher(m_alsoText);
    return [first, second](int row) { return first(row) | second(row); };
}

void TableSearch::scheduleAfterChange()
{
    if (m_text.isEmpty())
        return;
    // Set before the timer fires, so that finish() knows the result is out of date and
    // rowsEdited() does not patch it.
    m_searching = true;
    m_changeTimer.start();
}

void TableSearch::rowsEdited(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (m_text.isEmpty())
        return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // A search under way may have read these rows before the edit, so patching the old result
    // would not do. Rows beyond the searched range have no bits to patch.
    if (m_searching || !m_table || first < 0 || last >= m_result.rows || last - first >= editedRowsLimit) {
        scheduleAfterChange();
        return;
    }
    const AbstractTableModel::RowMatcher matcher = this->matcher();
    for (int row = first; row <= last; ++row) {
        const quint64 mask = matcher(row);
        // Serves both as the index of the row's mask and, for a row without one, as the index
        // where it must be inserted to keep the masks in row order.
        const int at = m_result.place(row);
        if (m_result.has(row)) {
            if (mask) {
                m_result.masks[at] = mask;
            } else {
                m_result.masks.remove(at);
                m_result.setBit(row, false);
            }
        } else if (mask) {
            m_result.masks.insert(at, mask);
            m_result.setBit(row, true);
        }
    }
    emit finished();
}

// Counts the matching rows before `row`. For row 70 that is before[1], the matches in rows 0 to
// 63, plus the set bits for rows 64 to 69.
int TableSearch::Result::place(int row) const
{
    const int word = row / 64;
    const quint64 lower = (quint64(1) << (row % 64)) - 1;
    return before.at(word) + qPopulationCount(bits.at(word) & lower);
}

void TableSearch::Result::setBit(int row, bool on)
{
    const quint64 bit = quint64(1) << (row % 64);
    quint64 &word = bits[row / 64];
    if (bool(word & bit) == on)
        return;
    // The word's own running count stays, since it covers only earlier words; each later one moves
    // by one.
    word ^= bit;
    for (int w = row / 64 + 1; w < before.size(); ++w)
        before[w] += on ? 1 : -1;
}

void TableSearch::start()
{
    m_changeTimer.stop();
    if (m_cancel)
        *m_cancel = true;
    ++m_generation;
    if (m_text.isEmpty() || !m_table) {
        m_cancel.reset();
        take(Result());
        return;
    }
    m_searching = true;
    // A new flag for each search: clearing the old one would let the overtaken worker run on.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const AbstractTableModel::RowMatcher matcher = this->matcher();
    const int rows = m_table->rowCount();
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    const int generation = m_generation;
    m_watcher.setFuture(QtConcurrent::run([matcher, rows, cancel, generation] {
        Result result = run(matcher, rows, *cancel);
        result.generation = generation;
        return result;
    }));
}

// Brings the result up to date before returning, by searching in the calling thread. The raised
// generation keeps the background search from replacing it later.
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
    take(run(matcher(), m_table->rowCount(), never));
}

TableSearch::Result TableSearch::run(const AbstractTableModel::RowMatcher &matcher, int rows,
                                     const std::atomic_bool &canceled)
{
    Result result;
    result.rows = rows;
    result.bits.resize((rows + 63) / 64);
    // A long table in two parts at once (the matcher may run on any thread),
    // parted at a word of bits; each part keeps its rows' masks.
    quint64 *const bitWords = result.bits.data();
    // The halves write to different words through a pointer taken beforehand, so they need no lock
    // and QVector cannot detach under them.
    const auto part = [&matcher, &canceled, bitWords, rows](int fromWord, int toWord,
                                                            QVector<quint64> &masks) {
        for (int word = fromWord; word < toWord; ++word) {
            if (word % (cancelCheckRows / 64) == 0 && canceled)
                return;
            quint64 bits = 0;
            for (int row = word * 64; row < qMin(rows, word * 64 + 64); ++row) {
                if (const quint64 mask = matcher(row)) {
                    bits |= quint64(1) << (row % 64);
                    masks.append(mask);
                }
            }
            bitWords[word] = bits;
        }
    };
    const int words = result.bits.size();
    // 100000 rows make 1563 words, so the first half takes words 0 to 780, rows 0 to 49983.
    const int half = rows >= splitRows ? words / 2 : words;
    QVector<quint64> first;
    QVector<quint64> second;
    QFuture<void> other;
    if (half < words)
        other = QtConcurrent::run([&] { part(half, words, second); });
    part(0, half, first);
    // Waited for even after a cancel, because the other thread uses local variables of this call
    // by reference.
    other.waitForFinished();
    if (canceled)
        return Result();
    result.masks.reserve(first.size() + second.size());
    result.masks += first;
    result.masks += second;
    result.before.resize(words);
    int shown = 0;
    // Matches of 3, 5 and 2 in three words give running counts of 0, 3 and 8.
    for (int word = 0; word < words; ++word) {
        result.before[word] = shown;
        shown += qPopulationCount(result.bits.at(word));
    }
    return result;
}

void TableSearch::take(Result result)
{
    m_result = std::move(result);
    // The last result and the parts the workers put together.
    FreedMemory::release();
    m_searching = false;
    emit finished();
}

quint64 TableSearch::columnsOf(int row) const
{
    return m_result.has(row) ? m_result.masks.at(m_result.place(row)) : 0;
}

int TableSearch::rowCount(quint64 columns) const
{
    // Only masks other than zero are ever stored, so their number is the number of matching rows.
    if (columns == allColumns)
        return m_result.masks.size();
    return int(std::count_if(m_result.masks.cbegin(), m_result.masks.cend(),
                             [columns](quint64 mask) { return (mask & columns) != 0; }));
}

// A row with mask 5 adds 2 for `columns` 7 but 1 for `columns` 4.
int TableSearch::cellCount(quint64 columns) const
{
    int n = 0;
    for (const quint64 mask : m_result.masks)
        n += qPopulationCount(mask & columns);
    return n;
}
