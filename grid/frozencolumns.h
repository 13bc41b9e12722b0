#ifndef FROZENCOLUMNS_H
#define FROZENCOLUMNS_H

#include <QModelIndex>
#include <QObject>
#include <QPointer>

class QMouseEvent;
class QTableView;

// The first columns of a grid kept in sight while it scrolls right: a view
// of them laid over the grid's own, sharing its model, its selection and
// its vertical scrolling. Clicks and drags on the overlay are the grid's own
// (one current cell, one anchor); its context menu is the grid's.
class FrozenColumns : public QObject
{
    Q_OBJECT

public:
    explicit FrozenColumns(QTableView *grid);

    // Keeps the first `count` columns in view; call after the grid's model
    // is set. True when the overlay was made just now.
    bool setCount(int count);
    int count() const { return m_count; }
    // The overlay; none while nothing is frozen.
    QTableView *view() const { return m_view; }
    // How wide the frozen columns are together.
    int width() const;
    void updateGeometry();
    // An editor opens in the grid, under the overlay: for a frozen column
    // the grid scrolls to its start and the overlay steps aside while it is open.
    void editorOpened(const QModelIndex &index);
    void editorClosed();

signals:
    void headerClicked(int column);
    void cellDoubleClicked(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideUnfrozenColumns();
    void forwardMouse(QMouseEvent *event);

    QTableView *m_grid;
    int m_count = 0;
    QPointer<QTableView> m_view;
};

#endif // FROZENCOLUMNS_H
