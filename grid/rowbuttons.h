#ifndef ROWBUTTONS_H
#define ROWBUTTONS_H

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class AbstractTableModel;
class ButtonDelegate;
class TableView;

// The plus and minus buttons of a grid whose default delegate is a
// ButtonDelegate, placed beside its horizontal scroll bar, over no cell.
// Plus asks for a row with appendRequested; minus asks first before it
// removes a last row that is out of sight or holds data. Both are steps of
// the table's undo history. The rows are the table's, not those shown.
class RowButtons : public QObject
{
    Q_OBJECT

public:
    explicit RowButtons(TableView *grid);

    // Takes the buttons of the grid's delegate, when it has buttons not yet taken.
    void adopt();

signals:
    // A receiver adds the row (or reports why not) before returning.
    void appendRequested(AbstractTableModel *model);

private:
    bool confirmLastRowRemoval();
    bool rowInView(int tableRow) const;
    bool rowHoldsData(int tableRow) const;

    TableView *m_grid;
    QPointer<ButtonDelegate> m_buttons;
    // Rows the plus button added that nobody has edited since (table indexes).
    QList<QPersistentModelIndex> m_freshRows;
};

#endif // ROWBUTTONS_H
