#ifndef DRIVERPARAM_H
#define DRIVERPARAM_H

#include <QList>
#include <QVariant>

#include <cstdint>

// One driver parameter to set; lists keep their order and may repeat an id.
struct DriverParam
{
    uint32_t id;
    QVariant value;
};

using DriverParams = QList<DriverParam>;

#endif // DRIVERPARAM_H
