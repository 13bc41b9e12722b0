#include "grid/columnfitter.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QTableView>

#include <memory>

const char userSizedColumnsProperty[] = "userSizedColumns";

void fitColumnsOnFirstRows(QTableView *view, const QList<int> &fixedColumns)
{
    QAbstractItemModel *model = view->model();
    // Fitted to the table's rows, not to those a filter shows.
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    if (!model)
        return;
    auto wasEmpty = std::make_shared<bool>(model->rowCount() == 0);
    auto fit = [view, model, fixedColumns, wasEmpty] {
        const bool empty = model->rowCount() == 0;
        if (*wasEmpty && !empty) {
            const QVariantList userSized = view->property(userSizedColumnsProperty).toList();
            for (int column = 0; column < model->columnCount(); ++column) {
                if (!fixedColumns.contains(column) && !userSized.contains(column))
                    view->resizeColumnToContents(column);
            }
        }
        *wasEmpty = empty;
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, fit);
}

void sizeGoodsColumns(QTableView *view, int name, int price, int taxSystem, int taxNumber)
{
    QHeaderView *header = view->horizontalHeader();
    header->resizeSections(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(name, QHeaderView::Interactive);
    header->resizeSection(name, 200);
    header->resizeSection(price, 100);
    header->resizeSection(taxSystem, 200);
    header->resizeSection(taxNumber, 150);
    fitColumnsOnFirstRows(view, {name, price, taxSystem, taxNumber});
}
