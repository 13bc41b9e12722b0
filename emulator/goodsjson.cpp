#include "goodsjson.h"

#include "jsonstream.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// A value of a goods record as the stream gives it: numbers and strings as
// they are, any other kind only noted. It answers the checks as a QJsonValue
// would, without what a QJsonValue costs, a million records over.
class StreamedValue
{
public:
    enum class Type { Undefined, Number, String, Other };

    Type type = Type::Undefined;
    double number = 0;
    QString string;

    bool isUndefined() const { return type == Type::Undefined; }
    bool isDouble() const { return type == Type::Number; }
    bool isString() const { return type == Type::String; }
    double toDouble() const { return isDouble() ? number : 0; }
    QString toString() const { return isString() ? string : QString(); }

    bool read(JsonStream &in)
    {
        JsonStream::Kind kind;
        if (!in.peek(&kind))
            return false;
        switch (kind) {
        case JsonStream::Kind::String:
            type = Type::String;
            return in.readString(&string);
        case JsonStream::Kind::Number:
            type = Type::Number;
            return in.readNumber(&number);
        default:
            type = Type::Other;
            return in.skipValue();
        }
    }
};

// The keys of a goods record in the order the file gives them. The first
// three (name, barcode, price) are checked on their own; the rest are small
// integers held in the record's members.
struct GoodsField
{
    const char *key;
    int GoodsRecord::*member;
    int max;
};

const GoodsField goodsFields[] = {{"name", nullptr, 0},
                                  {"barcode", nullptr, 0},
                                  {"price", nullptr, 0},
                                  {"taxSystem", &GoodsRecord::taxSystem, 255},
                                  {"taxNumber", &GoodsRecord::taxNumber, 255},
                                  {"department", &GoodsRecord::department, 255},
                                  {"paymentSubject", &GoodsRecord::paymentSubject, 255},
                                  {"paymentMethod", &GoodsRecord::paymentMethod, 255},
                                  {"supplier", &GoodsRecord::supplier, 255},
                                  {"unit", &GoodsRecord::unit, 255},
                                  {"marking", &GoodsRecord::marking, 65535},
                                  {"flags", &GoodsRecord::flags, 255},
                                  {"plannedStatus", &GoodsRecord::plannedStatus, 255},
                                  {"quantityMeasure", &GoodsRecord::quantityMeasure, 255},
                                  {"fractionNumerator", &GoodsRecord::fractionNumerator, 255},
                                  {"fractionDenominator", &GoodsRecord::fractionDenominator, 255},
                                  {"agent", &GoodsRecord::agent, 255}};
constexpr int goodsFieldCount = int(sizeof goodsFields / sizeof goodsFields[0]);
constexpr int firstSmallField = 3;

bool barcodeIsDigits(const QString &barcode)
{
    // Plain digits are the rule and are checked fast; anything else goes
    // through the expression that has always decided.
    if (barcode.size() <= 20 &&
        std::all_of(barcode.cbegin(), barcode.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return true;
    static const QRegularExpression digits(QStringLiteral("^\\d{0,20}$"));
    return digits.match(barcode).hasMatch();
}

// One goods record from its values, indexed as goodsFields; undefined ones
// keep the record's defaults.
GoodsRecord goodsFromValues(FieldReader &reader, const StreamedValue *values, const FieldReader::Where &where)
{
    GoodsRecord r;
    r.name = reader.text(values[0], "name", where);
    r.barcode = reader.text(values[1], "barcode", where);
    if (!barcodeIsDigits(r.barcode))
        reader.fail(QStringLiteral("%1: штрихкод не из цифр").arg(where.text()));
    r.price = reader.integer(values[2], "price", 0, 9999999999999999LL, 0, where);
    for (int i = firstSmallField; i < goodsFieldCount; ++i) {
        const GoodsField &field = goodsFields[i];
        r.*field.member = reader.small(values[i], field.key, field.max, r.*field.member, where);
    }
    return r;
}

// Room for as many records as the rest of the file seems to hold, judged by
// the first ones, so that a large base is not copied over and over as it
// grows. Room never used costs no memory.
void reserveGoods(const JsonStream &in, qint64 start, int count, int maxCount, QVector<GoodsRecord> *records)
{
    const qint64 used = in.position() - start;
    const qint64 left = in.size() - in.position();
    if (used <= 0 || left <= 0)
        return;
    const qint64 expected = count + left / used * count + left % used * count / used;
    records->reserve(int(qMin<qint64>(maxCount, expected + expected / 16)));
}

} // namespace

void GoodsJson::appendNumber(QByteArray *out, qint64 value)
{
    char digits[24];
    char *p = digits + sizeof digits;
    const bool negative = value < 0;
    quint64 rest = negative ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (negative)
        *--p = '-';
    out->append(p, int(digits + sizeof digits - p));
}

void GoodsJson::append(QByteArray *out, const GoodsRecord &r)
{
    out->append("{\"name\":");
    appendJsonString(out, r.name);
    out->append(",\"barcode\":");
    appendJsonString(out, r.barcode);
    // As digits in a string: a double would not hold every price exactly.
    out->append(",\"price\":\"");
    appendNumber(out, r.price);
    out->append('"');
    for (int i = firstSmallField; i < goodsFieldCount; ++i) {
        out->append(",\"");
        out->append(goodsFields[i].key);
        out->append("\":");
        appendNumber(out, r.*goodsFields[i].member);
    }
    out->append('}');
}

void GoodsJson::read(JsonStream &in, Part *part, const QString &platform, int maxCount)
{
    *part = Part();
    part->present = true;
    FieldReader reader;
    int count = 0;
    int hint = 0;
    StreamedValue values[goodsFieldCount];
    in.beginArray();
    const qint64 start = in.position();
    while (in.nextElement()) {
        ++count;
        if (count == 1000)
            reserveGoods(in, start, count, maxCount, &part->records);
        // Past the first fault or the most records there may be, the rest is
        // only checked for being JSON and counted.
        if (!reader.ok() || count > maxCount) {
            in.skipValue();
            continue;
        }
        const FieldReader::Where where(platform, count);
        JsonStream::Kind kind;
        if (!in.peek(&kind))
            break;
        if (kind != JsonStream::Kind::Object) {
            QJsonValue value;
            in.readValue(&value);
            reader.element(value, where);
            continue;
        }
        for (StreamedValue &value : values)
            value.type = StreamedValue::Type::Undefined;
        in.beginObject();
        while (in.nextMember()) {
            // Keys mostly come in the order written, so look from the one
            // after the last found.
            int field = -1;
            for (int i = 0; i < goodsFieldCount; ++i) {
                const int at = (hint + i) % goodsFieldCount;
                if (in.keyIs(goodsFields[at].key)) {
                    field = at;
                    break;
                }
            }
            if (field < 0) {
                in.skipValue();
                continue;
            }
            hint = field + 1;
            values[field].read(in);
        }
        if (in.failed())
            break;
        GoodsRecord record = goodsFromValues(reader, values, where);
        if (reader.ok())
            part->records.append(std::move(record));
    }
    // A list too long is what the whole array is told off for, as when the
    // array was checked before its elements.
    if (count > maxCount) {
        reader = FieldReader();
        reader.tooMany("goods", maxCount, QStringLiteral("платформа ") + platform);
    }
    part->error = reader.error;
    if (!part->error.isEmpty())
        part->records = QVector<GoodsRecord>();
}

QVector<GoodsRecord> GoodsJson::take(FieldReader &reader, const QJsonObject &platform, Part &part,
                                     int maxSize, const QVector<GoodsRecord> &demo, const QString &where)
{
    if (part.present) {
        if (!part.error.isEmpty())
            reader.fail(part.error);
        return std::move(part.records);
    }
    bool present = false;
    reader.array(platform, "goods", maxSize, &present, where);
    return present ? QVector<GoodsRecord>() : demo;
}
