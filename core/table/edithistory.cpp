/*
 * Undo and redo work by exchanging rows: swap() trades a step's saved rows with the table's, so
 * one step serves both directions. record() saves the rows, runs the change and appends a step
 * only if they differ afterwards. m_done splits the list into done and redoable steps, while
 * m_bytes follows the size of the held states so that trim() can drop the oldest.
 */
#include "core/table/edithistory.h"

#include "core/table/abstracttablemodel.h"

EditHistory::EditHistory(AbstractTableModel *model) : QObject(model), m_model(model) {}

EditHistory::~EditHistory() = default;

void EditHistory::setBudget(qint64 bytes)
{
    m_budget = bytes;
    trim();
}

bool EditHistory::record(const QString &text, const QVector<int> &rows, const std::function<void()> &change)
{
    RowStore *store = m_model->rowStore();
    // A nested call only runs its change: the outer call has already saved the rows.
    if (!store || m_depth > 0) {
        change();
        return false;
    }
    std::shared_ptr<RowStore::State> before = store->saveRows(rows);
    // Lowers the depth on every way out, including an exception from the change.
    struct Depth
    {
        int &depth;
        ~Depth() { --depth; }
    } depth{++m_depth};
    change();
    if (store->matches(*before))
        return false;
    // What could be redone is gone once something new is done.
    while (m_steps.size() > m_done)
        m_bytes -= m_steps.takeLast().rows->bytes();
    m_steps.append({text, before});
    m_bytes += before->bytes();
    ++m_done;
    trim();
    emit changed();
    return true;
}

QString EditHistory::undoText() const
{
    return canUndo() ? m_steps.at(m_done - 1).text : QString();
}

QString EditHistory::redoText() const
{
    return canRedo() ? m_steps.at(m_done).text : QString();
}

void EditHistory::undo()
{
    if (!canUndo())
        return;
    swap(m_steps[--m_done]);
    emit changed();
}

void EditHistory::redo()
{
    if (!canRedo())
        return;
    swap(m_steps[m_done++]);
    emit changed();
}

void EditHistory::clear()
{
    if (m_steps.isEmpty())
        return;
    m_steps.clear();
    m_done = 0;
    m_bytes = 0;
    emit changed();
}

void EditHistory::swap(Step &step)
{
    RowStore *store = m_model->rowStore();
    // The current rows must be saved before the restore overwrites them.
    std::shared_ptr<RowStore::State> now = store->saveRows(step.rows->rows());
    store->restoreRows(*step.rows);
    m_bytes += now->bytes() - step.rows->bytes();
    step.rows = std::move(now);
}

void EditHistory::trim()
{
    // The newest step stays whatever its size: it is what the user would undo.
    int drop = 0;
    // Stops at m_done, so steps waiting for a redo are not dropped.
    while (m_bytes > m_budget && drop < m_steps.size() - 1 && drop < m_done)
        m_bytes -= m_steps.at(drop++).rows->bytes();
    if (drop > 0) {
        m_steps.remove(0, drop);
        m_done -= drop;
    }
}
