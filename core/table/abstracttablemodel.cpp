/*
 * Carries row changes to the model's own thread and supplies the default searching, sorting and
 * barcode grouping for tables. A change made on that thread runs directly; from another it joins a
 * queue under pendingMutex, and a posted runPending later runs the whole queue in order. The
 * problem texts have a mutex of their own, since worker and GUI thread both use them. The search,
 * sort and barcode defaults work through data() and index().
 */
#include "core/table/abstracttablemodel.h"

#include "core/search/cellsearch.h"
#include "core/table/edithistory.h"
#include "core/table/rowstore.h"

#include <QHashFunctions>
#include <QStringView>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// How long appends from a worker may wait for the GUI thread: rows still
// arrive fifty times a second.
constexpr qint64 wakeUpIntervalMs = 20;
} // namespace

void AbstractTableModel::runOnOwnThread(std::function<void()> work, bool urgent)
{
    if (QThread::currentThread() == thread())
        work();
    else
        handOver(std::move(work), urgent);
}

void AbstractTableModel::flushChanges()
{
    // Adds no work of its own: with an empty queue, or a wake-up already posted, nothing is
    // posted.
    handOver(nullptr, true);
}

void AbstractTableModel::handOver(std::function<void()> work, bool urgent)
{
    bool post = false;
    {
        QMutexLocker lock(&pendingMutex);
        if (work)
            pending.append(std::move(work));
        // One posted wake-up serves everything queued before it runs, so a second is not posted
        // meanwhile. Work that may wait, handed over 5 ms after the last wake-up, only joins the
        // queue; no timer fires for it, so it stays there until a later call posts or an earlier
        // post runs.
        if (!wakeUpPosted && !pending.isEmpty() &&
            (urgent || !sinceWakeUp.isValid() || sinceWakeUp.elapsed() >= wakeUpIntervalMs)) {
            wakeUpPosted = true;
            sinceWakeUp.start();
            post = true;
        }
    }
    // Posted after the lock is released, so the woken thread need not wait for this one to leave
    // the mutex.
    if (post)
        QMetaObject::invokeMethod(this, &AbstractTableModel::runPending, Qt::QueuedConnection);
}

void AbstractTableModel::runPending()
{
    QVector<std::function<void()>> work;
    {
        QMutexLocker lock(&pendingMutex);
        // Taking the queue and clearing the flag under one lock loses no work: a change is either
        // in this batch or finds the flag cleared and can post anew. The changes run outside the
        // lock, so a long one does not block a worker handing over more.
        work.swap(pending);
        wakeUpPosted = false;
    }
    for (const std::function<void()> &change : qAsConst(work))
        change();
}

void AbstractTableModel::applyReset(std::function<void()> change)
{
    runOnOwnThread([this, change = std::move(change)] {
        beginResetModel();
        change();
        endResetModel();
    });
}

void AbstractTableModel::applyAppend(int count, std::function<void()> change, bool mayWait)
{
    runOnOwnThread(
        [this, count, change = std::move(change)] {
            // Read when the insertion runs, not when it was handed over, so that earlier queued
            // appends count: two batches of 100 on an empty table become rows 0 to 99 and 100 to
            // 199. `change` must append exactly `count` rows, at least one, or views disagree with
            // the model.
            const int first = rowCount();
            beginInsertRows(QModelIndex(), first, first + count - 1);
            change();
            endInsertRows();
        },
        !mayWait);
}

void AbstractTableModel::applyUpdate(std::function<void()> change, bool mayWait)
{
    runOnOwnThread(std::move(change), !mayWait);
}

QString AbstractTableModel::problem(Problem kind) const
{
    QMutexLocker lock(&problemMutex);
    return problems[kind];
}

void AbstractTableModel::setProblem(Problem kind, const QString &text)
{
    QMutexLocker lock(&problemMutex);
    problems[kind] = text;
}

QString AbstractTableModel::importProblem() const
{
    return problem(ImportProblem);
}

void AbstractTableModel::setImportProblem(const QString &text)
{
    setProblem(ImportProblem, text);
}

QString AbstractTableModel::readProblem() const
{
    return problem(ReadProblem);
}

void AbstractTableModel::setReadProblem(const QString &text)
{
    setProblem(ReadProblem, text);
}

QString AbstractTableModel::exportProblem() const
{
    return problem(ExportProblem);
}

void AbstractTableModel::setExportProblem(const QString &text)
{
    setProblem(ExportProblem, text);
}

QString AbstractTableModel::writeProblem() const
{
    return problem(WriteProblem);
}

void AbstractTableModel::setWriteProblem(const QString &text)
{
    setProblem(WriteProblem, text);
}

QStringView AbstractTableModel::barcodeKey(int row, QString *holder) const
{
    // The row's own string, shared: nothing is copied.
    *holder = data(index(row, barcodeColumn()), Qt::EditRole).toString();
    // "00123" and "123" both give the key "123", and "000" gives an empty one. The returned view
    // points into `holder`, which must stay alive and unchanged while the key is used.
    int zeros = 0;
    while (zeros < holder->size() && holder->at(zeros) == QLatin1Char('0'))
        ++zeros;
    return QStringView(*holder).mid(zeros);
}

QVector<AbstractTableModel::BarcodeRepeat> AbstractTableModel::repeatedBarcodes() const
{
    QVector<BarcodeRepeat> repeats;
    if (barcodeColumn() < 0)
        return repeats;
    // A hash and a row per barcode, sorted, bring equal barcodes together
    // without an allocation per row (a million of them is a goods base).
    std::vector<std::pair<uint, int>> keyed;
    keyed.reserve(size_t(rowCount()));
    QString holder;
    for (int row = 0, rows = rowCount(); row < rows; ++row) {
        const QStringView key = barcodeKey(row, &holder);
        if (!key.isEmpty())
            keyed.emplace_back(qHash(key), row);
    }
    // Pairs sort by hash and then by row, which leaves the rows of one hash in table order.
    std::sort(keyed.begin(), keyed.end());
    for (size_t first = 0; first < keyed.size();) {
        size_t end = first + 1;
        while (end < keyed.size() && keyed[end].first == keyed[first].first)
            ++end;
        // Rows of one hash, in table order; barcodes that only share the
        // hash part here.
        QVector<int> rest;
        // A hash held by a single row leaves `rest` empty, so its barcode is not read again.
        for (size_t i = first; end - first > 1 && i < end; ++i)
            rest << keyed[i].second;
        // Each pass takes out the rows that share the first row's key and leaves the others for
        // the next pass. Rows 2, 5, 7 and 9 with keys A, B, A, B give {2, 7}, then {5, 9}. The
        // first row is taken out every time, so the loop ends.
        while (rest.size() > 1) {
            QString firstHolder;
            const QStringView key = barcodeKey(rest.first(), &firstHolder);
            BarcodeRepeat repeat{firstHolder, {rest.first()}};
            QVector<int> others;
            for (int i = 1; i < rest.size(); ++i) {
                QString otherHolder;
                (barcodeKey(rest.at(i), &otherHolder).compare(key) == 0 ? repeat.rows : others) << rest.at(i);
            }
            if (repeat.rows.size() > 1)
                repeats << repeat;
            rest = others;
        }
        first = end;
    }
    // The groups were found in hash order. first() is valid here because only groups of two or
    // more rows were kept.
    std::sort(repeats.begin(), repeats.end(),
              [](const BarcodeRepeat &a, const BarcodeRepeat &b) { return a.rows.first() < b.rows.first(); });
    return repeats;
}

AbstractTableModel::RowMatcher AbstractTableModel::textMatcher(const QString &text) const
{
    const int rows = rowCount();
    // A mask has 64 bits, and a shift by 64 or more would be undefined.
    const int columns = qMin(columnCount(), 64);
    QVector<quint64> masks(rows, 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QString shown = CellSearch::displayedText(index(row, column).data(Qt::DisplayRole));
            if (shown.contains(text, Qt::CaseInsensitive))
                masks[row] |= quint64(1) << column;
        }
    }
    // All the testing is done by now: the matcher holds only the finished masks and never touches
    // the model, which lets it run on another thread.
    return [masks](int row) { return row >= 0 && row < masks.size() ? masks.at(row) : 0; };
}

void AbstractTableModel::sortRows(QVector<int> &rows, int column, Qt::SortOrder order) const
{
    // Check boxes by their state, numbers by value, the rest as texts.
    const auto compare = [this, column](int a, int b) {
        const QModelIndex first = index(a, column);
        const QModelIndex second = index(b, column);
        const QVariant checkA = first.data(Qt::CheckStateRole);
        const QVariant checkB = second.data(Qt::CheckStateRole);
        // One valid check state is enough to compare by state; a cell without one counts as 0,
        // like an unchecked box.
        if (checkA.isValid() || checkB.isValid())
            return checkA.toInt() - checkB.toInt();
        const QVariant valueA = first.data(Qt::DisplayRole);
        const QVariant valueB = second.data(Qt::DisplayRole);
        const auto isNumber = [](const QVariant &value) {
            switch (value.userType()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                return true;
            default:
                return false;
            }
        };
        // Values compare as numbers only when both are: 9 then sorts before 10, while a number
        // beside a text is compared as its displayed text.
        if (isNumber(valueA) && isNumber(valueB)) {
            const double x = valueA.toDouble();
            const double y = valueB.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        return CellSearch::compareTexts(CellSearch::displayedText(valueA), CellSearch::displayedText(valueB));
    };
    // Descending order swaps the arguments instead of reversing the sorted rows, since a reversal
    // would also turn round the rows that compare equal.
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return compare(a, b) < 0; });
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return compare(b, a) < 0; });
}

void AbstractTableModel::discardChanges()
{
    // A table without a row store keeps its rows as they are.
    if (RowStore *store = rowStore())
        store->revertToSnapshot();
}

EditHistory *AbstractTableModel::editHistory()
{
    // Made on the first request and kept, so later calls get the same history.
    if (!history)
        history = new EditHistory(this);
    return history;
}

void AbstractTableModel::refuseEdit(const QString &text)
{
    // The sink is the caller's string and is not owned here: it must live until collectRefusals is
    // given another sink or null.
    if (refusalSink)
        *refusalSink = text;
    else
        emit editRefused(text);
}
