#include "models/abstracttablemodel.h"

#include <QHash>
#include <QThread>

#include <algorithm>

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
    handOver(nullptr, true);
}

void AbstractTableModel::handOver(std::function<void()> work, bool urgent)
{
    bool post = false;
    {
        QMutexLocker lock(&pendingMutex);
        if (work)
            pending.append(std::move(work));
        if (!wakeUpPosted && !pending.isEmpty() &&
            (urgent || !sinceWakeUp.isValid() || sinceWakeUp.elapsed() >= wakeUpIntervalMs)) {
            wakeUpPosted = true;
            sinceWakeUp.start();
            post = true;
        }
    }
    if (post)
        QMetaObject::invokeMethod(this, &AbstractTableModel::runPending, Qt::QueuedConnection);
}

void AbstractTableModel::runPending()
{
    QVector<std::function<void()>> work;
    {
        QMutexLocker lock(&pendingMutex);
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
            const int first = rowCount();
            beginInsertRows(QModelIndex(), first, first + count - 1);
            change();
            endInsertRows();
        },
        !mayWait);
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

QVector<AbstractTableModel::BarcodeRepeat> AbstractTableModel::repeatedBarcodes() const
{
    QVector<BarcodeRepeat> repeats;
    const int column = barcodeColumn();
    if (column < 0)
        return repeats;
    const int rows = rowCount();
    // Barcode (without leading zeros) -> its row while one row holds it,
    // -1 - its index in `repeats` once another does.
    QHash<QString, int> seen;
    seen.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        // The row's own string, shared: no copy unless zeros lead.
        const QString barcode = data(index(row, column), Qt::EditRole).toString();
        int zeros = 0;
        while (zeros < barcode.size() && barcode.at(zeros) == QLatin1Char('0'))
            ++zeros;
        if (zeros == barcode.size())
            continue;
        const QString key = zeros == 0 ? barcode : barcode.mid(zeros);
        auto it = seen.find(key);
        if (it == seen.end()) {
            seen.insert(key, row);
        } else if (*it >= 0) {
            repeats.append({data(index(*it, column), Qt::EditRole).toString(), {*it, row}});
            *it = -repeats.size();
        } else {
            repeats[-1 - *it].rows.append(row);
        }
    }
    // Found in the order of their second rows.
    std::sort(repeats.begin(), repeats.end(),
              [](const BarcodeRepeat &a, const BarcodeRepeat &b) { return a.rows.first() < b.rows.first(); });
    return repeats;
}
