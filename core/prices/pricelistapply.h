#ifndef PRICELISTAPPLY_H
#define PRICELISTAPPLY_H

#include "core/prices/pricelistpreview.h"
#include "core/table/blockedit.h"

#include <QString>
#include <QVector>

class AbstractTableModel;

// Puts a price list's changes and additions into the goods table as edits
// over what was read, as one step of the table's undo history. Each value
// goes through the model's setData as a paste would; a later write sends
// the rows that now differ from the device, as after any edit.
class PriceListApply
{
public:
    // The values the model refused (none when all went in).
    static QVector<BlockEdit::Refusal> apply(AbstractTableModel *goods, const PriceListPreview &preview);
    // The undo step's name.
    static QString stepName();
};

#endif // PRICELISTAPPLY_H
