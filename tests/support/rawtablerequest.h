#ifndef RAWTABLEREQUEST_H
#define RAWTABLEREQUEST_H

#include "driver/driverhelpers.h"

#include <QByteArray>
#include <QVariant>

// One 5.0 table request spelt out with the driver helpers, independent of the
// models' own TableRequest: parameters 65668, 65646, 65843 = group,
// 65666 = command, 65557 per argument, 65556 = 30000 for a long command; then
// one answer per type letter: 'i' integer, 'd' double, 's' text.
QVariantList rawTableRequest(Kdrv &drv, uint group, uint command, const QVariantList &arguments,
                             const QByteArray &types = {}, bool longCommand = false);

#endif // RAWTABLEREQUEST_H
