/*
 * Builds one device request as a list of parameter pairs, then opens the record reading, takes one
 * record per type letter and closes it; without letters the request is still begun and ended.
 */
#include "rawtablerequest.h"

QVariantList rawTableRequest(Kdrv &drv, uint group, uint command, const QVariantList &arguments,
                             const QByteArray &types, bool longCommand)
{
    DriverParams params{{65668, 11u}, {65646, 201u}, {65843, group}, {65666, command}};
    for (const QVariant &argument : arguments)
        params.append({65557, argument});
    if (longCommand)
        params.append({65556, 30000u});
    setDriverParams(drv, params);
    driverBeginReadRecords(drv);
    QVariantList answers;
    for (const char type : types) {
        // The value is read from the current record, so each answer needs this step first.
        driverReadNextRecord(drv);
        if (type == 'i')
            answers << driverParamInt(drv, 65558);
        else if (type == 'd')
            answers << driverParamDouble(drv, 65558);
        else
            answers << driverParamString(drv, 65558);
    }
    driverEndReadRecords(drv);
    return answers;
}
