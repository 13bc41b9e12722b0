/*
 * Keeps the first columns of a table view in sight by laying a second view over them. The overlay
 * shares the grid's model and selection and hides the other columns, so an index means the same in
 * both; their vertical scroll bars drive each other. Mouse events on the overlay are passed to the
 * grid, which alone holds the focus, the current cell and the editor. Call setCount() first,
 * updateGeometry() when the grid's layout changes, and editorOpened() and editorClosed() around an
 * edit.
 */
#include "grid/frozencolumns.h"

#include "grid/columnfitter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>

FrozenColumns::FrozenColumns(QTableView *grid) : QObject(grid), m_grid(grid)
{
    // The user resizes the grid's sections, the overlay's own being fixed; a frozen column's new
    // width is copied and the overlay resized to match.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_view && column < m_count) {
            m_view->setColumnWidth(column, width);
            updateGeometry();
        }
    });
}

// Returns true only when this call made the overlay. A later call with another count reuses it and
// just shows or hides columns.
bool FrozenColumns::setCount(int count)
{
    m_count = qMax(0, count);
    if (m_count == 0 || !m_grid->model()) {
        delete m_view;
        return false;
    }

    // A name column wide enough for a typical name, unless the user chose.
    const QVariantList userSized = m_grid->property(userSizedColumnsProperty).toList();
    // With an average character 7 pixels wide this is 294; narrower frozen columns are widened to
    // it, wider ones are left alone.
    const int nameWidth = m_grid->fontMetrics().averageCharWidth() * 42;
    for (int column = 0; column < m_count; ++column) {
        if (!userSized.contains(column) && m_grid->columnWidth(column) < nameWidth)
            m_grid->setColumnWidth(column, nameWidth);
    }

    const bool made = !m_view;
    if (made) {
        m_view = new QTableView(m_grid);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setWordWrap(false);
        m_view->verticalHeader()->hide();
        m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The frozen columns' header lies over the grid's: it sorts too.
        m_view->horizontalHeader()->setSectionsClickable(true);
        connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
                &FrozenColumns::headerClicked);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scroll mode and row heights must match the grid's: the two scroll bars exchange plain
        // values, and rows would drift apart if a value meant different positions.
        m_view->setVerticalScrollMode(m_grid->verticalScrollMode());
        m_view->verticalHeader()->setMinimumSectionSize(m_grid->verticalHeader()->minimumSectionSize());
        m_view->verticalHeader()->setDefaultSectionSize(m_grid->verticalHeader()->defaultSectionSize());
        m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_view->setModel(m_grid->model());
        // Must follow setModel(), which gives the view a new selection model of its own.
        m_view->setSelectionModel(m_grid->selectionModel());
        // A view's mouse events arrive at its viewport, not at the view itself.
        m_view->viewport()->installEventFilter(this);
        m_grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Both are children of the grid, and the overlay has to lie on top.
        m_grid->viewport()->stackUnder(m_view);
        // The two connections do not loop, since a scroll bar emits valueChanged only when its
        // value really changes.
        connect(m_view->verticalScrollBar(), &QAbstractSlider::valueChanged, m_grid->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(m_grid->verticalScrollBar(), &QAbstractSlider::valueChanged, m_view->verticalScrollBar(),
                &QAbstractSlider::setValue);
        // Sections come back shown when the model starts over.
        connect(m_grid->model(), &QAbstractItemModel::modelReset, m_view, [this] { hideUnfrozenColumns(); });
        connect(m_grid->model(), &QAbstractItemModel::columnsInserted, m_view,
                [this] { hideUnfrozenColumns(); });
    }
    hideUnfrozenColumns();
    m_view->show();
    updateGeometry();
    return made;
}

void FrozenColumns::hideUnfrozenColumns()
{
    if (!m_view)
        return;
    for (int column = 0; column < m_grid->model()->columnCount(); ++column) {
        // Sets both states, so a raised count brings back columns hidden earlier.
        m_view->setColumnHidden(column, column >= m_count);
        if (column < m_count)
            m_view->setColumnWidth(column, m_grid->columnWidth(column));
    }
}

int FrozenColumns::width() const
{
    int width = 0;
    for (int column = 0; column < m_count; ++column)
        width += m_grid->columnWidth(column);
    return width;
}

void FrozenColumns::updateGeometry()
{
    if (!m_view)
        return;
    m_view->horizontalHeader()->setFixedHeight(m_grid->horizontalHeader()->height());
    // The overlay covers the header as well as the cells. With a row header 40 wide, a frame of 1,
    // a viewport 400 high and a column header of 25, it starts at (41, 1) and is 425 high.
    m_view->setGeometry(m_grid->verticalHeader()->width() + m_grid->frameWidth(), m_grid->frameWidth(),
                        width(), m_grid->viewport()->height() + m_grid->horizontalHeader()->height());
}

// The editor opens in the grid, beneath the overlay. Scrolling to the left edge puts the grid's
// own column where the overlay showed it, and hiding the overlay uncovers the editor.
void FrozenColumns::editorOpened(const QModelIndex &index)
{
    if (m_view && index.column() < m_count) {
        m_grid->horizontalScrollBar()->setValue(0);
        m_view->hide();
    }
}

void FrozenColumns::editorClosed()
{
    if (m_view)
        m_view->show();
}

bool FrozenColumns::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view || watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        forwardMouse(static_cast<QMouseEvent *>(event));
        // Handled here and kept from the overlay, which would otherwise change the shared
        // selection a second time.
        return true;
    case QEvent::ContextMenu:
        // The overlay shares the selection: its menu is the grid's.
        QApplication::sendEvent(m_grid->viewport(), event);
        return true;
    case QEvent::MouseButtonDblClick: {
        // The model is shared, so this index is valid for the grid as it stands.
        const QModelIndex index = m_view->indexAt(static_cast<QMouseEvent *>(event)->pos());
        if (index.isValid())
            emit cellDoubleClicked(index);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FrozenColumns::forwardMouse(QMouseEvent *event)
{
    // The overlay shows the grid's own first columns: a click or a drag on
    // it is the grid's, with one current cell and one selection anchor. The
    // overlay's viewport lies where the grid's does; over it, the grid's
    // columns start scrolled out of sight to the left.
    QPoint pos = event->pos();
    const bool overOverlay = pos.x() < width();
    if (overOverlay)
        pos.rx() -= m_grid->horizontalHeader()->offset();
    if (event->type() == QEvent::MouseButtonPress)
        m_grid->setFocus(Qt::MouseFocusReason);
    QMouseEvent forwarded(event->type(), pos, event->windowPos(), event->screenPos(), event->button(),
                          event->buttons(), event->modifiers(), event->source());
    // A drag within the overlay would scroll the grid to its first columns.
    const bool autoScroll = m_grid->hasAutoScroll();
    if (overOverlay)
        m_grid->setAutoScroll(false);
    QApplication::sendEvent(m_grid->viewport(), &forwarded);
    // Put back to what it was, so that drags on the grid itself still scroll if they did before.
    m_grid->setAutoScroll(autoScroll);
    event->setAccepted(forwarded.isAccepted());
}
