/*
 * Shows a table through a filtering and sorting proxy, with optional frozen columns on the left
 * and plus and minus buttons beside the horizontal scroll bar. Two row numberings run through the
 * code: the table's own rows, and the rows as shown after filtering and sorting; shownRow() leads
 * from the first to the second. The frozen columns are a second view laid over the grid, sharing
 * its model and selection, so widths, vertical scrolling and geometry have to be kept in step.
 * Editors open in the grid itself, and the overlay hides while one of its columns is edited. Set
 * the table first, then restore the saved widths, then freeze columns, as each step uses what the
 * one before left.
 */
#include "tableview.h"

#include "messageboxes.h"
#include "models/abstracttablemodel.h"
#include "models/buttondelegate.h"
#include "models/columnfitter.h"
#include "models/tablefilterproxy.h"
#include "settingsstore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The keypad's Enter arrives with KeypadModifier set, so that flag is masked out before the
// comparison. Shift+Enter or Ctrl+Enter still does not count.
bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TableView::TableView(QWidget *parent) : QTableView(parent)
{
    // Not CurrentChanged: an editor that opens wherever the cursor lands
    // turns the arrow keys into value changes.
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    // One line per row: a long name is cut at the cell's edge, not after its first word.
    setWordWrap(false);
    const int lineHeight = fontMetrics().height() + 6;
    verticalHeader()->setMinimumSectionSize(lineHeight);
    verticalHeader()->setDefaultSectionSize(lineHeight);
    // Fixed heights also keep the rows level with those of the frozen view, which copies the same
    // sizes in setFrozenColumnCount().
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // The header's mouse events arrive at its viewport, not at the header. eventFilter() needs
    // them to tell a width the user drags from one set by code.
    horizontalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TableView::sortByHeader);
    // Fires for widths set by code too, so a width is put aside for saving only while the mouse
    // button is down on the header. A drag reports many widths; the map keeps the last one per
    // column, and saveUserWidths() stores them on release.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_headerMouseDown)
            m_pendingWidths.insert(column, width);
        if (m_frozen && column < m_frozenCount) {
            m_frozen->setColumnWidth(column, width);
            updateFrozenGeometry();
        }
    });
}

// The first call builds the proxy and its connections. Later calls only change the proxy's source,
// so the view's model, the selection model and the frozen view's links stay the same objects.
void TableView::setTableModel(AbstractTableModel *table)
{
    if (m_proxy) {
        m_proxy->setSourceModel(table);
        return;
    }
    m_proxy = new TableFilterProxy(this);
    m_proxy->setSourceModel(table);
    setModel(m_proxy);
    // Resets are when the rows shown are chosen again: the cursor stays on
    // the table's row it was on.
    connect(m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = currentIndex();
        // The table's row is kept, not the shown one, because a reset may reorder what is shown.
        // If shown row 2 is table row 7 and a new sort puts it at the top, the cursor goes to
        // shown row 0.
        m_currentTableRow = current.isValid() ? m_proxy->sourceRow(current.row()) : -1;
        m_currentColumn = current.column();
    });
    followCurrentRow();
    connect(m_proxy, &TableFilterProxy::applied, this, &TableView::showSortIndicator);
}

// Slots run in the order they were connected, so dropping the link and making it again moves it to
// the end. This has to be repeated whenever another view is attached to the proxy, as
// setFrozenColumnCount() does.
void TableView::followCurrentRow()
{
    // After the views' own handlers, which clear the current cell on a reset
    // (the frozen view's too, as it shares the selection).
    disconnect(m_restoreLink);
    m_restoreLink = connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        // When the row is no longer shown, no valid index is found and the cursor stays cleared.
        if (m_currentTableRow >= 0)
            goToTableCell(m_currentTableRow, m_currentColumn);
        m_currentTableRow = -1;
    });
}

TableFilterProxy *TableView::filterProxy() const
{
    return m_proxy;
}

AbstractTableModel *TableView::tableModel() const
{
    return m_proxy ? m_proxy->table() : qobject_cast<AbstractTableModel *>(model());
}

// The model whose row numbers are the table's own, before filtering and sorting. Null until a
// model is set.
QAbstractItemModel *TableView::rowsModel() const
{
    return m_proxy ? m_proxy->sourceModel() : model();
}

int TableView::shownRow(int tableRow) const
{
    return m_proxy ? m_proxy->rowOfSource(tableRow) : tableRow;
}

// `row` is a row of the table, not of the view. Returns false and leaves the cursor alone when
// there is no model or the cell is not shown.
bool TableView::goToTableCell(int row, int column)
{
    const QModelIndex index = model() ? model()->index(shownRow(row), column) : QModelIndex();
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

// A click on another column starts again at ascending. The arrow is not touched here: it follows
// the proxy's applied signal through showSortIndicator().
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
    const int column = m_proxy ? m_proxy->sortColumn() : -1;
    const Qt::SortOrder order = m_proxy ? m_proxy->sortOrder() : Qt::AscendingOrder;
    // Both headers get the arrow, as the frozen one covers the grid's over the first columns.
    // Without frozen columns the second pointer is null and is skipped.
    for (QTableView *view : {static_cast<QTableView *>(this), m_frozen.data()}) {
        if (!view)
            continue;
        view->horizontalHeader()->setSortIndicatorShown(column >= 0);
        view->horizontalHeader()->setSortIndicator(column, order);
    }
}

// Each entry in the group `key` is a column number with its width. The model must be set already:
// with no columns in the header every entry would be passed over. The widths set here are not
// saved again, since the mouse button is not down on the header.
void TableView::rememberColumnWidths(const QString &key)
{
    m_widthsKey = key;
    auto settings = SettingsStore::open();
    settings->beginGroup(key);
    QVariantList userSized;
    const QStringList names = settings->childKeys();
    for (const QString &name : names) {
        bool ok = false;
        const int column = name.toInt(&ok);
        const int width = settings->value(name).toInt();
        // Passes over entries that are not numbers, columns the table does not have and widths
        // that are not positive. In a table of 10 columns the entry "3" with 120 is used, while
        // "12" is ignored but left in the settings.
        if (!ok || column < 0 || column >= horizontalHeader()->count() || width <= 0)
            continue;
        setColumnWidth(column, width);
        userSized.append(column);
    }
    // The fitter of the first rows leaves these alone.
    setProperty(userSizedColumnsProperty, userSized);
}

void TableView::saveUserWidths()
{
    // Without a settings key there is nowhere to store the widths; they are dropped so that they
    // do not turn up under a key set later.
    if (m_pendingWidths.isEmpty() || m_widthsKey.isEmpty()) {
        m_pendingWidths.clear();
        return;
    }
    auto settings = SettingsStore::open();
    settings->beginGroup(m_widthsKey);
    // Added to the columns already listed, not put in their place: with 1 and 4 listed, a drag of
    // column 2 gives 1, 4 and 2, and the earlier choices stay protected from fitting.
    QVariantList userSized = property(userSizedColumnsProperty).toList();
    for (auto it = m_pendingWidths.cbegin(); it != m_pendingWidths.cend(); ++it) {
        settings->setValue(QString::number(it.key()), it.value());
        if (!userSized.contains(it.key()))
            userSized.append(it.key());
    }
    setProperty(userSizedColumnsProperty, userSized);
    m_pendingWidths.clear();
}

// Enter opens the editor of the current cell, as the edit key does. When the cell cannot be
// edited, or an editor is already open, the key goes on to the base class.
void TableView::keyPressEvent(QKeyEvent *event)
{
    if (isEnter(event) && state() != EditingState && currentIndex().isValid()) {
        if (edit(currentIndex(), EditKeyPressed, nullptr)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// All ways into an editor pass through here, including a double click on the frozen view, which
// eventFilter() forwards. True means that an editor opened or the delegate dealt with the event.
bool TableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!QTableView::edit(index, trigger, event))
        return false;
    QWidget *editor = indexWidget(index);
    if (!editor)
        return true; // the delegate took the event itself (a check box)
    // Installed after the delegate's filter, so it sees the editor's keys first.
    editor->installEventFilter(this);
    if (m_frozen && index.column() < m_frozenCount) {
        // The editor opens in this view, under the overlay: bring the frozen
        // columns to their own place and show them there while editing.
        horizontalScrollBar()->setValue(0);
        // closeEditor() shows the overlay again.
        m_frozen->hide();
    }
    // A typed character is meant for the editor, so the list drops down only when the editor was
    // opened by a double click, the edit key or Enter.
    if (trigger != AnyKeyPressed) {
        if (auto *comboBox = qobject_cast<QComboBox *>(editor))
            comboBox->showPopup();
    }
    return true;
}

// Watches three things: the header's viewport for width drags, the frozen view's viewport for
// double clicks, and open editors for Enter. Only the double click is swallowed here; the rest
// goes on to the base class.
bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_headerMouseDown = true;
            break;
        case QEvent::MouseButtonRelease:
            // The header resizes on moves and double clicks, before this.
            m_headerMouseDown = false;
            saveUserWidths();
            break;
        default:
            break;
        }
        return QTableView::eventFilter(watched, event);
    }

    // The frozen view has no edit triggers of its own, so its double click opens the editor in
    // this view. Both views share one model, so an index from either is good in both.
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_frozen->indexAt(mouse->pos());
        if (index.isValid()) {
            setCurrentIndex(index);
            edit(index, DoubleClicked, nullptr);
        }
        return true;
    }

    // Editors are children of the viewport. Each key press overwrites the flag, so closeEditor()
    // learns whether the last key before closing was Enter.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWidget *>(watched) &&
        static_cast<QWidget *>(watched)->parentWidget() == viewport())
        m_enterPressed = isEnter(static_cast<QKeyEvent *>(event));
    return QTableView::eventFilter(watched, event);
}

void TableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The delegates close on Enter with SubmitModelCache, but so does a
    // change of the current row; only the first moves down.
    const bool enter =
        m_enterPressed && hint == QAbstractItemDelegate::SubmitModelCache && !m_changingCurrent;
    // Cleared on every close, so an Enter from this editor cannot move the cursor when a later one
    // closes.
    m_enterPressed = false;
    if (m_frozen)
        m_frozen->show();

    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // Tab moves on like an arrow key, without opening the next editor.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveCurrent(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious);
        return;
    }
    // Close first, then move: once the editor is gone, the change of the current cell has none
    // left to close.
    QTableView::closeEditor(editor, hint);
    if (enter)
        moveCurrent(MoveDown);
}

// At the table's edge moveCursor() gives the current cell back and nothing happens, so Enter in
// the last row stays there.
void TableView::moveCurrent(CursorAction action)
{
    const QModelIndex next = moveCursor(action, Qt::NoModifier);
    if (next.isValid() && next != currentIndex())
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
}

void TableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class closes the old cell's editor inside this call. The flag lets closeEditor()
    // see that the close came from a move of the cursor, which must not be followed by another
    // step down.
    m_changingCurrent = true;
    QTableView::currentChanged(current, previous);
    m_changingCurrent = false;
    if (m_frozen)
        m_frozen->viewport()->update();
}

void TableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!m_frozen || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    if (index.column() < m_frozenCount) {
        // Always in sight horizontally: scroll only to the row.
        const int horizontal = horizontalScrollBar()->value();
        // The base class would also scroll sideways to the grid's own copy of the column, which
        // lies under the overlay; the old horizontal position is put back afterwards.
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(horizontal);
        return;
    }
    QTableView::scrollTo(index, hint);
    // Not left of the overlay either.
    const int hidden = frozenWidth() - visualRect(index).left();
    // With 300 pixels frozen and the cell's left edge at 220, 80 pixels are covered; taking 80 off
    // the bar moves the cell to 300. This holds because setFrozenColumnCount() makes the bar count
    // in pixels.
    if (hidden > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

void TableView::updateGeometries()
{
    QTableView::updateGeometries();
    adoptRowButtons();
    updateFrozenGeometry();
}

void TableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

// Called on every geometry update, because the delegate and its buttons may be set at any time
// after construction. Once a delegate is adopted, further calls return at once.
void TableView::adoptRowButtons()
{
    auto *buttons = qobject_cast<ButtonDelegate *>(itemDelegate());
    if (!buttons || buttons == m_rowButtons || !buttons->plusButton())
        return;
    // Set before the layout changes below, which can lead back here through updateGeometries().
    m_rowButtons = buttons;

    // Beside the horizontal scroll bar, which then always shows: there the
    // buttons cover no cell however many rows the table has.
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // As high as the scroll bar: the bar's strip is no higher.
    const int side = horizontalScrollBar()->sizeHint().height();
    for (QPushButton *button : {buttons->plusButton(), buttons->minusButton()}) {
        button->setFixedSize(side, side);
        button->setIconSize(QSize(side - 2, side - 2));
        layout->addWidget(button);
    }
    // Two square buttons and the gap: with a side of 16 that is 2 * 16 + 2 = 34 pixels.
    bar->setFixedWidth(2 * side + layout->spacing());
    addScrollBarWidget(bar, Qt::AlignLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    buttons->setRemovalCheck([this] { return confirmLastRowRemoval(); });
    buttons->setAppendHandler([this](AbstractTableModel *model) { emit appendRequested(model); });
    connect(buttons, &ButtonDelegate::rowAppended, this, [this] {
        // A new row is the last of the table, wherever the sort order shows it. The persistent
        // index follows it when rows move.
        const int last = rowsModel()->rowCount() - 1;
        m_freshRows.append(QPersistentModelIndex(rowsModel()->index(last, 0)));
        // With no current cell the column is -1, and qMax() makes it 0.
        const QModelIndex shown = model()->index(shownRow(last), qMax(0, currentIndex().column()));
        if (shown.isValid())
            scrollTo(shown);
    });
    connect(rowsModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // A row stops being fresh once its data changes: a change of rows 4 to 6 drops
                // fresh row 5 and keeps 7. Indexes of rows that are gone are dropped too.
                m_freshRows.erase(std::remove_if(m_freshRows.begin(), m_freshRows.end(),
                                                 [&](const QPersistentModelIndex &fresh) {
                                                     return !fresh.isValid() || (fresh.row() >= from.row() &&
                                                                                 fresh.row() <= to.row());
                                                 }),
                                  m_freshRows.end());
            });
}

// The whole row has to be visible. In a viewport 200 high, a row at 190 with a height of 22 ends
// at 212 and does not count.
bool TableView::rowInView(int tableRow) const
{
    const int row = shownRow(tableRow);
    if (row < 0)
        return false;
    const int top = rowViewportPosition(row);
    return !isRowHidden(row) && top >= 0 && top + rowHeight(row) <= viewport()->height();
}

bool TableView::rowHoldsData(int row) const
{
    // A row just appended counts as empty whatever it shows, until its data changes, so the user
    // can take it back without a question.
    for (const QPersistentModelIndex &fresh : m_freshRows) {
        if (fresh.isValid() && fresh.row() == row)
            return false;
    }
    const QAbstractItemModel *m = rowsModel();
    for (int column = 0; column < m->columnCount(); ++column) {
        const QModelIndex index = m->index(row, column);
        // An unchecked box is no data, and neither is an empty text; one filled or checked cell is
        // enough.
        if (!index.data(Qt::DisplayRole).toString().isEmpty() ||
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            return true;
    }
    return false;
}

// True lets the removal go ahead. An empty last row in full view goes without a question; the user
// is asked when the row holds data or is out of sight, as it can be after scrolling, sorting or
// filtering.
bool TableView::confirmLastRowRemoval()
{
    const int last = rowsModel()->rowCount() - 1;
    if (last < 0)
        return true;
    const bool inView = rowInView(last);
    const bool holdsData = rowHoldsData(last);
    if (inView && !holdsData)
        return true;
    QString text = tr("Удалить последнюю строку таблицы (строка %1)?")
                       .arg(rowsModel()->headerData(last, Qt::Vertical).toString());
    if (!inView)
        text += QLatin1Char('\n') + tr("Эта строка сейчас не видна на экране.");
    if (holdsData)
        text += QLatin1Char('\n') + tr("В строке есть данные.");
    const auto answer = MessageBoxes::show(this, QMessageBox::Question, tr("Удаление строки"), text,
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::PlainText,
                                           {{QMessageBox::Yes, tr("Да")}, {QMessageBox::No, tr("Нет")}});
    // Any answer but Yes keeps the row.
    return answer == QMessageBox::Yes;
}

// Zero, a negative count or a missing model removes the overlay. Call it after
// rememberColumnWidths(), or the minimum name width replaces narrower widths the user chose.
void TableView::setFrozenColumnCount(int count)
{
    m_frozenCount = qMax(0, count);
    if (m_frozenCount == 0 || !model()) {
        delete m_frozen;
        return;
    }

    // A name column wide enough for a typical name, unless the user chose.
    const QVariantList userSized = property(userSizedColumnsProperty).toList();
    // At an average character width of 7 this is 294 pixels. Wider columns keep their width.
    const int nameWidth = fontMetrics().averageCharWidth() * 42;
    for (int column = 0; column < m_frozenCount; ++column) {
        if (!userSized.contains(column) && columnWidth(column) < nameWidth)
            setColumnWidth(column, nameWidth);
    }

    if (!m_frozen) {
        m_frozen = new QTableView(this);
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setEditTriggers(NoEditTriggers);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setWordWrap(false);
        m_frozen->verticalHeader()->hide();
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The frozen columns' header lies over the grid's: it sorts too.
        m_frozen->horizontalHeader()->setSectionsClickable(true);
        connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, &TableView::sortByHeader);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The two vertical bars pass their values to each other, so they must count in the same
        // unit, rows or pixels.
        m_frozen->setVerticalScrollMode(verticalScrollMode());
        m_frozen->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->setModel(model());
        // Has to follow setModel(), which gives the view a selection model of its own. Sharing
        // this one keeps the current cell the same in both views.
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->viewport()->installEventFilter(this);
        setHorizontalScrollMode(ScrollPerPixel);
        viewport()->stackUnder(m_frozen);
        // The two links do not run in circles: setting a bar to the value it already has emits
        // nothing.
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        // Sections come back shown when the model starts over.
        connect(model(), &QAbstractItemModel::modelReset, m_frozen, [this] { hideUnfrozenColumns(); });
        connect(model(), &QAbstractItemModel::columnsInserted, m_frozen, [this] { hideUnfrozenColumns(); });
        if (m_proxy)
            followCurrentRow();
    }
    // Done on every call, not just the first, so a changed count takes effect on an existing
    // overlay.
    hideUnfrozenColumns();
    showSortIndicator();
    m_frozen->show();
    updateFrozenGeometry();
}

// The overlay holds all columns of the model and hides those past the frozen ones, so column
// numbers agree in both views. Widths are copied from the grid.
void TableView::hideUnfrozenColumns()
{
    if (!m_frozen)
        return;
    for (int column = 0; column < model()->columnCount(); ++column) {
        m_frozen->setColumnHidden(column, column >= m_frozenCount);
        if (column < m_frozenCount)
            m_frozen->setColumnWidth(column, columnWidth(column));
    }
}

int TableView::frozenWidth() const
{
    int width = 0;
    for (int column = 0; column < m_frozenCount; ++column)
        width += columnWidth(column);
    return width;
}

// The overlay starts right of the row headers and covers the column header as well. With row
// headers 40 wide, a frame of 1, a viewport 300 high and a header of 24, it sits at (41, 1) and is
// 324 high. The equal header heights keep its rows level with the grid's.
void TableView::updateFrozenGeometry()
{
    if (!m_frozen)
        return;
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                          viewport()->height() + horizontalHeader()->height());
}
