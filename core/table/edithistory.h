#ifndef EDITHISTORY_H
#define EDITHISTORY_H

#include "core/table/rowstore.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class AbstractTableModel;

// The undo history of one table's edits: every step holds the rows it
// changed as they were before it (RowStore states); undoing a step swaps
// them with the rows as they are, which the step then keeps for a redo.
//
// Not a QUndoStack: that can limit only the number of steps, while a step
// here may hold ten thousand rows or one; the history keeps within a memory
// budget and lets its oldest steps go. GUI thread only.
class EditHistory : public QObject
{
    Q_OBJECT

public:
    explicit EditHistory(AbstractTableModel *model);
    ~EditHistory() override;

    // Memory the steps may hold together.
    static constexpr qint64 defaultBudget = 32 * 1024 * 1024;
    void setBudget(qint64 bytes);
    qint64 bytes() const { return m_bytes; }

    // Runs `change` (an edit of the given rows, or with `rows` past the end a
    // plus or minus button) and keeps it as one step named `text` when it
    // changed a row. A model without row states still gets the change.
    // Answers whether a step was kept. A record inside another's change is
    // part of the outer step, whose rows must hold its rows.
    bool record(const QString &text, const QVector<int> &rows, const std::function<void()> &change);

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    QString undoText() const;
    QString redoText() const;
    void undo();
    void redo();
    // Read, open and clear start a new history.
    void clear();
    int stepCount() const { return m_steps.size(); }

signals:
    void changed();

private:
    struct Step
    {
        QString text;
        std::shared_ptr<RowStore::State> rows;
    };
    // Swaps the step's rows with the table's.
    void swap(Step &step);
    void trim();

    AbstractTableModel *m_model;
    QVector<Step> m_steps;
    // Steps 0..m_done-1 are done; the rest can be redone.
    int m_done = 0;
    int m_depth = 0;
    qint64 m_bytes = 0;
    qint64 m_budget = defaultBudget;
};

#endif // EDITHISTORY_H
