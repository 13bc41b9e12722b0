/*
 * Lets other threads change the model while its signals are sent on the model's own thread. Work
 * from elsewhere is queued under a mutex and run in order by a single posted wake-up, so quick
 * appends are handled in batches. Problem texts have their own mutex.
 */
#include "models/abstracttablemodel.h"

#include "models/edithistory.h"

#include <QThread>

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
    // Needed after a worker's last append that may wait: nothing else would wake the model for it.
    handOver(nullptr, true);
}

void AbstractTableModel::handOver(std::function<void()> work, bool urgent)
{
    bool post = false;
    {
        QMutexLocker lock(&pendingMutex);
        if (work)
            pending.append(std::move(work));
        // Non-urgent work at 0, 5 and 25 ms posts at 0, waits at 5, and at 25 posts for both, if
        // the first wake-up has already run.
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
        // Emptying the queue and clearing the flag under one lock means later work posts anew. The
        // changes run unlocked, so they may queue more.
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
            // Counted when the work runs, as queued changes may have added rows since the call.
            // With 10 rows and a count of 3, rows 10 to 12 are announced; change must add exactly
            // that many, at least one.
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

EditHistory *AbstractTableModel::editHistory()
{
    if (!history)
        history = new EditHistory(this);
    return history;
}

void AbstractTableModel::refuseEdit(const QString &text)
{
    // While a sink is set it takes the text instead of the signal, and a later refusal overwrites
    // an earlier one.
    if (refusalSink)
        *refusalSink = text;
    else
        emit editRefused(text);
}
