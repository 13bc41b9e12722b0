#ifndef GOODS50COLUMNS_H
#define GOODS50COLUMNS_H

#include "core/p50/commodity50row.h"
#include "core/p50/goodscodes50.h"
#include "core/table/gridcolumn.h"

#include <QVector>

// The grid columns of the platform 5.0 goods table, in Commodity50Columns'
// order: titles, where each value lives in a row, editors and rules, with
// the table's code lists (which must outlive the columns).
class Goods50Columns
{
public:
    static QVector<GridColumn<Commodity50Row>>
    make(const GoodsCodes50::CodeList &taxSystems, const GoodsCodes50::CodeList &taxRates,
         const GoodsCodes50::CodeList &paymentSubjects, const GoodsCodes50::CodeList &paymentMethods,
         const GoodsCodes50::CodeList &markings, const GoodsCodes50::CodeList &plannedStatuses,
         const GoodsCodes50::CodeList &quantityMeasures);
};

#endif // GOODS50COLUMNS_H
