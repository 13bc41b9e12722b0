#ifndef PLATFORMJSON_H
#define PLATFORMJSON_H

#include "devicedata.h"
#include "fieldreader.h"
#include "goodsjson.h"

#include <QJsonObject>

// The tables of a platform in the data file, but its goods (GoodsJson), as
// a JSON object. Reading checks every value; a table missing from the
// object comes from the demo content.
class PlatformJson
{
public:
    static QJsonObject platform50ToJson(const Platform50Data &data);
    // The goods come from what was streamed of the platform's "goods".
    static Platform50Data platform50FromJson(FieldReader &reader, const QJsonObject &o,
                                             GoodsJson::Part &goods);
    static QJsonObject platform25ToJson(const Platform25Data &data);
    static Platform25Data platform25FromJson(FieldReader &reader, const QJsonObject &o,
                                             GoodsJson::Part &goods);
};

#endif // PLATFORMJSON_H
