/*
 * Supplies Korvel50ListModel with the layout of the unit list, a single text column, and with the
 * table's translated name; the class adds no other behaviour of its own.
 */
#include "core/p50/korvel50modelmeasurementunits.h"

#include "core/p50/tablerequest.h"

namespace {
// QT_TRANSLATE_NOOP only marks the texts for extraction, so the layout holds the Russian source
// strings.
const Korvel50ListLayout unitsLayout{
    TableRequest::UnitsList,
    "Таблица единиц измерения. %1",
    {
        {1197, QT_TRANSLATE_NOOP("Korvel50ModelMeasurementUnits", "Наименование"),
         QT_TRANSLATE_NOOP("Korvel50ModelMeasurementUnits", " в столбце Наименование. Строка № "), 16, 300},
    }};
} // namespace

Korvel50ModelMeasurementUnits::Korvel50ModelMeasurementUnits(QObject *parent)
    : Korvel50ListModel(unitsLayout, parent)
{
}

QString Korvel50ModelMeasurementUnits::tableName() const
{
    return tr("Единицы измерения");
}
