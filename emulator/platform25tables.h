#ifndef PLATFORM25TABLES_H
#define PLATFORM25TABLES_H

#include "devicedata.h"
#include "parameterstore.h"

#include <QByteArray>

// The numbered tables of a 2.5 device as the raw setting calls reach them:
// table 1 goods records, 2 settings (row 1, fields 1 to 155), 3 users,
// 23 suppliers, 24 unit names. Value kinds: 0 bytes, 1/2 integer, 3/4 text.
class Platform25Tables
{
public:
    enum class ValueClass { Bytes, Integer, Text };

    Platform25Tables(Platform25Data &data, int recordLength);

    // The value of one field, typed by its class. Throws DeviceError.
    ParamValue read(int table, int row, int field, int kind) const;
    // Stores one field; throws DeviceError for a wrong kind, type or length.
    void write(int table, int row, int field, int kind, const ParamValue &value);
    // The size of a field in bytes, as the device describes its tables: the
    // whole goods record, the bytes of a byte field, the longest text of a
    // text field, 4 for an integer. Known for an empty table too.
    int fieldSize(int table, int field) const;

    // Settings fields: the class of field n and its length (bytes of a byte
    // field, the longest text of a text field, 0 otherwise).
    static ValueClass settingClass(int field);
    static int settingLength(int field);

    // Goods record layout.
    static QByteArray encodeGoods(const GoodsRecord &record, int length);
    static GoodsRecord decodeGoods(const QByteArray &bytes, const GoodsRecord &previous);

private:
    Platform25Data &data;
    int recordLength;
};

#endif // PLATFORM25TABLES_H
