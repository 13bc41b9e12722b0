#ifndef KORVEL50MODELSUPPLIERS_H
#define KORVEL50MODELSUPPLIERS_H

#include "core/p50/korvel50listmodel.h"

// The suppliers of a platform 5.0 device (list 1): name, INN and phone.
class Korvel50ModelSuppliers : public Korvel50ListModel
{
    Q_OBJECT

public:
    enum Column { Name, Inn, Phone };

    explicit Korvel50ModelSuppliers(QObject *parent = nullptr);

    QString tableName() const override;
};

#endif // KORVEL50MODELSUPPLIERS_H
