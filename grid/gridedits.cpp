/*
 * Carries out edits over many cells of one TableView. Each edit gathers view cells, maps them to
 * source model positions and hands them to a BlockEdit, whose refusals showRefusals puts in one
 * box; copying stops at the clipboard and changes no cell. Selection, anchor and neighbouring rows
 * are thus judged as the view shows them, while writes address the source model. Paste adds one
 * step after the write: it reads the cells back to report texts that were stored differently.
 */
#include "grid/gridedits.h"

#include "grid/listbox.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"

#include "core/csv/tsvcodec.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/celltextinput.h"
#include "grid/delegates/decimalvalidator.h"
#include "grid/delegates/numericitemdelegate.h"
#include "grid/delegates/stringitemdelegate.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>

// Sorted by row and then column, without duplicates, which fillDown relies on to take the first
// and last cells as the top and bottom rows. With nothing selected the current cell stands in, so
// the edits work on a single cell; the result is empty when there is neither.
QVector<QModelIndex> GridEdits::selectedCells() const
{
    QVector<QModelIndex> cells;
    if (!m_view->model() || !m_view->selectionModel())
        return cells;
    const QItemSelection selection = m_view->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int column = range.left(); column <= range.right(); ++column)
                cells.append(m_view->model()->index(row, column));
        }
    }
    if (cells.isEmpty() && m_view->currentIndex().isValid())
        cells.append(m_view->currentIndex());
    // Ranges need not come in view order, and std::unique drops only adjacent duplicates, so the
    // sort has to come first.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

// Keeps the order but drops cells with no source index, so the result can be shorter than the
// input and must not be paired with it by position.
QVector<BlockEdit::Cell> GridEdits::sourceCells(const QVector<QModelIndex> &cells) const
{
    QVector<BlockEdit::Cell> source;
    source.reserve(cells.size());
    for (const QModelIndex &index : cells) {
        const QModelIndex s = m_view->sourceIndex(index);
        if (s.isValid())
            source.append({s.row(), s.column()});
    }
    return source;
}

// The lambda turns a source cell back into a view cell to find its delegate, and yields null where
// that delegate is no CellTextInput. It captures this, so the BlockEdit must not outlive the
// GridEdits.
BlockEdit GridEdits::blockEdit() const
{
    return BlockEdit(m_view->tableModel(), [this](const QModelIndex &source) -> const CellTextInput * {
        return dynamic_cast<const CellTextInput *>(m_view->itemDelegate(m_view->viewIndex(source)));
    });
}

void GridEdits::showRefusals(const QString &title, const QVector<BlockEdit::Refusal> &refusals,
                             const QString &extra)
{
    if (refusals.isEmpty() && extra.isEmpty())
        return;
    if (refusals.isEmpty()) {
        MessageBoxes::show(m_view, QMessageBox::Warning, title, extra);
        return;
    }
    // Every refused value, in a list however many there are.
    ListBox::ask(m_view, QMessageBox::Warning, title, BlockEdit::reportHeading(refusals),
                 BlockEdit::reportLines(m_view->tableModel(), refusals), extra);
}

void GridEdits::copy()
{
    const QVector<QModelIndex> cells = selectedCells();
    if (cells.isEmpty())
        return;
    // The rows and columns the selection touches; a cell not selected within them copies as empty.
    QVector<int> rows, columns;
    for (const QModelIndex &index : cells) {
        rows.append(index.row());
        columns.append(index.column());
    }
    for (QVector<int> *list : {&rows, &columns}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // For cells (2,1) and (5,3), rows is {2,5} and columns {1,3}: a 2 by 2 block starts out empty,
    // the cells land at [0][0] and [1][1], and the other two stay empty.
    QList<QStringList> block;
    for (int i = 0; i < rows.size(); ++i) {
        QStringList line;
        for (int j = 0; j < columns.size(); ++j)
            line.append(QString());
        block.append(line);
    }
    for (const QModelIndex &index : cells) {
        const int i = int(std::lower_bound(rows.cbegin(), rows.cend(), index.row()) - rows.cbegin());
        const int j =
            int(std::lower_bound(columns.cbegin(), columns.cend(), index.column()) - columns.cbegin());
        block[i][j] = clipboardText(index);
    }
    QApplication::clipboard()->setText(TsvCodec::encode(block));
}

QString GridEdits::clipboardText(const QModelIndex &index) const
{
    // Fractions as the user's locale writes them ("83,00"): a spreadsheet
    // set to Russian takes "83.00" for text. A paste takes both back.
    const auto *numbers = qobject_cast<const NumericItemDelegate *>(m_view->itemDelegate(index));
    const QVariant value = index.data(Qt::EditRole);
    // Checkable cells and numbers without decimals take the plain cell text, as do unset values,
    // which have no number to format.
    if (numbers && numbers->validator()->decimals() > 0 && value.isValid() &&
        !(index.flags() & Qt::ItemIsUserCheckable))
        return numbers->validator()->localeText(value);
    return BlockEdit::cellText(index);
}

void GridEdits::paste()
{
    AbstractTableModel *table = m_view->tableModel();
    const QList<QStringList> block = TsvCodec::decode(QApplication::clipboard()->text());
    if (!table || block.isEmpty() || !m_view->currentIndex().isValid())
        return;
    QVector<BlockEdit::TextCell> cells;
    int rowsLeft = 0, columnsLeft = 0;
    const QVector<QModelIndex> selected = selectedCells();
    if (block.size() == 1 && block.first().size() == 1 && selected.size() > 1) {
        // One value into a selection: into each of its cells, as spreadsheets do.
        for (const BlockEdit::Cell &cell : sourceCells(selected))
            cells.append({cell.row, cell.column, block.first().first()});
    } else {
        const QModelIndex anchor = m_view->currentIndex();
        const int viewRows = m_view->model()->rowCount(), viewColumns = m_view->model()->columnCount();
        // A block past the last row stops there: on some devices the plus button reads its
        // row from the device, which is no part of a paste.
        rowsLeft = qMax(0, anchor.row() + block.size() - viewRows);
        // With 10 view rows, an anchor at row 8 and a block of 5 rows, 8 + 5 - 10 = 3 rows are
        // left out and rows 8 and 9 are filled.
        for (int i = 0; i < block.size() && anchor.row() + i < viewRows; ++i) {
            const QStringList &line = block.at(i);
            // Lines may differ in length, so the widest overhang is the one reported.
            columnsLeft = qMax(columnsLeft, anchor.column() + line.size() - viewColumns);
            for (int j = 0; j < line.size() && anchor.column() + j < viewColumns; ++j) {
                // Targets become source positions before anything is written, so rows the view
                // moves or hides because of the edit cannot shift them.
                const QModelIndex source =
                    m_view->sourceIndex(m_view->model()->index(anchor.row() + i, anchor.column() + j));
                cells.append({source.row(), source.column(), line.at(j)});
            }
        }
        const QModelIndex last =
            m_view->model()->index(qMin(viewRows, anchor.row() + block.size()) - 1,
                                   qMin(viewColumns - 1, anchor.column() + int(block.first().size()) - 1));
        m_view->selectionModel()->select(QItemSelection(anchor, last), QItemSelectionModel::ClearAndSelect);
    }
    const QVector<BlockEdit::Refusal> refusals = blockEdit().putTexts(tr("Вставка"), cells);
    QStringList extra;
    if (rowsLeft > 0)
        extra << tr("Не вставлены строки, не поместившиеся в таблицу: %1.").arg(rowsLeft);
    if (columnsLeft > 0)
        extra << tr("Не вставлены столбцы правее последнего: %1.").arg(columnsLeft);
    // Has to follow putTexts, since it compares the pasted texts with what the cells hold now.
    const QString rewritten = rewrittenCells(cells, refusals);
    if (!rewritten.isEmpty())
        extra << rewritten;
    showRefusals(tr("Вставка"), refusals, extra.join(QLatin1Char('\n')));
}

// Reads each accepted text cell back from the source model and lists those whose text differs.
// Needs a table, which paste has checked before calling.
QString GridEdits::rewrittenCells(const QVector<BlockEdit::TextCell> &cells,
                                  const QVector<BlockEdit::Refusal> &refusals) const
{
    AbstractTableModel *table = m_view->tableModel();
    const int listed = 10;
    QStringList lines;
    int count = 0;
    bool guillemets = false;
    for (const BlockEdit::TextCell &cell : cells) {
        const bool refused =
            std::any_of(refusals.cbegin(), refusals.cend(), [&cell](const BlockEdit::Refusal &r) {
                return r.row == cell.row && r.column == cell.column;
            });
        // Cells without a StringItemDelegate are passed over: a number can read back in another
        // form and still be the value pasted.
        const QModelIndex source = table->index(cell.row, cell.column);
        if (refused ||
            !qobject_cast<const StringItemDelegate *>(m_view->itemDelegate(m_view->viewIndex(source))))
            continue;
        const QString held = source.data(Qt::EditRole).toString();
        if (held == cell.text)
            continue;
        // The count runs on past the ten listed lines: 13 rewritten cells give ten lines and a
        // closing line for 3.
        ++count;
        guillemets = guillemets || cell.text.contains(QChar(0x00AB)) || cell.text.contains(QChar(0x00BB));
        // One arg call fills all four places at once, so a %1 inside a pasted text is not taken
        // for a placeholder.
        if (lines.size() < listed)
            lines << tr("строка %1, «%2»: %3 → %4")
                         .arg(table->headerData(cell.row, Qt::Vertical).toString(),
                              table->headerData(cell.column, Qt::Horizontal).toString(), cell.text, held);
    }
    if (count == 0)
        return QString();
    if (count > listed)
        lines << tr("и ещё %1.").arg(count - listed);
    const QString heading = guillemets ? tr("Вставлено так, как значения хранит ККТ (кавычки «» — как \"):")
                                       : tr("Вставлено так, как значения хранит ККТ:");
    return heading + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

void GridEdits::clear()
{
    if (!m_view->tableModel())
        return;
    showRefusals(tr("Очистка"), blockEdit().clear(sourceCells(selectedCells())));
}

void GridEdits::fillDown()
{
    if (!m_view->tableModel())
        return;
    const QVector<QModelIndex> cells = selectedCells();
    if (cells.isEmpty())
        return;
    const int firstRow = cells.first().row();
    QVector<QModelIndex> from, to;
    // With rows 3 to 5 selected, row 3 is the source and rows 4 and 5 the targets; with row 4
    // alone, row 3 is the source and row 4 the target.
    const bool oneRow = cells.last().row() == firstRow;
    for (const QModelIndex &index : cells) {
        // A single row takes the row above, as in spreadsheets.
        if (oneRow) {
            // Row 0 has no row above to copy.
            if (firstRow == 0)
                return;
            from.append(m_view->model()->index(firstRow - 1, index.column()));
            to.append(index);
        } else {
            (index.row() == firstRow ? from : to).append(index);
        }
    }
    showRefusals(tr("Заполнение"),
                 blockEdit().copyValues(tr("Заполнение вниз"), sourceCells(from), sourceCells(to)));
}

void GridEdits::revert()
{
    if (!m_view->tableModel())
        return;
    showRefusals(tr("Возврат значений"), blockEdit().revert(sourceCells(selectedCells())));
}
