/*
 * Flattens the changes and then the additions of a preview into one list of cells and puts them in
 * with a single BlockEdit call, so they undo together. The preview names goods by row and column,
 * so the table must still stand as it did when the preview was computed.
 */
#include "core/prices/pricelistapply.h"

#include "core/table/abstracttablemodel.h"

#include <QCoreApplication>

QString PriceListApply::stepName()
{
    return QCoreApplication::translate("PriceListApply", "Прайс-лист");
}

QVector<BlockEdit::Refusal> PriceListApply::apply(AbstractTableModel *goods, const PriceListPreview &preview)
{
    QVector<BlockEdit::TextCell> cells;
    for (const QVector<PriceListPreview::Change> *group : {&preview.changes, &preview.additions}) {
        for (const PriceListPreview::Change &change : *group) {
            for (const PriceListPreview::Field &field : change.fields)
                cells.append({change.row, field.column, field.input});
        }
    }
    // An empty preview ends here, before an edit is made.
    if (cells.isEmpty())
        return {};
    // The values were checked by the columns' rules already; the model's
    // setData has the last word.
    BlockEdit edit(goods, nullptr);
    return edit.putTexts(stepName(), cells);
}
