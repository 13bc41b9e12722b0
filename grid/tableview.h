#ifndef TABLEVIEW_H
#define TABLEVIEW_H

#include <QPointer>

#include "grid/gridedits.h"
#include "grid/spreadsheetview.h"

class AbstractTableModel;
class ColumnWidthMemory;
class FrozenColumns;
class GridActions;
class RowButtons;
class TableFilterProxy;

// The grid of one device table, moved in and edited like a spreadsheet
// (SpreadsheetView).
//
// Rows are one text line high. The widths the user gives the columns are
// kept in the settings store under a key per table (ColumnWidthMemory). The
// first columns can be frozen: an overlaid view keeps them in sight while
// the grid scrolls right (FrozenColumns). A table whose default delegate is
// a ButtonDelegate gets its plus and minus buttons beside the horizontal
// scroll bar, over no cell (RowButtons); plus asks for a row with
// appendRequested.
//
// A table set with setTableModel is shown through a TableFilterProxy: a click on a column
// header sorts the grid by that column, a second click sorts it the other
// way, a third brings back the table's order. The current cell stays on its
// row whenever the rows shown are chosen again. The plus and minus buttons
// and their questions are about the table's rows, not about those shown.
// Selections are rectangles of cells, rows or columns. The edit commands
// (GridActions: copy, paste, clear, fill down, undo, redo, the device's
// values back) are in the context menu and on their keys; Ctrl+Enter in an
// editor puts its value into every selected cell. Every edit is one step of
// the table model's undo history; it works on the table model's rows
// whatever proxy (filter, sort) stands between it and the view.
class TableView : public SpreadsheetView
{
    Q_OBJECT

public:
    explicit TableView(QWidget *parent = nullptr);

    // Shows `table` through a proxy of the view's own (setModel shows a
    // model as it is: no sorting, no filters).
    void setTableModel(AbstractTableModel *table);
    // The proxy the table is shown through (none for a model set with setModel).
    TableFilterProxy *filterProxy() const;
    // Makes the cell of the table's `row` and `column` current and shows it;
    // false when the row is not shown.
    bool goToTableCell(int row, int column);

    // Applies the widths remembered under `key` and remembers the widths the
    // user sets from now on.
    void rememberColumnWidths(const QString &key);
    // Keeps the first `count` columns in view while scrolling right; call
    // after the model is set.
    void setFrozenColumnCount(int count);
    int frozenColumnCount() const;
    // The overlaid view of the frozen columns; none when nothing is frozen.
    QTableView *frozenView() const;
    // The edit commands of the context menu: those given (a window's, for
    // its menu too) or else the grid's own.
    GridActions *editActions();
    void setEditActions(GridActions *actions);

    // The table model under any proxies; null without one.
    AbstractTableModel *tableModel() const;
    // A view index as the table model's index.
    QModelIndex sourceIndex(const QModelIndex &index) const;
    // A table model's index as the view's index.
    QModelIndex viewIndex(const QModelIndex &source) const;
    // The table's model (the proxy's source) or, without a proxy, the model.
    QAbstractItemModel *rowsModel() const;
    // The view's row of a row of rowsModel(); -1 when it is not shown.
    int shownRow(int tableRow) const;
    // Keeps a cell right of the frozen columns out from under them.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

public slots:
    void copySelection();
    void pasteClipboard();
    void clearSelectedCells();
    void fillDown();
    void revertSelection();
    void undo();
    void redo();

signals:
    // The plus button wants a row appended to `model`; a receiver adds it
    // (or reports why not) before returning.
    void appendRequested(AbstractTableModel *model);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool openEditor(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void editorOpened(const QModelIndex &index) override;
    // Ctrl+Enter: commits the editor and puts its value into every selected cell.
    void putIntoSelection(QWidget *editor) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget *editor) override;

private:
    void followCurrentRow();
    void sortByHeader(int column);
    void showSortIndicator();

    ColumnWidthMemory *m_widths;
    FrozenColumns *m_frozen;
    RowButtons *m_rowButtons;
    QPointer<GridActions> m_actions;

    QPointer<TableFilterProxy> m_proxy;
    // The table cell that was current when the shown rows began to change.
    int m_currentTableRow = -1;
    int m_currentColumn = -1;
    QMetaObject::Connection m_restoreLink;

    GridEdits m_edits{this};
};

#endif // TABLEVIEW_H
