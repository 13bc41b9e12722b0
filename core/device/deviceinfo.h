#ifndef DEVICEINFO_H
#define DEVICEINFO_H

#include <QString>

// What a connection learns of the device.
struct DeviceInfo
{
    int modelCode = 0;
    QString modelName;
    QString serialNumber;
    bool platform50 = false;
};

#endif // DEVICEINFO_H
