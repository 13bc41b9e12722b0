#include "grid/tableview.h"

#include "core/search/tablefilterproxy.h"
#include "core/settings/settingsstore.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "core/table/rowstore.h"
#include "grid/columnfitter.h"
#include "grid/delegates/buttondelegate.h"
#include "grid/gridfilterproxy.h"
#include "grid/messageboxes.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace {

bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isCtrlEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

enum class EditKey { None, Copy, Paste, Clear, FillDown, Undo, Redo };

EditKey editKeyOf(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        return EditKey::Copy;
    if (event->matches(QKeySequence::Paste))
        return EditKey::Paste;
    if (event->matches(QKeySequence::Undo))
        return EditKey::Undo;
    if (event->matches(QKeySequence::Redo))
        return EditKey::Redo;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier)
        return EditKey::Clear;
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_D)
        return EditKey::FillDown;
    // Ctrl+Y as well as the platform's redo, as spreadsheets take both.
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_Y)
        return EditKey::Redo;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_Z)
        return EditKey::Redo;
    return EditKey::None;
}

} // namespace

TableView::TableView(QWidget *parent) : QTableView(parent)
{
    // Not CurrentChanged: an editor that opens wherever the cursor lands
    // turns the arrow keys into value changes.
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    // Rectangles of cells, whole rows or columns from the headers, Shift+arrows, Ctrl+A.
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectItems);
    // One line per row: a long name is cut at the cell's edge, not after its first word.
    setWordWrap(false);
    const int lineHeight = fontMetrics().height() + 6;
    verticalHeader()->setMinimumSectionSize(lineHeight);
    verticalHeader()->setDefaultSectionSize(lineHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    horizontalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TableView::sortByHeader);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_headerMouseDown)
            m_pendingWidths.insert(column, width);
        if (m_frozen && column < m_frozenCount) {
            m_frozen->setColumnWidth(column, width);
            updateFrozenGeometry();
        }
    });
}

QModelIndex TableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+arrows go to the edge of the table, as in a spreadsheet (the
    // table's columns have no gaps to stop at), and keep the other axis.
    const QModelIndex current = currentIndex();
    if ((modifiers & Qt::ControlModifier) && current.isValid()) {
        switch (action) {
        case MoveUp:
        case MoveDown: {
            const QModelIndex edge =
                QTableView::moveCursor(action == MoveUp ? MoveHome : MoveEnd, Qt::ControlModifier);
            return edge.isValid() ? model()->index(edge.row(), current.column()) : current;
        }
        case MoveLeft:
        case MoveRight:
            return QTableView::moveCursor(action == MoveLeft ? MoveHome : MoveEnd, Qt::NoModifier);
        default:
            break;
        }
    }
    return QTableView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags TableView::selectionCommand(const QModelIndex &index,
                                                                const QEvent *event) const
{
    // Ctrl+Shift+arrows select up to the edge; the base class would move
    // the cursor alone when Ctrl is held.
    if (event && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                           key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        if (arrow && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
            const QKeyEvent shifted(QEvent::KeyPress, key->key(), Qt::ShiftModifier);
            return QTableView::selectionCommand(index, &shifted);
        }
    }
    return QTableView::selectionCommand(index, event);
}

void TableView::setTableModel(AbstractTableModel *table)
{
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
    const int column = m_proxy ? m_proxy->sortColumn() : -1;
    const Qt::SortOrder order = m_proxy ? m_proxy->sortOrder() : Qt::AscendingOrder;
    for (QTableView *view : {static_cast<QTableView *>(this), m_frozen.data()}) {
        if (!view)
            continue;
        view->horizontalHeader()->setSortIndicatorShown(column >= 0);
        view->horizontalHeader()->setSortIndicator(column, order);
    }
}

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
    if (m_pendingWidths.isEmpty() || m_widthsKey.isEmpty()) {
        m_pendingWidths.clear();
        return;
    }
    auto settings = SettingsStore::open();
    settings->beginGroup(m_widthsKey);
    QVariantList userSized = property(userSizedColumnsProperty).toList();
    for (auto it = m_pendingWidths.cbegin(); it != m_pendingWidths.cend(); ++it) {
        settings->setValue(QString::number(it.key()), it.value());
        if (!userSized.contains(it.key()))
            userSized.append(it.key());
    }
    setProperty(userSizedColumnsProperty, userSized);
    m_pendingWidths.clear();
}

bool TableView::event(QEvent *event)
{
    // The grid's own editing keys win over the window's shortcuts for them.
    if (event->type() == QEvent::ShortcutOverride && state() != EditingState &&
        editKeyOf(static_cast<QKeyEvent *>(event)) != EditKey::None) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void TableView::keyPressEvent(QKeyEvent *event)
{
    if (state() != EditingState && editKey(event)) {
        event->accept();
        return;
    }
    if (isEnter(event) && state() != EditingState && currentIndex().isValid()) {
        if (edit(currentIndex(), EditKeyPressed, nullptr)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool TableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A check box changes inside the base's edit: that is a typed value too.
    bool opened = false;
    AbstractTableModel *table = tableModel();
    const QModelIndex source = sourceIndex(index);
    if (table && source.isValid())
        table->editHistory()->record(tr("Ввод значения"), {source.row()},
                                     [&] { opened = QTableView::edit(index, trigger, event); });
    else
        opened = QTableView::edit(index, trigger, event);
    if (!opened)
        return false;
    m_editIndex = index;
    QWidget *editor = indexWidget(index);
    if (!editor)
        return true; // the delegate took the event itself (a check box)
    // Installed after the delegate's filter, so it sees the editor's keys first.
    editor->installEventFilter(this);
    if (m_frozen && index.column() < m_frozenCount) {
        // The editor opens in this view, under the overlay: bring the frozen
        // columns to their own place and show them there while editing.
        horizontalScrollBar()->setValue(0);
        m_frozen->hide();
    }
    if (trigger != AnyKeyPressed) {
        if (auto *comboBox = qobject_cast<QComboBox *>(editor))
            comboBox->showPopup();
    }
    // F2 (and Enter) go on with the value, as in a spreadsheet: the caret
    // at its end, nothing selected to be typed over.
    if (trigger == EditKeyPressed) {
        if (auto *lineEdit = qobject_cast<QLineEdit *>(editor)) {
            lineEdit->deselect();
            lineEdit->end(false);
        }
    }
    return true;
}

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

    if (m_frozen && watched == m_frozen->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            forwardFrozenMouse(static_cast<QMouseEvent *>(event));
            return true;
        default:
            break;
        }
    }
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::ContextMenu) {
        // The overlay shares the selection: its menu is the grid's.
        contextMenuEvent(static_cast<QContextMenuEvent *>(event));
        return true;
    }
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_frozen->indexAt(mouse->pos());
        if (index.isValid()) {
            setCurrentIndex(index);
            edit(index, DoubleClicked, nullptr);
        }
        return true;
    }

    if (event->type() == QEvent::KeyPress && qobject_cast<QWidget *>(watched) &&
        static_cast<QWidget *>(watched)->parentWidget() == viewport()) {
        if (isCtrlEnter(static_cast<QKeyEvent *>(event))) {
            putIntoSelection(static_cast<QWidget *>(watched));
            return true;
        }
        m_enterPressed = isEnter(static_cast<QKeyEvent *>(event));
    }
    return QTableView::eventFilter(watched, event);
}

void TableView::forwardFrozenMouse(QMouseEvent *event)
{
    // The overlay shows the grid's own first columns: a click or a drag on
    // it is the grid's, with one current cell and one selection anchor. The
    // overlay's viewport lies where the grid's does; over it, the grid's
    // columns start scrolled out of sight to the left.
    QPoint pos = event->pos();
    const bool overOverlay = pos.x() < frozenWidth();
    if (overOverlay)
        pos.rx() -= horizontalOffset();
    if (event->type() == QEvent::MouseButtonPress)
        setFocus(Qt::MouseFocusReason);
    QMouseEvent forwarded(event->type(), pos, event->windowPos(), event->screenPos(), event->button(),
                          event->buttons(), event->modifiers(), event->source());
    // A drag within the overlay would scroll the grid to its first columns.
    const bool autoScroll = hasAutoScroll();
    if (overOverlay)
        setAutoScroll(false);
    QApplication::sendEvent(viewport(), &forwarded);
    setAutoScroll(autoScroll);
    event->setAccepted(forwarded.isAccepted());
}

void TableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The delegates close on Enter with SubmitModelCache, but so does a
    // change of the current row; only the first moves down.
    const bool enter =
        m_enterPressed && hint == QAbstractItemDelegate::SubmitModelCache && !m_changingCurrent;
    m_enterPressed = false;
    if (m_frozen)
        m_frozen->show();

    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // Tab moves on like an arrow key, without opening the next editor.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveCurrent(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious);
        return;
    }
    QTableView::closeEditor(editor, hint);
    if (enter)
        moveCurrent(MoveDown);
}

void TableView::moveCurrent(CursorAction action)
{
    const QModelIndex next = moveCursor(action, Qt::NoModifier);
    if (next.isValid() && next != currentIndex())
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
}

void TableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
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
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(horizontal);
        return;
    }
    QTableView::scrollTo(index, hint);
    // Not left of the overlay either.
    const int hidden = frozenWidth() - visualRect(index).left();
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

void TableView::adoptRowButtons()
{
    auto *buttons = qobject_cast<ButtonDelegate *>(itemDelegate());
    if (!buttons || buttons == m_rowButtons || !buttons->plusButton())
        return;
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
    bar->setFixedWidth(2 * side + layout->spacing());
    addScrollBarWidget(bar, Qt::AlignLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    buttons->setRemovalCheck([this] { return confirmLastRowRemoval(); });
    buttons->setAppendHandler([this](AbstractTableModel *model) {
        model->editHistory()->record(tr("Добавление строки"), {model->rowCount()},
                                     [&] { emit appendRequested(model); });
    });
    buttons->setRemoveHandler([](AbstractTableModel *model) {
        model->editHistory()->record(tr("Удаление строки"), {model->rowCount() - 1},
                                     [model] { model->removeLastRow(); });
    });
    connect(buttons, &ButtonDelegate::rowAppended, this, [this] {
        const int last = rowsModel()->rowCount() - 1;
        m_freshRows.append(QPersistentModelIndex(rowsModel()->index(last, 0)));
        const QModelIndex shown = model()->index(shownRow(last), qMax(0, currentIndex().column()));
        if (shown.isValid())
            scrollTo(shown);
    });
    connect(rowsModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                m_freshRows.erase(std::remove_if(m_freshRows.begin(), m_freshRows.end(),
                                                 [&](const QPersistentModelIndex &fresh) {
                                                     return !fresh.isValid() || (fresh.row() >= from.row() &&
                                                                                 fresh.row() <= to.row());
                                                 }),
                                  m_freshRows.end());
            });
}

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
    for (const QPersistentModelIndex &fresh : m_freshRows) {
        if (fresh.isValid() && fresh.row() == row)
            return false;
    }
    const QAbstractItemModel *m = rowsModel();
    for (int column = 0; column < m->columnCount(); ++column) {
        const QModelIndex index = m->index(row, column);
        if (!index.data(Qt::DisplayRole).toString().isEmpty() ||
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            return true;
    }
    return false;
}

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
    return answer == QMessageBox::Yes;
}

void TableView::setFrozenColumnCount(int count)
{
    m_frozenCount = qMax(0, count);
    if (m_frozenCount == 0 || !model()) {
        delete m_frozen;
        return;
    }

    // A name column wide enough for a typical name, unless the user chose.
    const QVariantList userSized = property(userSizedColumnsProperty).toList();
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
        m_frozen->setVerticalScrollMode(verticalScrollMode());
        m_frozen->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->setModel(model());
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->viewport()->installEventFilter(this);
        setHorizontalScrollMode(ScrollPerPixel);
        viewport()->stackUnder(m_frozen);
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
    hideUnfrozenColumns();
    showSortIndicator();
    m_frozen->show();
    updateFrozenGeometry();
}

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

void TableView::updateFrozenGeometry()
{
    if (!m_frozen)
        return;
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                          viewport()->height() + horizontalHeader()->height());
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
    QModelIndex source = index;
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    return source;
}

QModelIndex TableView::viewIndex(const QModelIndex &source) const
{
    QVector<const QAbstractProxyModel *> proxies;
    for (auto *proxy = qobject_cast<const QAbstractProxyModel *>(model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel *>(proxy->sourceModel()))
        proxies.prepend(proxy);
    QModelIndex index = source;
    for (const QAbstractProxyModel *proxy : proxies)
        index = proxy->mapFromSource(index);
    return index;
}

bool TableView::editKey(QKeyEvent *event)
{
    switch (editKeyOf(event)) {
    case EditKey::None:
        return false;
    case EditKey::Copy:
        copySelection();
        break;
    case EditKey::Paste:
        pasteClipboard();
        break;
    case EditKey::Clear:
        clearSelectedCells();
        break;
    case EditKey::FillDown:
        fillDown();
        break;
    case EditKey::Undo:
        undo();
        break;
    case EditKey::Redo:
        redo();
        break;
    }
    return true;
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

void TableView::putIntoSelection(QWidget *editor)
{
    AbstractTableModel *table = tableModel();
    const QModelIndex current = m_editIndex;
    if (!table || !current.isValid())
        return;
    const QVector<BlockEdit::Cell> from = m_edits.sourceCells({current});
    const QVector<BlockEdit::Cell> to = m_edits.sourceCells(m_edits.selectedCells());
    if (from.isEmpty())
        return;
    QVector<int> rows;
    for (const BlockEdit::Cell &cell : from + to)
        rows.append(cell.row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QVector<BlockEdit::Refusal> refusals;
    // The typed value and its copies are one step.
    table->editHistory()->record(tr("Ввод значения во все ячейки"), rows, [&] {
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
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (m_frozen)
        m_frozen->show();
    m_edits.showRefusals(tr("Ввод значения"), refusals);
}

void TableView::commitData(QWidget *editor)
{
    AbstractTableModel *table = tableModel();
    const QModelIndex source = sourceIndex(m_editIndex);
    if (!table || !source.isValid()) {
        QTableView::commitData(editor);
        return;
    }
    table->editHistory()->record(tr("Ввод значения"), {source.row()},
                                 [&] { QTableView::commitData(editor); });
}

void TableView::undo()
{
    if (AbstractTableModel *table = tableModel())
        table->editHistory()->undo();
}

void TableView::redo()
{
    if (AbstractTableModel *table = tableModel())
        table->editHistory()->redo();
}

void TableView::contextMenuEvent(QContextMenuEvent *event)
{
    AbstractTableModel *table = tableModel();
    if (!table)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    EditHistory *history = table->editHistory();
    QAction *undoAction = menu->addAction(tr("Отменить"), this, &TableView::undo, QKeySequence::Undo);
    undoAction->setEnabled(history->canUndo());
    QAction *redoAction = menu->addAction(tr("Повторить"), this, &TableView::redo, QKeySequence::Redo);
    redoAction->setEnabled(history->canRedo());
    menu->addSeparator();
    menu->addAction(tr("Копировать"), this, &TableView::copySelection, QKeySequence::Copy);
    menu->addAction(tr("Вставить"), this, &TableView::pasteClipboard, QKeySequence::Paste);
    // Named as the key's cap says: the toolkit's own name for it is "Del".
    menu->addAction(tr("Очистить") + QLatin1Char('\t') + tr("Delete"), this, &TableView::clearSelectedCells);
    menu->addAction(tr("Заполнить вниз"), this, &TableView::fillDown, QKeySequence(Qt::CTRL + Qt::Key_D));
    menu->addSeparator();
    QAction *revert = menu->addAction(tr("Вернуть значение из ККТ"), this, &TableView::revertSelection);
    RowStore *store = table->rowStore();
    revert->setEnabled(store && store->hasSnapshot());
    menu->popup(event->globalPos());
}
