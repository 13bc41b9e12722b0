/*
 * Puts a table model behind a sorting and filtering proxy and keeps table rows and view rows
 * apart. The cursor is saved as a table row before a proxy reset and restored after it, once the
 * views' own handlers have run. Opening an editor, committing it and Ctrl+Enter pass through the
 * table's edit history with table row numbers, so sorting does not disturb what was recorded.
 * Command keys are claimed from shortcuts first, then run on the key press. Scrolling, the sort
 * arrow and editor opening and closing are passed on to the frozen overlay, which lies over the
 * grid as a separate view.
 */
#include "grid/tableview.h"

#include "core/search/tablefilterproxy.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "grid/columnwidthmemory.h"
#include "grid/frozencolumns.h"
#include "grid/gridactions.h"
#include "grid/gridfilterproxy.h"
#include "grid/rowbuttons.h"

#include <QAbstractProxyModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

TableView::TableView(QWidget *parent)
    : SpreadsheetView(parent), m_widths(new ColumnWidthMemory(this)), m_frozen(new FrozenColumns(this)),
      m_rowButtons(new RowButtons(this))
{
    // One line per row: a long name is cut at the cell's edge, not after its first word.
    setWordWrap(false);
    // Computed once from the font the view has when it is built: a font height of 15 gives rows of
    // 21 pixels.
    const int lineHeight = fontMetrics().height() + 6;
    verticalHeader()->setMinimumSectionSize(lineHeight);
    verticalHeader()->setDefaultSectionSize(lineHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TableView::sortByHeader);
    connect(m_frozen, &FrozenColumns::headerClicked, this, &TableView::sortByHeader);
    // A double click on the overlay is carried out in this view, so the edit takes the same path
    // through openEditor as one in the grid itself. The cell is made current first because closing
    // the editor moves on from the current cell.
    connect(m_frozen, &FrozenColumns::cellDoubleClicked, this, [this](const QModelIndex &index) {
        setCurrentIndex(index);
        edit(index, DoubleClicked, nullptr);
    });
    connect(m_rowButtons, &RowButtons::appendRequested, this, &TableView::appendRequested);
}

void TableView::setTableModel(AbstractTableModel *table)
{
    // A later call only swaps the proxy's source. The connections below are made once, with the
    // proxy; running them again would handle each reset twice.
    if (m_proxy) {
        m_proxy->setSourceModel(table);
        return;
    }
    m_proxy = new GridFilterProxy(this);
    m_proxy->setSourceModel(table);
    setModel(m_proxy);
    // Resets are when the rows shown are chosen again: the cursor stays on
    // the table's row it was on.
    connect(m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The row is translated while the proxy still has its old mapping. If view row 2 shows
        // table row 7, 7 is kept, since row 2 may mean another record after the reset. No current
        // cell is kept as -1, and then nothing is restored.
        const QModelIndex current = currentIndex();
        m_currentTableRow = current.isValid() ? m_proxy->sourceRow(current.row()) : -1;
        m_currentColumn = current.column();
    });
    followCurrentRow();
    connect(m_proxy, &TableFilterProxy::applied, this, &TableView::showSortIndicator);
}

void TableView::followCurrentRow()
{
    // After the views' own handlers, which clear the current cell on a reset
    // (the frozen view's too, as it shares the selection).
    disconnect(m_restoreLink);
    // Qt calls slots in the order they were connected, so dropping the link and making it again
    // moves it to the end of the queue. A row the new filter hides makes goToTableCell fail, and
    // the cursor stays cleared.
    m_restoreLink = connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        if (m_currentTableRow >= 0)
            goToTableCell(m_currentTableRow, m_currentColumn);
        m_currentTableRow = -1;
    });
}

TableFilterProxy *TableView::filterProxy() const
{
    return m_proxy;
}

QAbstractItemModel *TableView::rowsModel() const
{
    return m_proxy ? m_proxy->sourceModel() : model();
}

int TableView::shownRow(int tableRow) const
{
    return m_proxy ? m_proxy->rowOfSource(tableRow) : tableRow;
}

bool TableView::goToTableCell(int row, int column)
{
    // A hidden row comes back from shownRow as -1, which gives an invalid index; that is how it
    // turns into false here.
    const QModelIndex index = model() ? model()->index(shownRow(row), column) : QModelIndex();
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

void TableView::sortByHeader(int column)
{
    if (!m_proxy)
        return;
    // Ascending, descending, then the table's own order again.
    if (m_proxy->sortColumn() != column)
        m_proxy->sort(column, Qt::AscendingOrder);
    else if (m_proxy->sortOrder() == Qt::AscendingOrder)
        m_proxy->sort(column, Qt::DescendingOrder);
    else
        m_proxy->sort(-1);
}

void TableView::showSortIndicator()
{
    // Without a proxy, or in the table's own order, the column is negative and the arrow is hidden
    // in both headers.
    const int column = m_proxy ? m_proxy->sortColumn() : -1;
    const Qt::SortOrder order = m_proxy ? m_proxy->sortOrder() : Qt::AscendingOrder;
    for (QTableView *view : {static_cast<QTableView *>(this), m_frozen->view()}) {
        if (!view)
            continue;
        view->horizontalHeader()->setSortIndicatorShown(column >= 0);
        view->horizontalHeader()->setSortIndicator(column, order);
    }
}

void TableView::rememberColumnWidths(const QString &key)
{
    m_widths->remember(key);
}

void TableView::setFrozenColumnCount(int count)
{
    // A newly made overlay connects its reset handlers after the existing restore link, so the
    // link has to be made again to stay last. Its header also starts without the current sort
    // arrow.
    const bool made = m_frozen->setCount(count);
    if (!m_frozen->view())
        return;
    // The overlay's handlers of a reset come before the row's restoring.
    if (made && m_proxy)
        followCurrentRow();
    showSortIndicator();
}

int TableView::frozenColumnCount() const
{
    return m_frozen->count();
}

QTableView *TableView::frozenView() const
{
    return m_frozen->view();
}

GridActions *TableView::editActions()
{
    // The pointer becomes null when its set is deleted elsewhere, for example with the window that
    // owned it, and the grid then makes its own.
    if (!m_actions)
        m_actions = new GridActions(this);
    return m_actions;
}

void TableView::setEditActions(GridActions *actions)
{
    // Only a set made by this grid, recognised by its parent, is deleted. One given from outside
    // belongs to its owner, and setting the same one again must not delete it.
    if (m_actions && m_actions->parent() == this && m_actions != actions)
        delete m_actions;
    m_actions = actions;
}

bool TableView::event(QEvent *event)
{
    // The grid's own editing keys win over the window's shortcuts for them.
    if (event->type() == QEvent::ShortcutOverride && !isEditing() &&
        GridActions::commandOfKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent turns into the command. During editing the key is left to the editor.
        event->accept();
        return true;
    }
    return SpreadsheetView::event(event);
}

void TableView::keyPressEvent(QKeyEvent *event)
{
    if (!isEditing()) {
        // Commands come before the base class, which could otherwise take the key as the start of
        // typing and open an editor.
        if (const auto command = GridActions::commandOfKey(event)) {
            GridActions::run(*command, this);
            event->accept();
            return;
        }
    }
    SpreadsheetView::keyPressEvent(event);
}

bool TableView::openEditor(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A check box changes inside the base's edit: that is a typed value too.
    AbstractTableModel *table = tableModel();
    const QModelIndex source = sourceIndex(index);
    if (!table || !source.isValid())
        return SpreadsheetView::openEditor(index, trigger, event);
    bool opened = false;
    // The result comes back through a captured local, so this relies on record running the
    // function before it returns.
    table->editHistory()->record(tr("Ввод значения"), {source.row()},
                                 [&] { opened = SpreadsheetView::openEditor(index, trigger, event); });
    return opened;
}

void TableView::editorOpened(const QModelIndex &index)
{
    m_frozen->editorOpened(index);
}

void TableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The overlay is told first because the base class may move the current cell, and so scroll,
    // while closing.
    m_frozen->editorClosed();
    SpreadsheetView::closeEditor(editor, hint);
}

void TableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    SpreadsheetView::currentChanged(current, previous);
    if (QTableView *frozen = m_frozen->view())
        frozen->viewport()->update();
}

void TableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!m_frozen->view() || !index.isValid()) {
        SpreadsheetView::scrollTo(index, hint);
        return;
    }
    // The base class would scroll left to bring the column into the grid's own viewport, so the
    // horizontal position is saved and put back.
    if (index.column() < m_frozen->count()) {
        // Always in sight horizontally: scroll only to the row.
        const int horizontal = horizontalScrollBar()->value();
        SpreadsheetView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(horizontal);
        return;
    }
    SpreadsheetView::scrollTo(index, hint);
    // Not left of the overlay either.
    const int hidden = m_frozen->width() - visualRect(index).left();
    if (hidden > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

void TableView::updateGeometries()
{
    // The base lays out the headers and scroll bars first; the buttons and the overlay are placed
    // by the result.
    SpreadsheetView::updateGeometries();
    m_rowButtons->adopt();
    m_frozen->updateGeometry();
}

void TableView::resizeEvent(QResizeEvent *event)
{
    SpreadsheetView::resizeEvent(event);
    m_frozen->updateGeometry();
}

AbstractTableModel *TableView::tableModel() const
{
    QAbstractItemModel *m = model();
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(m))
        m = proxy->sourceModel();
    return qobject_cast<AbstractTableModel *>(m);
}

QModelIndex TableView::sourceIndex(const QModelIndex &index) const
{
    // Goes down one proxy per turn. An invalid index has no model, so the loop also ends when a
    // mapping fails.
    QModelIndex source = index;
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    return source;
}

QModelIndex TableView::viewIndex(const QModelIndex &source) const
{
    // Gathered from the view downwards but prepended, so the mapping starts next to the table: a
    // view on A over B over the table gives B, then A. A row filtered out on the way yields an
    // invalid index.
    QVector<const QAbstractProxyModel *> proxies;
    for (auto *proxy = qobject_cast<const QAbstractProxyModel *>(model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel *>(proxy->sourceModel()))
        proxies.prepend(proxy);
    QModelIndex index = source;
    for (const QAbstractProxyModel *proxy : proxies)
        index = proxy->mapFromSource(index);
    return index;
}

void TableView::copySelection()
{
    m_edits.copy();
}

void TableView::pasteClipboard()
{
    m_edits.paste();
}

void TableView::clearSelectedCells()
{
    m_edits.clear();
}

void TableView::fillDown()
{
    m_edits.fillDown();
}

void TableView::revertSelection()
{
    m_edits.revert();
}

void TableView::undo()
{
    // The history belongs to the table model, so views on the same table share their undo steps.
    if (AbstractTableModel *table = tableModel())
        table->editHistory()->undo();
}

void TableView::redo()
{
    if (AbstractTableModel *table = tableModel())
        table->editHistory()->redo();
}

void TableView::putIntoSelection(QWidget *editor)
{
    AbstractTableModel *table = tableModel();
    const QModelIndex current = editIndex();
    if (!table || !current.isValid())
        return;
    // Both lists are taken as table cells before the commit, because the new value may re-sort or
    // filter the rows and shift the view's indexes.
    const QVector<BlockEdit::Cell> from = m_edits.sourceCells({current});
    const QVector<BlockEdit::Cell> to = m_edits.sourceCells(m_edits.selectedCells());
    if (from.isEmpty())
        return;
    QVector<int> rows;
    for (const BlockEdit::Cell &cell : from + to)
        rows.append(cell.row);
    // The edited row may also be in the selection, and a row appears once per selected cell: 4, 2,
    // 4, 2 becomes 2, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QVector<BlockEdit::Refusal> refusals;
    // The typed value and its copies are one step.
    table->editHistory()->record(tr("Ввод значения во все ячейки"), rows, [&] {
        // Must come first: the text and value copied below are read from the table, not from the
        // editor. commitData makes a record of its own inside this one.
        commitData(editor);
        // The edited column takes the value itself (a hidden text included);
        // other columns take its text as if typed there.
        QVector<BlockEdit::Cell> sameColumn;
        QVector<BlockEdit::TextCell> otherColumns;
        const QString text = BlockEdit::cellText(table->index(from.first().row, from.first().column));
        for (const BlockEdit::Cell &cell : to) {
            if (cell.column == from.first().column)
                sameColumn.append(cell);
            else if (BlockEdit::isEditable(table->index(cell.row, cell.column)))
                otherColumns.append({cell.row, cell.column, text});
        }
        refusals = m_edits.blockEdit().copyValues(QString(), from, sameColumn);
        refusals += m_edits.blockEdit().putTexts(QString(), otherColumns);
    });
    // Calls the base directly, passing over this class's closeEditor and its move to the next
    // cell, so the cursor stays. The overlay therefore has to be told separately.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_frozen->editorClosed();
    m_edits.showRefusals(tr("Ввод значения"), refusals);
}

void TableView::commitData(QWidget *editor)
{
    AbstractTableModel *table = tableModel();
    // The row comes from the remembered edit index, not from the editor widget, which does not
    // know its cell. That index is persistent and follows its row when rows move.
    const QModelIndex source = sourceIndex(editIndex());
    if (!table || !source.isValid()) {
        SpreadsheetView::commitData(editor);
        return;
    }
    table->editHistory()->record(tr("Ввод значения"), {source.row()},
                                 [&] { SpreadsheetView::commitData(editor); });
}

void TableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!tableModel())
        return;
    GridActions *actions = editActions();
    // The actions may be a window's, shared with other grids, so they are pointed at this one
    // before the menu shows. popup returns at once, which is why the menu lives on the heap and
    // deletes itself on closing.
    actions->setView(this);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    actions->addTo(menu);
    menu->popup(event->globalPos());
}
