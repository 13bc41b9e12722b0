#ifndef KORVEL25MODELMEASUREMENTUNITS_H
#define KORVEL25MODELMEASUREMENTUNITS_H

#include "core/p25/korvel25texttable.h"

// The measurement unit names of a platform 2.5 device (table 24: unit n is
// row n, its name field 1). The device's names are not read back: a read
// gives 16 empty names, and a write sends the names typed (or opened) over them.
class Korvel25ModelMeasurementUnits : public Korvel25TextTable<QString>
{
    Q_OBJECT

public:
    enum Column { Name };

    static const int unitCount = 16;

    explicit Korvel25ModelMeasurementUnits(QObject *parent = nullptr);

    QString tableName() const override;
    int readStepCount() override;
    void readFromDevice() override;

protected:
    void takeFileRows(QVector<QString> names) override;
};

#endif // KORVEL25MODELMEASUREMENTUNITS_H
