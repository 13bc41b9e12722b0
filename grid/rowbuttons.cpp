/*
 * Moves the plus and minus buttons of the grid's delegate beside the scroll bar and decides what
 * they do. adopt() wires them up: plus emits a request inside an undo step and then scrolls to the
 * new row, minus goes through a check that may ask the user. Both sides share the list of fresh
 * rows, which lets an added row nobody has changed be removed as if it were empty.
 */
#include "grid/rowbuttons.h"

#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "grid/delegates/buttondelegate.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

RowButtons::RowButtons(TableView *grid) : QObject(grid), m_grid(grid) {}

void RowButtons::adopt()
{
    auto *buttons = qobject_cast<ButtonDelegate *>(m_grid->itemDelegate());
    // Makes repeated calls harmless: buttons already taken are not wired a second time, and
    // another delegate or one without buttons is passed over.
    if (!buttons || buttons == m_buttons || !buttons->plusButton())
        return;
    m_buttons = buttons;

    // Beside the horizontal scroll bar, which then always shows: there the
    // buttons cover no cell however many rows the table has.
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // As high as the scroll bar: the bar's strip is no higher.
    const int side = m_grid->horizontalScrollBar()->sizeHint().height();
    for (QPushButton *button : {buttons->plusButton(), buttons->minusButton()}) {
        button->setFixedSize(side, side);
        button->setIconSize(QSize(side - 2, side - 2));
        layout->addWidget(button);
    }
    // Two squares and the gap between them: a scroll bar 17 pixels high gives 2 * 17 + 2 = 36.
    bar->setFixedWidth(2 * side + layout->spacing());
    m_grid->addScrollBarWidget(bar, Qt::AlignLeft);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    buttons->setRemovalCheck([this] { return confirmLastRowRemoval(); });
    buttons->setAppendHandler([this](AbstractTableModel *model) {
        // The row count before the append is the index the new row will get: with 5 rows it is 5,
        // while the removal below names row 4. The inner lambda refers to this handler's own
        // parameter, so it must run before the handler returns.
        model->editHistory()->record(tr("Добавление строки"), {model->rowCount()},
                                     [&] { emit appendRequested(model); });
    });
    buttons->setRemoveHandler([](AbstractTableModel *model) {
        model->editHistory()->record(tr("Удаление строки"), {model->rowCount() - 1},
                                     [model] { model->removeLastRow(); });
    });
    QAbstractItemModel *rows = m_grid->rowsModel();
    connect(buttons, &ButtonDelegate::rowAppended, this, [this] {
        QAbstractItemModel *rows = m_grid->rowsModel();
        const int last = rows->rowCount() - 1;
        // A persistent index follows its row when others are inserted or removed, and turns
        // invalid once the row itself is gone.
        m_freshRows.append(QPersistentModelIndex(rows->index(last, 0)));
        // The views lay the new row out first: until they do, their scroll
        // ranges end at the old last row, the grid stops short of the new
        // one and the frozen column's view pulls it back further.
        m_grid->doItemsLayout();
        if (QTableView *frozen = m_grid->frozenView())
            frozen->doItemsLayout();
        // The table row is turned into its row in the view. With no current cell the column is -1,
        // which qMax makes 0; a row the view does not show gives an invalid index and no
        // scrolling.
        const QModelIndex shown =
            m_grid->model()->index(m_grid->shownRow(last), qMax(0, m_grid->currentIndex().column()));
        if (shown.isValid())
            m_grid->scrollTo(shown);
    });
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // A change to rows 3 to 5 drops a fresh row 4 and keeps a fresh row 6. Indexes of
                // removed rows are cleared out on the way.
                m_freshRows.erase(std::remove_if(m_freshRows.begin(), m_freshRows.end(),
                                                 [&](const QPersistentModelIndex &fresh) {
                                                     return !fresh.isValid() || (fresh.row() >= from.row() &&
                                                                                 fresh.row() <= to.row());
                                                 }),
                                  m_freshRows.end());
            });
}

bool RowButtons::rowInView(int tableRow) const
{
    const int row = m_grid->shownRow(tableRow);
    if (row < 0)
        return false;
    const int top = m_grid->rowViewportPosition(row);
    // The row has to be in sight whole: in a viewport 100 pixels high, a row of 20 counts at top
    // 80 but not at 90.
    return !m_grid->isRowHidden(row) && top >= 0 &&
           top + m_grid->rowHeight(row) <= m_grid->viewport()->height();
}

bool RowButtons::rowHoldsData(int tableRow) const
{
    // A fresh row counts as empty even if its cells came with values, since the user typed none of
    // them.
    for (const QPersistentModelIndex &fresh : m_freshRows) {
        if (fresh.isValid() && fresh.row() == tableRow)
            return false;
    }
    const QAbstractItemModel *rows = m_grid->rowsModel();
    for (int column = 0; column < rows->columnCount(); ++column) {
        const QModelIndex index = rows->index(tableRow, column);
        // A ticked check box counts as data and an unticked one does not; a displayed 0 is text
        // and counts.
        if (!index.data(Qt::DisplayRole).toString().isEmpty() ||
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            return true;
    }
    return false;
}

bool RowButtons::confirmLastRowRemoval()
{
    const QAbstractItemModel *rows = m_grid->rowsModel();
    const int last = rows->rowCount() - 1;
    if (last < 0)
        return true;
    const bool inView = rowInView(last);
    const bool holdsData = rowHoldsData(last);
    // Only a last row that is both in sight and empty goes without a question. A fresh row
    // scrolled out of view is still asked about.
    if (inView && !holdsData)
        return true;
    QString text = tr("Удалить последнюю строку таблицы (строка %1)?")
                       .arg(rows->headerData(last, Qt::Vertical).toString());
    if (!inView)
        text += QLatin1Char('\n') + tr("Эта строка сейчас не видна на экране.");
    if (holdsData)
        text += QLatin1Char('\n') + tr("В строке есть данные.");
    // No is the default, so pressing Enter at once keeps the row.
    const auto answer = MessageBoxes::show(m_grid, QMessageBox::Question, tr("Удаление строки"), text,
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::PlainText,
                                           {{QMessageBox::Yes, tr("Да")}, {QMessageBox::No, tr("Нет")}});
    return answer == QMessageBox::Yes;
}
