#include "emulatorstore.h"

#include "demodata.h"
#include "deviceerror.h"
#include "jsonstream.h"
#include "platform25tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

const char formatName[] = "lemris-emulator-data";
constexpr int formatVersion = 1;

// Where a check failed, for its message. A goods record's place is worded
// only when a check fails: a base may hold a million of them.
class Where
{
public:
    Where(const QString &text) : fixed(text) {}
    Where(const QString &platform, int goods) : fixed(platform), goods(goods) {}

    QString text() const
    {
        return goods > 0 ? QStringLiteral("платформа %1, товар %2").arg(fixed).arg(goods) : fixed;
    }

private:
    QString fixed;
    int goods = 0;
};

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

// Plain digits, as many as fit a qint64 for sure.
bool shortDigits(const QString &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c.unicode() - u'0');
    }
    *value = result;
    return true;
}

// Reads typed values out of JSON values and objects, remembering the first
// mismatch. An undefined value is a key the object lacks. The checks take a
// QJsonValue or a StreamedValue alike.
class Reader
{
public:
    QString error;

    bool ok() const { return error.isEmpty(); }

    void fail(const QString &reason)
    {
        if (error.isEmpty())
            error = reason;
    }

    template <typename Value>
    qint64 integer(const Value &value, const char *key, qint64 min, qint64 max, qint64 fallback,
                   const Where &where)
    {
        if (value.isUndefined())
            return fallback;
        double number = 0;
        bool ok = value.isDouble();
        qint64 exact = 0;
        if (ok) {
            number = value.toDouble();
        } else if (value.isString() && shortDigits(value.toString(), &exact) && exact >= min &&
                   exact <= max) {
            return exact; // what the conversions below make of plain digits, only sooner
        } else if (value.isString()) {
            // Long numbers (prices) are kept as digits to stay exact.
            number = value.toString().toDouble(&ok);
            if (ok) {
                exact = value.toString().toLongLong(&ok);
                if (ok && exact >= min && exact <= max)
                    return exact;
            }
        }
        if (!ok || !std::isfinite(number) || std::floor(number) != number ||
            number < static_cast<double>(min) || number > static_cast<double>(max)) {
            fail(
                QStringLiteral("%1: недопустимое значение «%2»").arg(where.text(), QString::fromLatin1(key)));
            return fallback;
        }
        return static_cast<qint64>(number);
    }

    qint64 integer(const QJsonObject &object, const char *key, qint64 min, qint64 max, qint64 fallback,
                   const Where &where)
    {
        return integer(object.value(QLatin1String(key)), key, min, max, fallback, where);
    }

    template <typename Value>
    int small(const Value &value, const char *key, int max, int fallback, const Where &where)
    {
        return static_cast<int>(integer(value, key, 0, max, fallback, where));
    }

    int small(const QJsonObject &object, const char *key, int max, int fallback, const Where &where)
    {
        return small(object.value(QLatin1String(key)), key, max, fallback, where);
    }

    template <typename Value> QString text(const Value &value, const char *key, const Where &where)
    {
        if (value.isUndefined())
            return QString();
        if (!value.isString()) {
            fail(QStringLiteral("%1: «%2» должно быть текстом").arg(where.text(), QString::fromLatin1(key)));
            return QString();
        }
        return value.toString();
    }

    QString text(const QJsonObject &object, const char *key, const Where &where)
    {
        return text(object.value(QLatin1String(key)), key, where);
    }

    QJsonArray array(const QJsonObject &object, const char *key, int maxSize, bool *present,
                     const Where &where)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        *present = !value.isUndefined();
        if (!*present)
            return QJsonArray();
        if (!value.isArray()) {
            fail(QStringLiteral("%1: «%2» должно быть массивом").arg(where.text(), QString::fromLatin1(key)));
            return QJsonArray();
        }
        const QJsonArray result = value.toArray();
        if (result.size() > maxSize) {
            tooMany(key, maxSize, where);
            return QJsonArray();
        }
        return result;
    }

    void tooMany(const char *key, int maxSize, const Where &where)
    {
        fail(QStringLiteral("%1: в «%2» больше %3 записей")
                 .arg(where.text(), QString::fromLatin1(key))
                 .arg(maxSize));
    }

    QJsonObject element(const QJsonValue &value, const Where &where)
    {
        if (!value.isObject()) {
            fail(QStringLiteral("%1: запись должна быть объектом").arg(where.text()));
            return QJsonObject();
        }
        return value.toObject();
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
GoodsRecord goodsFromValues(Reader &reader, const StreamedValue *values, const Where &where)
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

void appendNumber(QByteArray *out, qint64 value)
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

// One goods record as one line of the file, keys as goodsFields has them.
void appendGoods(QByteArray *out, const GoodsRecord &r)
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

// A "goods" array of a platform, read element by element straight into
// records with the checks of goodsFromValues.
struct GoodsPart
{
    bool present = false;
    QVector<GoodsRecord> records;
    QString error; // the first check that failed, as the Reader words it
};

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

void readGoods(JsonStream &in, GoodsPart *part, const QString &platform, int maxCount)
{
    *part = GoodsPart();
    part->present = true;
    Reader reader;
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
        const Where where(platform, count);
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
        reader = Reader();
        reader.tooMany("goods", maxCount, QStringLiteral("платформа ") + platform);
    }
    part->error = reader.error;
    if (!part->error.isEmpty())
        part->records = QVector<GoodsRecord>();
}

// The goods of a platform from its streamed array, or, without one, from
// the demo content; a "goods" that is no array is reported as such.
QVector<GoodsRecord> goodsOf(Reader &reader, const QJsonObject &platform, GoodsPart &part, int maxSize,
                             const QVector<GoodsRecord> &demo, const QString &where)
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

QJsonArray textRecordsToJson(const QVector<TextRecord> &records)
{
    QJsonArray array;
    for (const TextRecord &record : records) {
        QJsonObject o;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it)
            o.insert(QString::number(it.key()), it.value());
        array.append(o);
    }
    return array;
}

QVector<TextRecord> textRecordsFromJson(Reader &reader, const QJsonObject &object, const char *key,
                                        const QVector<TextRecord> &fallback)
{
    const QString where = QStringLiteral("платформа 5.0, список «%1»").arg(QString::fromLatin1(key));
    bool present = false;
    const QJsonArray array = reader.array(object, key, DeviceLimits::listRecords, &present, where);
    if (!present)
        return fallback;
    QVector<TextRecord> records(DeviceLimits::listRecords);
    for (int i = 0; i < array.size() && reader.ok(); ++i) {
        const QJsonObject o = reader.element(array.at(i), where);
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            bool ok = false;
            const int tag = it.key().toInt(&ok);
            if (!ok || !it.value().isString()) {
                reader.fail(QStringLiteral("%1, запись %2: тег «%3»").arg(where).arg(i + 1).arg(it.key()));
                break;
            }
            if (!it.value().toString().isEmpty())
                records[i].insert(tag, it.value().toString());
        }
    }
    return records;
}

// A platform's tables but its goods, which are written apart.
QJsonObject platform50ToJson(const Platform50Data &data)
{
    QJsonObject o;
    QJsonArray users;
    for (const User50 &u : data.users) {
        QJsonObject user;
        user.insert(QStringLiteral("name"), u.name);
        user.insert(QStringLiteral("inn"), u.inn);
        user.insert(QStringLiteral("password"), u.password);
        user.insert(QStringLiteral("role"), u.role);
        users.append(user);
    }
    o.insert(QStringLiteral("users"), users);
    o.insert(QStringLiteral("suppliers"), textRecordsToJson(data.suppliers));
    o.insert(QStringLiteral("units"), textRecordsToJson(data.units));
    o.insert(QStringLiteral("agents"), textRecordsToJson(data.agents));
    const DefaultCommodity50 &d = data.defaultCommodity;
    QJsonObject defaults;
    defaults.insert(QStringLiteral("taxSystem"), d.taxSystem);
    defaults.insert(QStringLiteral("taxNumber"), d.taxNumber);
    defaults.insert(QStringLiteral("department"), d.department);
    defaults.insert(QStringLiteral("paymentSubject"), d.paymentSubject);
    defaults.insert(QStringLiteral("paymentMethod"), d.paymentMethod);
    o.insert(QStringLiteral("defaultCommodity"), defaults);
    return o;
}

Platform50Data platform50FromJson(Reader &reader, const QJsonObject &o, GoodsPart &goods)
{
    const Platform50Data demo = DemoData::platform50();
    Platform50Data data;
    const QString where = QStringLiteral("платформа 5.0");
    bool present = false;
    // The file may hold a base as large as any capacity the settings allow.
    data.goods = goodsOf(reader, o, goods, DeviceLimits::maxGoodsCapacity, demo.goods, where);

    const QJsonArray users = reader.array(o, "users", DeviceLimits::users50, &present, where);
    if (!present)
        data.users = demo.users;
    for (int i = 0; i < users.size() && reader.ok(); ++i) {
        const QString at = QStringLiteral("%1, пользователь %2").arg(where).arg(i + 1);
        const QJsonObject u = reader.element(users.at(i), at);
        User50 user;
        user.name = reader.text(u, "name", at);
        user.inn = reader.text(u, "inn", at);
        user.password = reader.text(u, "password", at);
        user.role = reader.small(u, "role", 3, 0, at);
        data.users.append(user);
    }
    data.suppliers = textRecordsFromJson(reader, o, "suppliers", demo.suppliers);
    data.units = textRecordsFromJson(reader, o, "units", demo.units);
    data.agents = textRecordsFromJson(reader, o, "agents", demo.agents);

    const QJsonValue defaults = o.value(QStringLiteral("defaultCommodity"));
    if (defaults.isUndefined()) {
        data.defaultCommodity = demo.defaultCommodity;
    } else {
        const QString at = QStringLiteral("%1, товар по умолчанию").arg(where);
        const QJsonObject d = reader.element(defaults, at);
        DefaultCommodity50 &c = data.defaultCommodity;
        c.taxSystem = reader.small(d, "taxSystem", 255, c.taxSystem, at);
        c.taxNumber = reader.small(d, "taxNumber", 255, c.taxNumber, at);
        c.department = reader.small(d, "department", 255, c.department, at);
        c.paymentSubject = reader.small(d, "paymentSubject", 255, c.paymentSubject, at);
        c.paymentMethod = reader.small(d, "paymentMethod", 255, c.paymentMethod, at);
    }
    return data;
}

QJsonObject platform25ToJson(const Platform25Data &data)
{
    QJsonObject o;
    QJsonObject settings;
    for (auto it = data.settings.constBegin(); it != data.settings.constEnd(); ++it) {
        const QString key = QString::number(it.key());
        switch (Platform25Tables::settingClass(it.key())) {
        case Platform25Tables::ValueClass::Bytes: {
            QJsonObject bytes;
            bytes.insert(QStringLiteral("hex"), QString::fromLatin1(it.value().toByteArray().toHex()));
            settings.insert(key, bytes);
            break;
        }
        case Platform25Tables::ValueClass::Text:
            settings.insert(key, it.value().toString());
            break;
        case Platform25Tables::ValueClass::Integer:
            settings.insert(key, it.value().toLongLong());
            break;
        }
    }
    o.insert(QStringLiteral("settings"), settings);
    QJsonArray users;
    for (const User25 &u : data.users) {
        QJsonObject user;
        user.insert(QStringLiteral("password"), u.password);
        user.insert(QStringLiteral("name"), u.name);
        user.insert(QStringLiteral("inn"), u.inn);
        users.append(user);
    }
    o.insert(QStringLiteral("users"), users);
    QJsonArray suppliers;
    for (const Supplier25 &s : data.suppliers) {
        QJsonObject supplier;
        supplier.insert(QStringLiteral("inn"), s.inn);
        supplier.insert(QStringLiteral("name"), s.name);
        supplier.insert(QStringLiteral("phone"), s.phone);
        suppliers.append(supplier);
    }
    o.insert(QStringLiteral("suppliers"), suppliers);
    o.insert(QStringLiteral("units"), QJsonArray::fromStringList(data.units));
    return o;
}

Platform25Data platform25FromJson(Reader &reader, const QJsonObject &o, GoodsPart &goods)
{
    const Platform25Data demo = DemoData::platform25();
    Platform25Data data;
    const QString where = QStringLiteral("платформа 2.5");
    bool present = false;
    data.goods = goodsOf(reader, o, goods, DeviceLimits::goodsCapacity, demo.goods, where);

    data.settings = demo.settings;
    const QJsonValue settings = o.value(QStringLiteral("settings"));
    if (!settings.isUndefined()) {
        const QJsonObject s = reader.element(settings, where + QStringLiteral(", настройки"));
        for (auto it = s.constBegin(); it != s.constEnd() && reader.ok(); ++it) {
            bool ok = false;
            const int field = it.key().toInt(&ok);
            const QString at = QStringLiteral("%1, настройка %2").arg(where, it.key());
            if (!ok || field < 1 || field > DeviceLimits::settings25) {
                reader.fail(at + QStringLiteral(": нет такого поля"));
                break;
            }
            switch (Platform25Tables::settingClass(field)) {
            case Platform25Tables::ValueClass::Bytes: {
                const QByteArray bytes = QByteArray::fromHex(
                    it.value().toObject().value(QStringLiteral("hex")).toString().toLatin1());
                if (bytes.size() != Platform25Tables::settingLength(field))
                    reader.fail(at + QStringLiteral(": неверная длина"));
                data.settings.insert(field, bytes);
                break;
            }
            case Platform25Tables::ValueClass::Text:
                if (!it.value().isString() ||
                    it.value().toString().size() > Platform25Tables::settingLength(field))
                    reader.fail(at + QStringLiteral(": ожидается текст"));
                data.settings.insert(field, it.value().toString());
                break;
            case Platform25Tables::ValueClass::Integer:
                data.settings.insert(field,
                                     qlonglong(reader.integer(it.value(), "v", 0, 4294967295LL, 0, at)));
                break;
            }
        }
    }

    const QJsonArray users = reader.array(o, "users", 1000, &present, where);
    if (!present)
        data.users = demo.users;
    static const QRegularExpression password(QStringLiteral("^\\d{0,8}$"));
    for (int i = 0; i < users.size() && reader.ok(); ++i) {
        const QString at = QStringLiteral("%1, пользователь %2").arg(where).arg(i + 1);
        const QJsonObject u = reader.element(users.at(i), at);
        User25 user{reader.text(u, "password", at), reader.text(u, "name", at), reader.text(u, "inn", at)};
        if (!password.match(user.password).hasMatch())
            reader.fail(at + QStringLiteral(": пароль не из цифр"));
        data.users.append(user);
    }

    const QJsonArray suppliers = reader.array(o, "suppliers", DeviceLimits::listRecords, &present, where);
    if (!present)
        data.suppliers = demo.suppliers;
    for (int i = 0; i < suppliers.size() && reader.ok(); ++i) {
        const QString at = QStringLiteral("%1, поставщик %2").arg(where).arg(i + 1);
        const QJsonObject s = reader.element(suppliers.at(i), at);
        data.suppliers.append(
            Supplier25{reader.text(s, "inn", at), reader.text(s, "name", at), reader.text(s, "phone", at)});
    }
    while (present && data.suppliers.size() < DeviceLimits::listRecords)
        data.suppliers.append(Supplier25());

    const QJsonArray units = reader.array(o, "units", DeviceLimits::listRecords, &present, where);
    if (!present)
        data.units = demo.units;
    for (int i = 0; i < units.size() && reader.ok(); ++i) {
        if (!units.at(i).isString())
            reader.fail(QStringLiteral("%1, единица измерения %2: ожидается текст").arg(where).arg(i + 1));
        data.units.append(units.at(i).toString());
    }
    while (present && data.units.size() < DeviceLimits::listRecords)
        data.units.append(QString());
    return data;
}

// "<name>.corrupt-<time>", made unique when that name is taken.
QString keepAside(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = base + QStringLiteral("-%1").arg(i);
    QFile file(path);
    if (!file.rename(target))
        throw DeviceError{
            ErrorDataFile,
            QStringLiteral("Файл данных эмулятора «%1» повреждён или недоступен, и его не удалось "
                           "отложить под другим именем (%2). Файл не изменён; укажите другой файл "
                           "данных в свойствах эмулятора.")
                .arg(QDir::toNativeSeparators(path), file.errorString())};
    return target;
}

// The data file as read: everything but the goods arrays of the platforms
// as JSON values (those parts are small), the goods as records.
struct Document
{
    bool isObject = false;
    QJsonObject root;
    GoodsPart goods50;
    GoodsPart goods25;
};

// One platform's object; its "goods" array goes straight into records.
QJsonObject readPlatform(JsonStream &in, GoodsPart *goods, const QString &platform, int maxGoods)
{
    QJsonObject object;
    in.beginObject();
    while (in.nextMember()) {
        JsonStream::Kind kind;
        if (!in.peek(&kind))
            break;
        if (in.keyIs("goods") && kind == JsonStream::Kind::Array) {
            readGoods(in, goods, platform, maxGoods);
            object.remove(QStringLiteral("goods"));
            continue;
        }
        const QString key = in.key().toString();
        if (key == QLatin1String("goods"))
            *goods = GoodsPart(); // a later key wins, as in a QJsonObject
        QJsonValue value;
        if (in.readValue(&value))
            object.insert(key, value);
    }
    return object;
}

QJsonObject readPlatforms(JsonStream &in, Document *document)
{
    QJsonObject platforms;
    in.beginObject();
    while (in.nextMember()) {
        const QString key = in.key().toString();
        const bool is50 = key == QLatin1String("5.0");
        const bool is25 = key == QLatin1String("2.5");
        GoodsPart *goods = is50 ? &document->goods50 : is25 ? &document->goods25 : nullptr;
        if (goods)
            *goods = GoodsPart();
        JsonStream::Kind kind;
        if (!in.peek(&kind))
            break;
        if (goods && kind == JsonStream::Kind::Object) {
            const QJsonObject platform = is50 ? readPlatform(in, goods, key, DeviceLimits::maxGoodsCapacity)
                                              : readPlatform(in, goods, key, DeviceLimits::goodsCapacity);
            platforms.insert(key, platform);
            continue;
        }
        QJsonValue value;
        if (in.readValue(&value))
            platforms.insert(key, value);
    }
    return platforms;
}

void readDocument(JsonStream &in, Document *document)
{
    JsonStream::Kind kind;
    if (!in.peek(&kind))
        return;
    if (kind != JsonStream::Kind::Object) {
        in.skipValue();
        in.finish();
        return;
    }
    document->isObject = true;
    in.beginObject();
    while (in.nextMember()) {
        const QString key = in.key().toString();
        if (!in.peek(&kind))
            break;
        if (key == QLatin1String("platforms")) {
            document->goods50 = GoodsPart();
            document->goods25 = GoodsPart();
            if (kind == JsonStream::Kind::Object) {
                document->root.insert(key, readPlatforms(in, document));
                continue;
            }
        }
        QJsonValue value;
        if (in.readValue(&value))
            document->root.insert(key, value);
    }
    in.finish();
}

// False with a reason when the document is not a data file of this
// emulator. Parts missing from it (a platform, a table) come from the demo
// content.
bool fromDocument(Document &document, DeviceData *data, QString *reason)
{
    const QJsonObject &object = document.root;
    if (object.value(QStringLiteral("format")).toString() != QLatin1String(formatName)) {
        *reason = QStringLiteral("это не файл данных эмулятора");
        return false;
    }
    if (object.value(QStringLiteral("version")).toInt() != formatVersion) {
        *reason = QStringLiteral("неизвестная версия формата %1")
                      .arg(object.value(QStringLiteral("version")).toInt());
        return false;
    }
    const QJsonValue platforms = object.value(QStringLiteral("platforms"));
    if (!platforms.isObject()) {
        *reason = QStringLiteral("нет раздела платформ");
        return false;
    }
    Reader reader;
    DeviceData result;
    const QJsonObject p = platforms.toObject();
    const QJsonValue p50 = p.value(QStringLiteral("5.0"));
    if (p50.isUndefined())
        result.p50 = DemoData::platform50();
    else
        result.p50 = platform50FromJson(reader, reader.element(p50, QStringLiteral("платформа 5.0")),
                                        document.goods50);
    const QJsonValue p25 = p.value(QStringLiteral("2.5"));
    if (p25.isUndefined())
        result.p25 = DemoData::platform25();
    else if (reader.ok())
        result.p25 = platform25FromJson(reader, reader.element(p25, QStringLiteral("платформа 2.5")),
                                        document.goods25);
    if (!reader.ok()) {
        *reason = reader.error;
        return false;
    }
    *data = std::move(result);
    return true;
}

// Why the file cannot be taken; empty when data holds its tables.
QString readFile(const QString &path, DeviceData *data)
{
    QFile file(path);
    // Read a chunk at a time: the text of a large base is hundreds of
    // megabytes, and only the records made of it need to stay.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringLiteral("файл не читается: %1").arg(file.errorString());
    JsonStream in(&file);
    Document document;
    readDocument(in, &document);
    if (!in.deviceError().isEmpty())
        return QStringLiteral("файл не читается: %1").arg(in.deviceError());
    if (in.failed())
        return QStringLiteral("ошибка JSON: %1, позиция %2").arg(in.errorString()).arg(in.errorOffset());
    if (!document.isObject)
        return QStringLiteral("это не файл данных эмулятора");
    QString reason;
    fromDocument(document, data, &reason);
    return reason;
}

// Text written to a file in pieces of about a megabyte.
class ChunkedWriter
{
public:
    explicit ChunkedWriter(QIODevice *device) : device(device) { out.reserve(chunkSize + 4096); }

    QByteArray out;

    // Hands the text over when a chunk is full, or always with force.
    bool pass(bool force = false)
    {
        if (ok && (force || out.size() >= chunkSize) && !out.isEmpty()) {
            ok = device->write(out) == out.size();
            out.resize(0);
        }
        return ok;
    }

private:
    static constexpr int chunkSize = 1 << 20;
    QIODevice *device;
    bool ok = true;
};

// "key": value for each member of the small tables, one line each.
void appendMembers(QByteArray *out, const QJsonObject &object, const char *indent)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        out->append(indent);
        appendJsonString(out, it.key());
        out->append(": ");
        const QJsonValue value = it.value();
        if (value.isObject())
            out->append(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        else
            out->append(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        out->append(",\n");
    }
}

// A platform's object with its goods last, one record a line.
bool writePlatform(ChunkedWriter &writer, const char *name, const QJsonObject &tables,
                   const QVector<GoodsRecord> &goods, bool last)
{
    QByteArray &out = writer.out;
    out.append("    \"");
    out.append(name);
    out.append("\": {\n");
    appendMembers(&out, tables, "      ");
    out.append("      \"goods\": [");
    for (int i = 0; i < goods.size(); ++i) {
        out.append(i > 0 ? ",\n        " : "\n        ");
        appendGoods(&out, goods.at(i));
        if (!writer.pass())
            return false;
    }
    out.append(goods.isEmpty() ? "]\n" : "\n      ]\n");
    out.append(last ? "    }\n" : "    },\n");
    return writer.pass();
}

} // namespace

void EmulatorStore::save(const QString &path, const DeviceData &data)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw DeviceError{ErrorDataFile,
                          QStringLiteral("Не удалось создать каталог файла данных эмулятора «%1»")
                              .arg(QDir::toNativeSeparators(info.absolutePath()))};
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // Written by hand rather than through a QJsonDocument: a tree of a
        // million goods records would take gigabytes.
        ChunkedWriter writer(&file);
        writer.out.append("{\n  \"format\": \"");
        writer.out.append(formatName);
        writer.out.append("\",\n  \"version\": ");
        appendNumber(&writer.out, formatVersion);
        writer.out.append(",\n  \"platforms\": {\n");
        written = writePlatform(writer, "5.0", platform50ToJson(data.p50), data.p50.goods, false) &&
                  writePlatform(writer, "2.5", platform25ToJson(data.p25), data.p25.goods, true);
        writer.out.append("  }\n}\n");
        written = written && writer.pass(true) && file.commit();
    }
    if (!written)
        throw DeviceError{ErrorDataFile, QStringLiteral("Не удалось записать файл данных эмулятора «%1»: %2")
                                             .arg(QDir::toNativeSeparators(path), file.errorString())};
}

DeviceData EmulatorStore::load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        const DeviceData demo = DemoData::device();
        save(path, demo);
        return demo;
    }
    if (info.isDir())
        throw DeviceError{ErrorDataFile,
                          QStringLiteral("Файл данных эмулятора «%1» — это каталог. Укажите файл "
                                         "в свойствах эмулятора.")
                              .arg(QDir::toNativeSeparators(path))};

    DeviceData data;
    const QString reason = readFile(path, &data);
    if (reason.isEmpty())
        return data;

    const QString aside = keepAside(path);
    save(path, DemoData::device());
    throw DeviceError{
        ErrorDataFile,
        QStringLiteral("Файл данных эмулятора «%1» повреждён (%2). Он сохранён как «%3»; устройство "
                       "начинает работу с демонстрационными данными. Подключитесь ещё раз.")
            .arg(QDir::toNativeSeparators(path), reason, QDir::toNativeSeparators(aside))};
}
