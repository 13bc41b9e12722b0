#ifndef KORVEL50MODELMEASUREMENTUNITS_H
#define KORVEL50MODELMEASUREMENTUNITS_H

#include "core/p50/korvel50listmodel.h"

// The measurement units of a platform 5.0 device (list 2): one name per unit.
class Korvel50ModelMeasurementUnits : public Korvel50ListModel
{
    Q_OBJECT

public:
    enum Column { Name };

    explicit Korvel50ModelMeasurementUnits(QObject *parent = nullptr);

    QString tableName() const override;
};

#endif // KORVEL50MODELMEASUREMENTUNITS_H
