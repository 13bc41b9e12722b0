#ifndef BUTTONDELEGATE_H
#define BUTTONDELEGATE_H

#include <QStyledItemDelegate>

class AbstractTableModel;
class QPushButton;
class QTableView;

// The default delegate of the tables with a variable number of rows: keeps a
// plus and a minus button under the last row of its view (or at the bottom
// of the viewport when the rows do not fit). A left click on plus appends a
// row to the model, on minus removes the last one. It watches the view and
// the buttons and never consumes their events. With a parent that is not a
// QTableView it makes no buttons and watches nothing.
class ButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ButtonDelegate(AbstractTableModel *model, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeButtons();

    AbstractTableModel *m_model;
    QTableView *m_view = nullptr;
    QPushButton *m_plus = nullptr;
    QPushButton *m_minus = nullptr;
};

#endif // BUTTONDELEGATE_H
