#ifndef BUTTONDELEGATE_H
#define BUTTONDELEGATE_H

#include <QStyledItemDelegate>

#include <functional>

class AbstractTableModel;
class QPushButton;
class QTableView;

// The default delegate of the tables with a variable number of rows: it
// makes a plus and a minus button on its view. A click on plus hands the
// model to the append handler, which adds the row (reading the device's
// record away from the GUI thread) before it returns; without a handler plus
// does nothing. A click on minus removes the last row, once the removal
// check (when set) agrees. Placing the buttons is the view's business: they
// must cover no cell. With a parent that is not a QTableView it makes no
// buttons.
class ButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ButtonDelegate(AbstractTableModel *model, QObject *parent = nullptr);

    // Asked before the minus button removes the last row; false keeps it.
    void setRemovalCheck(std::function<bool()> check);
    // Called by the plus button; it has ended when it returns.
    void setAppendHandler(std::function<void(AbstractTableModel *)> handler);
    // Removes the last row in place of the model's removeLastRow (after the check).
    void setRemoveHandler(std::function<void(AbstractTableModel *)> handler)
    {
        m_removeHandler = std::move(handler);
    }

    QPushButton *plusButton() const { return m_plus; }
    QPushButton *minusButton() const { return m_minus; }

signals:
    // The plus button's handler has just appended the model's last row.
    void rowAppended();

private:
    void appendRow();
    void removeLastRow();

    AbstractTableModel *m_model;
    QTableView *m_view = nullptr;
    QPushButton *m_plus = nullptr;
    QPushButton *m_minus = nullptr;
    std::function<bool()> m_removalCheck;
    std::function<void(AbstractTableModel *)> m_appendHandler;
    std::function<void(AbstractTableModel *)> m_removeHandler;
};

#endif // BUTTONDELEGATE_H
