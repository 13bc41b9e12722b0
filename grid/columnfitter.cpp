/*
 * Sets column widths in table views, both at once and later, when the source model first gets
 * rows. The later step runs from the model's signals and skips the columns given as fixed as well
 * as those listed in the view's property. sizeGoodsColumns sets the opening widths itself, then
 * hands its four columns over as fixed.
 */
#include "grid/columnfitter.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QTableView>

#include <memory>

const char userSizedColumnsProperty[] = "userSizedColumns";

void fitColumnsOnFirstRows(QTableView *view, const QList<int> &fixedColumns, const QVector<int> &leastWidths)
{
    QAbstractItemModel *model = view->model();
    // Fitted to the table's rows, not to those a filter shows.
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    if (!model)
        return;
    // Each connection below holds its own copy of the lambda, so the flag is shared: a plain
    // captured bool would drift apart between them.
    auto wasEmpty = std::make_shared<bool>(model->rowCount() == 0);
    auto fit = [view, model, fixedColumns, leastWidths, wasEmpty] {
        const bool empty = model->rowCount() == 0;
        // Going from 0 to 5 rows fits the columns, from 5 to 8 does not; once the table is
        // emptied, the next rows fit them again.
        if (*wasEmpty && !empty) {
            const QVariantList userSized = view->property(userSizedColumnsProperty).toList();
            for (int column = 0; column < model->columnCount(); ++column) {
                if (fixedColumns.contains(column) || userSized.contains(column))
                    continue;
                view->resizeColumnToContents(column);
                // value() gives 0 past the end of the list, so a short list sets no minimum for
                // the remaining columns.
                if (view->columnWidth(column) < leastWidths.value(column))
                    view->setColumnWidth(column, leastWidths.value(column));
            }
        }
        *wasEmpty = empty;
    };
    // With the view as context, the connections end with it, and the captured pointer is not used
    // afterwards.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, fit);
}

void sizeGoodsColumns(QTableView *view, int name, int price, int taxSystem, int taxNumber)
{
    QHeaderView *header = view->horizontalHeader();
    header->resizeSections(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(name, QHeaderView::Interactive);
    // Never narrower than the header's text in bold, as the current
    // column's header shows it.
    const auto resize = [header](int column, int width) {
        // With a size hint of 130, a requested 100 becomes 130.
        header->resizeSection(column, qMax(width, header->sectionSizeHint(column)));
    };
    resize(name, 200);
    resize(price, 100);
    resize(taxSystem, 200);
    resize(taxNumber, 150);
    fitColumnsOnFirstRows(view, {name, price, taxSystem, taxNumber});
}
