/*
 * Turns a model's description of its cells into delegates and column widths on a view.
 * makeDelegate builds one delegate from one editor description; setupView installs them by row or
 * by column, then sizes the columns, with explicit widths applied last. The view should already
 * show the model, as the sizing works on existing header sections.
 */
#include "grid/viewsetup.h"

#include "core/table/abstracttablemodel.h"
#include "grid/columnfitter.h"
#include "grid/delegates/buttondelegate.h"
#include "grid/delegates/doubleitemdelegate.h"
#include "grid/delegates/listitemdelegate.h"
#include "grid/delegates/maskedstringitemdelegate.h"
#include "grid/delegates/numberitemdelegate.h"
#include "grid/delegates/stringitemdelegate.h"

#include <QHeaderView>
#include <QRegularExpressionValidator>
#include <QTableView>

QStyledItemDelegate *makeDelegate(const CellEditor &editor, QObject *parent)
{
    switch (editor.kind) {
    case CellEditor::Default:
        return nullptr;
    case CellEditor::Text: {
        // A rule takes precedence: when one is set, the pattern and the hidden flag are not used.
        if (editor.rule)
            return new StringItemDelegate(editor.maxLength, editor.rule, parent);
        // The validator lives as long as the delegate that asks it.
        QValidator *shape = editor.pattern.isEmpty()
                                ? nullptr
                                : new QRegularExpressionValidator(QRegularExpression(editor.pattern));
        // The validator has to exist before the delegate that takes it, so it gets its parent only
        // afterwards.
        auto *delegate = new StringItemDelegate(editor.maxLength, shape, editor.hidden, parent);
        if (shape)
            shape->setParent(delegate);
        return delegate;
    }
    case CellEditor::Masked: {
        auto *delegate = new MaskedStringItemDelegate(editor.maxLength, editor.mask, parent);
        if (editor.typing)
            delegate->setTypingCheck(editor.typing);
        return delegate;
    }
    case CellEditor::WholeNumber:
        return new NumberItemDelegate(editor.minimum, editor.maximum, parent);
    case CellEditor::Money:
        return new DoubleItemDelegate(editor.lowest, editor.highest, parent);
    case CellEditor::List:
        return new ListItemDelegate(editor.items, parent);
    }
    return nullptr;
}

void setupView(QTableView *view, AbstractTableModel *model)
{
    const ViewDescription description = model->viewDescription();
    // The position in the list is the row or column number. A Default entry gives no delegate, and
    // those cells fall back to the view's general one.
    for (int i = 0; i < description.editors.size(); ++i) {
        QStyledItemDelegate *delegate = makeDelegate(description.editors.at(i), view);
        if (!delegate)
            continue;
        if (description.byRow)
            view->setItemDelegateForRow(i, delegate);
        else
            view->setItemDelegateForColumn(i, delegate);
    }
    // Qt asks this delegate only for cells without a row or column delegate, so it does not
    // displace the editors set above.
    if (description.rowButtons)
        view->setItemDelegate(new ButtonDelegate(model, view));

    QHeaderView *header = view->horizontalHeader();
    switch (description.sizing) {
    case ViewDescription::AsIs:
        break;
    case ViewDescription::Goods:
        sizeGoodsColumns(view, description.nameColumn, description.priceColumn, description.taxSystemColumn,
                         description.taxNumberColumn);
        break;
    case ViewDescription::ToContents: {
        // Resizes once and leaves the resize mode alone, so the user can still drag the columns.
        header->resizeSections(QHeaderView::ResizeToContents);
        // Sized before the rows come, to the headers alone: the names read
        // later are wider. A column given a width keeps at least that.
        fitColumnsOnFirstRows(view, {}, description.widths);
        break;
    }
    case ViewDescription::StretchLast:
        header->setStretchLastSection(true);
        break;
    }
    for (int c = 0; c < description.widths.size(); ++c) {
        if (description.widths.at(c) <= 0)
            continue;
        // Zero or less means no width was given. Interactive mode comes first because a stretched
        // or content-sized section would not keep a set width. A width of 80 under a header that
        // needs 95 gives 95; 120 stays 120.
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        // Never narrower than the header's text in bold, as the current column's header shows it.
        header->resizeSection(c, qMax(description.widths.at(c), header->sectionSizeHint(c)));
    }
}
