#ifndef PLATFORM50TABLES_H
#define PLATFORM50TABLES_H

#include "devicedata.h"
#include "parameterstore.h"

#include <QVector>

// The table requests of a 5.0 device: one command of table group 41 (tables)
// or 40 (default commodity) with its arguments, answered by a list of typed
// values that the caller steps through.
class Platform50Tables
{
public:
    struct Result
    {
        QVector<ParamValue> answers;
        bool changed = false; // the device's tables changed
        bool keepNow = false; // a change the caller should store at once
    };

    // textWrites counts the text writes since the last defragmentation;
    // defragmentAfter (0: never) is how many the text memory takes;
    // goodsCapacity is the number of goods records the device takes.
    Platform50Tables(Platform50Data &data, int defragmentAfter, int &textWrites,
                     int goodsCapacity = DeviceLimits::goodsCapacity);

    // Throws DeviceError.
    Result execute(int group, int command, const QVector<ParamValue> &arguments);

    // Factory state of the tables that commands 103 and 104 restore.
    static void resetGoods(Platform50Data &data);
    static void resetLists(Platform50Data &data);

private:
    Result tableInformation(const QVector<ParamValue> &arguments) const;
    Result readGoods(const QVector<ParamValue> &arguments) const;
    Result writeGoods(const QVector<ParamValue> &arguments);
    Result readText(const QVector<ParamValue> &arguments) const;
    Result writeText(const QVector<ParamValue> &arguments);
    Result readUser(const QVector<ParamValue> &arguments) const;
    Result writeUser(const QVector<ParamValue> &arguments);
    Result readDefaultCommodity(const QVector<ParamValue> &arguments) const;
    Result writeDefaultCommodity(const QVector<ParamValue> &arguments);
    Result resetTables(int command, const QVector<ParamValue> &arguments);

    Platform50Data &data;
    int defragmentAfter;
    int &textWrites;
    int goodsCapacity;
};

#endif // PLATFORM50TABLES_H
