#include "models/p25/korvel25modelmeasurementunits.h"

namespace {
const Korvel25TextLayout<QString> unitsLayout{
    24,
    {
        {nullptr, QT_TRANSLATE_NOOP("Korvel25ModelMeasurementUnits", "Наименование"), 1, 3, 16, 300, nullptr,
         false},
    }};
} // namespace

Korvel25ModelMeasurementUnits::Korvel25ModelMeasurementUnits(QObject *parent)
    : Korvel25TextTable<QString>(unitsLayout, parent)
{
}

QString Korvel25ModelMeasurementUnits::tableName() const
{
    return tr("Единицы измерения");
}

int Korvel25ModelMeasurementUnits::readStepCount()
{
    return unitCount;
}

void Korvel25ModelMeasurementUnits::readFromDevice()
{
    // Nothing is asked of the device: the rows are the names to set.
    rows.read(readStepCount(), 0, [](int) { return QString(); });
}
