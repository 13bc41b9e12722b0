#ifndef DRIVERPARAM_H
#define DRIVERPARAM_H

#include <QVariant>
#include <QVector>

#include <cstdint>

// One driver parameter to set; lists keep their order and may repeat an id.
struct DriverParam
{
    uint32_t id;
    QVariant value;
};

Q_DECLARE_TYPEINFO(DriverParam, Q_MOVABLE_TYPE);

// A vector rather than a QList: a QList would allocate every entry on its own,
// and a goods read sets a few parameters per record.
using DriverParams = QVector<DriverParam>;

#endif // DRIVERPARAM_H
