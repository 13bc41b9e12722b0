#ifndef DEMODATA_H
#define DEMODATA_H

#include "devicedata.h"

// Believable content of a new emulated device: a shop's goods base with
// Russian names, cashiers and administrators, units, suppliers and agents.
// The same every time, so that a fresh data file always looks alike.
namespace DemoData {
Platform50Data platform50();
Platform25Data platform25();
// The 2.5 settings a new device holds, fields 1 to 155.
QMap<int, QVariant> settings25();
DeviceData device();
} // namespace DemoData

#endif // DEMODATA_H
