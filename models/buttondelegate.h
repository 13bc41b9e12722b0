#ifndef BUTTONDELEGATE_H
#define BUTTONDELEGATE_H

#include <QStyledItemDelegate>

#include <functional>

class AbstractTableModel;
class QPushButton;
class QTableView;

// The default delegate of the tables with a variable number of rows: it
// makes a plus and a minus button on its view. A click on plus appends a
// row to the model; a click on minus removes the last one, once the removal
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

    QPushButton *plusButton() const { return m_plus; }
    QPushButton *minusButton() const { return m_minus; }

signals:
    // The plus button has just appended the model's last row.
    void rowAppended();

private:
    void removeLastRow();

    AbstractTableModel *m_model;
    QTableView *m_view = nullptr;
    QPushButton *m_plus = nullptr;
    QPushButton *m_minus = nullptr;
    std::function<bool()> m_removalCheck;
};

#endif // BUTTONDELEGATE_H
