/*
 * Converts the tables of the 5.0 and 2.5 devices to JSON objects and back. The writing side leaves
 * the goods out, and the reading side obtains them through GoodsJson::take. When reading, a table
 * absent from the object is taken from the demo data, whereas a table that is present replaces the
 * demo one; the 2.5 settings are instead laid over the demo values field by field. Errors go into
 * the shared FieldReader and do not stop the function at once: loops end when reader.ok() turns
 * false and the data built so far is still returned, so a caller must check the reader before
 * using it.
 */
#include "platformjson.h"

#include "demodata.h"
#include "platform25tables.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// A record is known by its position in the array, so an empty record is still written, as an empty
// object; leaving it out would shift the numbers of those after it. Tags become decimal strings
// because JSON keys are strings.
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

// Reverse of textRecordsToJson. A missing key returns the fallback whole; a key that is present,
// even with an empty array, gives a list of its own.
QVector<TextRecord> textRecordsFromJson(FieldReader &reader, const QJsonObject &object, const char *key,
                                        const QVector<TextRecord> &fallback)
{
    const QString where = QStringLiteral("платформа 5.0, список «%1»").arg(QString::fromLatin1(key));
    bool present = false;
    const QJsonArray array = reader.array(object, key, DeviceLimits::listRecords, &present, where);
    if (!present)
        return fallback;
    // Created at full length, so a file with three records yields those three followed by empty
    // ones. The writes to records[i] count on the array keeping to listRecords, the limit given to
    // reader.array above.
    QVector<TextRecord> records(DeviceLimits::listRecords);
    for (int i = 0; i < array.size() && reader.ok(); ++i) {
        const QJsonObject o = reader.element(array.at(i), where);
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            bool ok = false;
            const int tag = it.key().toInt(&ok);
            // A key that is not a whole number or a value that is not text is an error. The break
            // leaves only the inner loop; the outer one stops because the reader is no longer ok.
            if (!ok || !it.value().isString()) {
                reader.fail(QStringLiteral("%1, запись %2: тег «%3»").arg(where).arg(i + 1).arg(it.key()));
                break;
            }
            // Empty texts are dropped, matching the device's own text write, which removes the tag
            // instead of storing an empty string.
            if (!it.value().toString().isEmpty())
                records[i].insert(tag, it.value().toString());
        }
    }
    return records;
}

} // namespace

QJsonObject PlatformJson::platform50ToJson(const Platform50Data &data)
{
    QJsonObject o;
    QJsonArray users;
    // The position in the array is the user's number minus one, so the order must be kept.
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

Platform50Data PlatformJson::platform50FromJson(FieldReader &reader, const QJsonObject &o,
                                                GoodsJson::Part &goods)
{
    const Platform50Data demo = DemoData::platform50();
    Platform50Data data;
    const QString where = QStringLiteral("платформа 5.0");
    // Shared by the array reads and set anew by them, so it has to be tested before the next read.
    bool present = false;
    // The file may hold a base as large as any capacity the settings allow.
    data.goods = GoodsJson::take(reader, o, goods, DeviceLimits::maxGoodsCapacity, demo.goods, where);

    const QJsonArray users = reader.array(o, "users", DeviceLimits::users50, &present, where);
    // Only a missing key brings in the demo users. An empty array is a valid state and leaves the
    // device without users.
    if (!present)
        data.users = demo.users;
    for (int i = 0; i < users.size() && reader.ok(); ++i) {
        const QString at = QStringLiteral("%1, пользователь %2").arg(where).arg(i + 1);
        const QJsonObject u = reader.element(users.at(i), at);
        User50 user;
        user.name = reader.text(u, "name", at);
        user.inn = reader.text(u, "inn", at);
        user.password = reader.text(u, "password", at);
        // The limit of 3 is the same as the one the device's user write applies to a role.
        user.role = reader.small(u, "role", 3, 0, at);
        data.users.append(user);
    }
    data.suppliers = textRecordsFromJson(reader, o, "suppliers", demo.suppliers);
    data.units = textRecordsFromJson(reader, o, "units", demo.units);
    data.agents = textRecordsFromJson(reader, o, "agents", demo.agents);

    const QJsonValue defaults = o.value(QStringLiteral("defaultCommodity"));
    // Only an absent key selects the demo values. A JSON null is not undefined, so it goes on to
    // reader.element like any other value.
    if (defaults.isUndefined()) {
        data.defaultCommodity = demo.defaultCommodity;
    } else {
        const QString at = QStringLiteral("%1, товар по умолчанию").arg(where);
        const QJsonObject d = reader.element(defaults, at);
        // A reference into the result, so the assignments below fill data directly. It starts with
        // the struct's initial values, not those of the demo data, and these are what is handed to
        // reader.small next to the limit 255.
        DefaultCommodity50 &c = data.defaultCommodity;
        c.taxSystem = reader.small(d, "taxSystem", 255, c.taxSystem, at);
        c.taxNumber = reader.small(d, "taxNumber", 255, c.taxNumber, at);
        c.department = reader.small(d, "department", 255, c.department, at);
        c.paymentSubject = reader.small(d, "paymentSubject", 255, c.paymentSubject, at);
        c.paymentMethod = reader.small(d, "paymentMethod", 255, c.paymentMethod, at);
    }
    return data;
}

// Settings are written under their field number, in a JSON shape chosen by the class of the field
// and not by what the stored value happens to hold. platform25FromJson picks its branch by the
// same settingClass, so both switches have to change together.
QJsonObject PlatformJson::platform25ToJson(const Platform25Data &data)
{
    QJsonObject o;
    QJsonObject settings;
    for (auto it = data.settings.constBegin(); it != data.settings.constEnd(); ++it) {
        const QString key = QString::number(it.key());
        switch (Platform25Tables::settingClass(it.key())) {
        case Platform25Tables::ValueClass::Bytes: {
            // Bytes are wrapped in an object with a hex string, which sets them apart from a text
            // setting: the bytes 01 and AB become hex 01ab.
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
    // A unit has nothing but its name, so it is written as a plain string, and an unnamed one as
    // an empty string that holds its place.
    o.insert(QStringLiteral("units"), QJsonArray::fromStringList(data.units));
    return o;
}

Platform25Data PlatformJson::platform25FromJson(FieldReader &reader, const QJsonObject &o,
                                                GoodsJson::Part &goods)
{
    const Platform25Data demo = DemoData::platform25();
    Platform25Data data;
    const QString where = QStringLiteral("платформа 2.5");
    bool present = false;
    data.goods = GoodsJson::take(reader, o, goods, DeviceLimits::goodsCapacity, demo.goods, where);

    // Begins with a full set of demo settings, which the file then overrides. A file that names
    // only field 5 changes that field and leaves the others at their demo values.
    data.settings = demo.settings;
    const QJsonValue settings = o.value(QStringLiteral("settings"));
    if (!settings.isUndefined()) {
        const QJsonObject s = reader.element(settings, where + QStringLiteral(", настройки"));
        for (auto it = s.constBegin(); it != s.constEnd() && reader.ok(); ++it) {
            bool ok = false;
            const int field = it.key().toInt(&ok);
            const QString at = QStringLiteral("%1, настройка %2").arg(where, it.key());
            // The range has to be checked before settingClass and settingLength are asked about
            // the field. Numbers start at 1, so 0 is refused like a key that is not a number.
            if (!ok || field < 1 || field > DeviceLimits::settings25) {
                reader.fail(at + QStringLiteral(": нет такого поля"));
                break;
            }
            switch (Platform25Tables::settingClass(field)) {
            case Platform25Tables::ValueClass::Bytes: {
                // A value of the wrong shape is not reported here: toObject and toString turn it
                // into an empty string and so into no bytes, which the length check then refuses
                // for a field of nonzero length.
                const QByteArray bytes = QByteArray::fromHex(
                    it.value().toObject().value(QStringLiteral("hex")).toString().toLatin1());
                // The length must match exactly, while a text setting below may be shorter than
                // its limit. After a failure the value is still inserted; the loop condition then
                // ends the reading.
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
                // Stored as qlonglong, which holds the whole unsigned 32-bit range up to
                // 4294967295 and is the type platform25ToJson reads back.
                data.settings.insert(field,
                                     qlonglong(reader.integer(it.value(), "v", 0, 4294967295LL, 0, at)));
                break;
            }
        }
    }

    const QJsonArray users = reader.array(o, "users", 1000, &present, where);
    if (!present)
        data.users = demo.users;
    // Up to eight digits; an empty password matches as well, while nine digits or a letter do not.
    static const QRegularExpression password(QStringLiteral("^\\d{0,8}$"));
    for (int i = 0; i < users.size() && reader.ok(); ++i) {
        const QString at = QStringLiteral("%1, пользователь %2").arg(where).arg(i + 1);
        const QJsonObject u = reader.element(users.at(i), at);
        // The three values go in by position as password, name, INN. All are strings, so a swapped
        // order would compile without complaint.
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
    // Fills a list from the file up to its fixed length, so two suppliers are followed by
    // listRecords - 2 blank ones. Here present still belongs to the suppliers, so this must stay
    // ahead of the read of the units. Demo data is taken as it is.
    while (present && data.suppliers.size() < DeviceLimits::listRecords)
        data.suppliers.append(Supplier25());

    const QJsonArray units = reader.array(o, "units", DeviceLimits::listRecords, &present, where);
    if (!present)
        data.units = demo.units;
    for (int i = 0; i < units.size() && reader.ok(); ++i) {
        // No break is needed: toString gives an empty string for a value that is not text, and the
        // loop ends at its next check of the reader.
        if (!units.at(i).isString())
            reader.fail(QStringLiteral("%1, единица измерения %2: ожидается текст").arg(where).arg(i + 1));
        data.units.append(units.at(i).toString());
    }
    // Same padding as for the suppliers, now with present set by the read of the units.
    while (present && data.units.size() < DeviceLimits::listRecords)
        data.units.append(QString());
    return data;
}
