/*
 * Supplies Korvel50ListModel with the three text columns of the supplier list and the table's
 * translated name; the class adds no other behaviour of its own.
 */
#include "core/p50/korvel50modelsuppliers.h"

#include "core/p50/tablerequest.h"

namespace {
#define TR(text) QT_TRANSLATE_NOOP("Korvel50ModelSuppliers", text)
// The entries stand in the order of Korvel50ModelSuppliers::Column, so a column moved here must
// move there too.
const Korvel50ListLayout suppliersLayout{
    TableRequest::SuppliersList,
    "Таблица поставщиков. %1",
    {
        {1225, TR("Наименование"), TR(" в столбце Имя. Строка № "), 256, 300},
        {1226, TR("ИНН"), TR(" в столбце ИНН. Строка № "), 12, 150},
        {1171, TR("Телефон"), TR(" в столбце Телефон. Строка № "), 19, 150},
    }};
#undef TR
} // namespace

Korvel50ModelSuppliers::Korvel50ModelSuppliers(QObject *parent) : Korvel50ListModel(suppliersLayout, parent)
{
}

QString Korvel50ModelSuppliers::tableName() const
{
    return tr("Поставщики");
}
