#include "core/p25/korvel25modelmeasurementunits.h"

namespace {
const Korvel25TextLayout<QString> unitsLayout{
    24,
    {
        {nullptr, QT_TRANSLATE_NOOP("Korvel25ModelMeasurementUnits", "Наименование"), 1, 3, 16, 300, nullptr,
         false},
    },
    "Таблица единиц измерения. 1.1",
    Korvel25ModelMeasurementUnits::unitCount};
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

void Korvel25ModelMeasurementUnits::takeFileRows(QVector<QString> names)
{
    // The device's names are never read, so an open goes over the empty
    // names a read gives, whatever the open's mode: a name the file leaves
    // empty is no name to write.
    const bool overRead = importsOverRead();
    if (!overRead)
        rows.read(unitCount, 0, [](int) { return QString(); });
    setImportOverRead(true);
    rows.replaceImported(std::move(names));
    setImportOverRead(overRead);
}
