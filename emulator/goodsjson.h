#ifndef GOODSJSON_H
#define GOODSJSON_H

#include "devicedata.h"
#include "fieldreader.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

class JsonStream;

// The goods records of the data file, the bulk of it: a platform's "goods"
// array read element by element straight into records, and each record
// written as one line, with the same keys in the same order both ways.
class GoodsJson
{
public:
    // A "goods" array of a platform as read.
    struct Part
    {
        bool present = false;
        QVector<GoodsRecord> records;
        QString error; // the first check that failed, as the FieldReader words it
    };

    // Reads the array `in` is at into `part`, checking each record; past
    // maxCount records the array is only counted.
    static void read(JsonStream &in, Part *part, const QString &platform, int maxCount);
    // The goods of a platform from its streamed array, or, without one, from
    // the demo content; a "goods" that is no array is reported as such.
    static QVector<GoodsRecord> take(FieldReader &reader, const QJsonObject &platform, Part &part,
                                     int maxSize, const QVector<GoodsRecord> &demo, const QString &where);
    // One goods record as one line of the file.
    static void append(QByteArray *out, const GoodsRecord &record);
    static void appendNumber(QByteArray *out, qint64 value);
};

#endif // GOODSJSON_H
