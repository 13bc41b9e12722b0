/*
 * Describes the supplier table to Korvel25TextTable, whose generic code reads, edits, writes and
 * files the rows by this layout.
 */
#include "core/p25/korvel25modelsuppliers.h"

namespace {
#define TR(text) QT_TRANSLATE_NOOP("Korvel25ModelSuppliers", text)
const Korvel25TextLayout<Supplier25Row> suppliersLayout{
    23,
    {
        {&Supplier25Row::name, TR("Наименование"), 2, 3, 240, 300, nullptr, false},
        {&Supplier25Row::inn, TR("ИНН"), 1, 3, 12, 150, nullptr, false},
        {&Supplier25Row::phone, TR("Телефон"), 3, 3, 19, 150, nullptr, false},
    },
    "Таблица поставщиков. 1.1",
    Korvel25ModelSuppliers::maxSuppliers};
#undef TR
} // namespace

Korvel25ModelSuppliers::Korvel25ModelSuppliers(QObject *parent)
    : Korvel25TextTable<Supplier25Row>(suppliersLayout, parent)
{
}

QString Korvel25ModelSuppliers::tableName() const
{
    return tr("Поставщики");
}

int Korvel25ModelSuppliers::readStepCount()
{
    return maxSuppliers;
}

void Korvel25ModelSuppliers::readFromDevice()
{
    // With no text given for a row beyond the limit, a full table ends the read normally and row
    // 17 is never requested.
    readRows(maxSuppliers);
}
