#ifndef KORVEL25MODELSUPPLIERS_H
#define KORVEL25MODELSUPPLIERS_H

#include "core/p25/korvel25texttable.h"

// One supplier of a platform 2.5 device.
struct Supplier25Row
{
    QString name;  // field 2
    QString inn;   // field 1
    QString phone; // field 3

    bool operator==(const Supplier25Row &other) const
    {
        return name == other.name && inn == other.inn && phone == other.phone;
    }
};

// The suppliers of a platform 2.5 device (table 23: supplier n is row n), at
// most 16; the device ends the table early with error 75.
class Korvel25ModelSuppliers : public Korvel25TextTable<Supplier25Row>
{
    Q_OBJECT

public:
    enum Column { Name, Inn, Phone };

    static const int maxSuppliers = 16;

    explicit Korvel25ModelSuppliers(QObject *parent = nullptr);

    QString tableName() const override;
    int readStepCount() override;
    void readFromDevice() override;
};

#endif // KORVEL25MODELSUPPLIERS_H
