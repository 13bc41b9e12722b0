#ifndef TABLEVIEW_H
#define TABLEVIEW_H

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include "grid/gridedits.h"

class AbstractTableModel;
class ButtonDelegate;
class TableFilterProxy;
class QMouseEvent;

// The grid of one device table, edited like a spreadsheet. Moving (arrows,
// Page Up/Down, Home/End, Tab) never opens an editor or changes a value. An
// editor opens on a double click, F2, Enter or a typed character (which
// becomes the editor's first content); a list editor opened other than by
// typing shows its list at once. F2 and Enter put the caret at the end of
// the value, as spreadsheets do. In an editor Enter commits and moves down,
// Tab commits and moves to the next cell, Escape leaves the value as it was.
//
// Rows are one text line high. The widths the user gives the columns are
// kept in the settings store under a key per table. The first columns can be
// frozen: an overlaid view keeps them in sight while the grid scrolls right;
// clicks and drags on it are the grid's own (one current cell, one anchor).
// A table whose default delegate is a ButtonDelegate gets its plus and minus
// buttons beside the horizontal scroll bar, over no cell; plus asks for a
// row with appendRequested, removing a last row that is out of sight or
// holds data asks first.
//
// A table set with setTableModel is shown through a TableFilterProxy: a click on a column
// header sorts the grid by that column, a second click sorts it the other
// way, a third brings back the table's order. The current cell stays on its
// row whenever the rows shown are chosen again. The plus and minus buttons
// and their questions are about the table's rows, not about those shown.
// Selections are rectangles of cells, rows or columns. Ctrl+C copies them
// as spreadsheets do, Ctrl+V pastes a spreadsheet's block at the current
// cell, Delete empties the selected cells, Ctrl+D fills the selection down
// with its first row, Ctrl+Enter in an editor puts its value into every
// selected cell, Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y) undo and redo; the
// context menu offers these and the device's values. Every edit is one
// step of the table model's undo history; it works on the table model's
// rows whatever proxy (filter, sort) stands between it and the view.
class TableView : public QTableView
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
    int frozenColumnCount() const { return m_frozenCount; }
    bool isEditing() const { return state() == EditingState; }
    // Opens the editor of `index` (the override below hides the base's).
    void edit(const QModelIndex &index) { QTableView::edit(index); }
    // The overlaid view of the frozen columns; none when nothing is frozen.
    QTableView *frozenView() const { return m_frozen; }

    // The table model under any proxies; null without one.
    AbstractTableModel *tableModel() const;
    // A view index as the table model's index.
    QModelIndex sourceIndex(const QModelIndex &index) const;
    // A table model's index as the view's index.
    QModelIndex viewIndex(const QModelIndex &source) const;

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
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget *editor) override;

private:
    // Editing keys; true when the key was one.
    bool editKey(QKeyEvent *event);
    // Ctrl+Enter: commits the editor and puts its value into every selected cell.
    void putIntoSelection(QWidget *editor);
    // A mouse event on the frozen columns' overlay, handled as the grid's own.
    void forwardFrozenMouse(QMouseEvent *event);
    void moveCurrent(CursorAction action);
    void saveUserWidths();
    void adoptRowButtons();
    bool confirmLastRowRemoval();
    bool rowInView(int tableRow) const;
    bool rowHoldsData(int row) const; // a table row
    int frozenWidth() const;
    void updateFrozenGeometry();
    void hideUnfrozenColumns();
    void followCurrentRow();
    void sortByHeader(int column);
    void showSortIndicator();
    // The table's model (the proxy's source) or, without a proxy, the model.
    QAbstractItemModel *rowsModel() const;
    int shownRow(int tableRow) const;

    // Set while Enter in an editor is being handled: its commit moves down.
    bool m_enterPressed = false;
    bool m_changingCurrent = false;

    QString m_widthsKey;
    bool m_headerMouseDown = false;
    QHash<int, int> m_pendingWidths;

    int m_frozenCount = 0;
    QPointer<QTableView> m_frozen;

    QPointer<TableFilterProxy> m_proxy;
    // The table cell that was current when the shown rows began to change.
    int m_currentTableRow = -1;
    int m_currentColumn = -1;
    QMetaObject::Connection m_restoreLink;

    QPointer<ButtonDelegate> m_rowButtons;
    // Rows the plus button added that nobody has edited since (table indexes).
    QList<QPersistentModelIndex> m_freshRows;
    // The cell whose editor is open.
    QPersistentModelIndex m_editIndex;
    GridEdits m_edits{this};
};

#endif // TABLEVIEW_H
