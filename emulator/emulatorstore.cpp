#include "emulatorstore.h"

#include "demodata.h"
#include "deviceerror.h"
#include "platform25tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace {

const char formatName[] = "lemris-emulator-data";
constexpr int formatVersion = 1;

// Reads typed values out of JSON objects, remembering the first mismatch.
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

    qint64 integer(const QJsonObject &object, const char *key, qint64 min, qint64 max, qint64 fallback,
                   const QString &where)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        double number = 0;
        bool ok = value.isDouble();
        if (ok) {
            number = value.toDouble();
        } else if (value.isString()) {
            // Long numbers (prices) are kept as digits to stay exact.
            number = value.toString().toDouble(&ok);
            if (ok) {
                const qint64 exact = value.toString().toLongLong(&ok);
                if (ok && exact >= min && exact <= max)
                    return exact;
            }
        }
        if (!ok || !std::isfinite(number) || std::floor(number) != number ||
            number < static_cast<double>(min) || number > static_cast<double>(max)) {
            fail(QStringLiteral("%1: недопустимое значение «%2»").arg(where, QString::fromLatin1(key)));
            return fallback;
        }
        return static_cast<qint64>(number);
    }

    int small(const QJsonObject &object, const char *key, int max, int fallback, const QString &where)
    {
        return static_cast<int>(integer(object, key, 0, max, fallback, where));
    }

    QString text(const QJsonObject &object, const char *key, const QString &where)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return QString();
        if (!value.isString()) {
            fail(QStringLiteral("%1: «%2» должно быть текстом").arg(where, QString::fromLatin1(key)));
            return QString();
        }
        return value.toString();
    }

    QJsonArray array(const QJsonObject &object, const char *key, int maxSize, bool *present,
                     const QString &where)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        *present = !value.isUndefined();
        if (!*present)
            return QJsonArray();
        if (!value.isArray()) {
            fail(QStringLiteral("%1: «%2» должно быть массивом").arg(where, QString::fromLatin1(key)));
            return QJsonArray();
        }
        const QJsonArray result = value.toArray();
        if (result.size() > maxSize) {
            fail(QStringLiteral("%1: в «%2» больше %3 записей")
                     .arg(where, QString::fromLatin1(key))
                     .arg(maxSize));
            return QJsonArray();
        }
        return result;
    }

    QJsonObject element(const QJsonValue &value, const QString &where)
    {
        if (!value.isObject()) {
            fail(QStringLiteral("%1: запись должна быть объектом").arg(where));
            return QJsonObject();
        }
        return value.toObject();
    }
};

QJsonObject goodsToJson(const GoodsRecord &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), r.name);
    o.insert(QStringLiteral("barcode"), r.barcode);
    o.insert(QStringLiteral("price"), QString::number(r.price));
    o.insert(QStringLiteral("taxSystem"), r.taxSystem);
    o.insert(QStringLiteral("taxNumber"), r.taxNumber);
    o.insert(QStringLiteral("department"), r.department);
    o.insert(QStringLiteral("paymentSubject"), r.paymentSubject);
    o.insert(QStringLiteral("paymentMethod"), r.paymentMethod);
    o.insert(QStringLiteral("supplier"), r.supplier);
    o.insert(QStringLiteral("unit"), r.unit);
    o.insert(QStringLiteral("marking"), r.marking);
    o.insert(QStringLiteral("flags"), r.flags);
    o.insert(QStringLiteral("plannedStatus"), r.plannedStatus);
    o.insert(QStringLiteral("quantityMeasure"), r.quantityMeasure);
    o.insert(QStringLiteral("fractionNumerator"), r.fractionNumerator);
    o.insert(QStringLiteral("fractionDenominator"), r.fractionDenominator);
    o.insert(QStringLiteral("agent"), r.agent);
    return o;
}

QVector<GoodsRecord> goodsFromJson(Reader &reader, const QJsonArray &array, const QString &platform)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{0,20}$"));
    QVector<GoodsRecord> goods;
    goods.reserve(array.size());
    for (int i = 0; i < array.size() && reader.ok(); ++i) {
        const QString where = QStringLiteral("платформа %1, товар %2").arg(platform).arg(i + 1);
        const QJsonObject o = reader.element(array.at(i), where);
        GoodsRecord r;
        r.name = reader.text(o, "name", where);
        r.barcode = reader.text(o, "barcode", where);
        if (!digits.match(r.barcode).hasMatch())
            reader.fail(QStringLiteral("%1: штрихкод не из цифр").arg(where));
        r.price = reader.integer(o, "price", 0, 9999999999999999LL, 0, where);
        r.taxSystem = reader.small(o, "taxSystem", 255, r.taxSystem, where);
        r.taxNumber = reader.small(o, "taxNumber", 255, r.taxNumber, where);
        r.department = reader.small(o, "department", 255, r.department, where);
        r.paymentSubject = reader.small(o, "paymentSubject", 255, r.paymentSubject, where);
        r.paymentMethod = reader.small(o, "paymentMethod", 255, r.paymentMethod, where);
        r.supplier = reader.small(o, "supplier", 255, r.supplier, where);
        r.unit = reader.small(o, "unit", 255, r.unit, where);
        r.marking = reader.small(o, "marking", 65535, r.marking, where);
        r.flags = reader.small(o, "flags", 255, r.flags, where);
        r.plannedStatus = reader.small(o, "plannedStatus", 255, r.plannedStatus, where);
        r.quantityMeasure = reader.small(o, "quantityMeasure", 255, r.quantityMeasure, where);
        r.fractionNumerator = reader.small(o, "fractionNumerator", 255, r.fractionNumerator, where);
        r.fractionDenominator = reader.small(o, "fractionDenominator", 255, r.fractionDenominator, where);
        r.agent = reader.small(o, "agent", 255, r.agent, where);
        goods.append(r);
    }
    return goods;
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

QJsonObject platform50ToJson(const Platform50Data &data)
{
    QJsonObject o;
    QJsonArray goods;
    for (const GoodsRecord &r : data.goods)
        goods.append(goodsToJson(r));
    o.insert(QStringLiteral("goods"), goods);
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

Platform50Data platform50FromJson(Reader &reader, const QJsonObject &o)
{
    const Platform50Data demo = DemoData::platform50();
    Platform50Data data;
    const QString where = QStringLiteral("платформа 5.0");
    bool present = false;
    // The file may hold a base as large as any capacity the settings allow.
    const QJsonArray goods = reader.array(o, "goods", DeviceLimits::maxGoodsCapacity, &present, where);
    data.goods = present ? goodsFromJson(reader, goods, QStringLiteral("5.0")) : demo.goods;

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
    QJsonArray goods;
    for (const GoodsRecord &r : data.goods)
        goods.append(goodsToJson(r));
    o.insert(QStringLiteral("goods"), goods);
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

Platform25Data platform25FromJson(Reader &reader, const QJsonObject &o)
{
    const Platform25Data demo = DemoData::platform25();
    Platform25Data data;
    const QString where = QStringLiteral("платформа 2.5");
    bool present = false;
    const QJsonArray goods = reader.array(o, "goods", DeviceLimits::goodsCapacity, &present, where);
    data.goods = present ? goodsFromJson(reader, goods, QStringLiteral("2.5")) : demo.goods;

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
            case Platform25Tables::ValueClass::Integer: {
                QJsonObject holder;
                holder.insert(QStringLiteral("v"), it.value());
                data.settings.insert(field, qlonglong(reader.integer(holder, "v", 0, 4294967295LL, 0, at)));
                break;
            }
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

} // namespace

QJsonObject EmulatorStore::toJson(const DeviceData &data)
{
    QJsonObject platforms;
    platforms.insert(QStringLiteral("5.0"), platform50ToJson(data.p50));
    platforms.insert(QStringLiteral("2.5"), platform25ToJson(data.p25));
    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(formatName));
    root.insert(QStringLiteral("version"), formatVersion);
    root.insert(QStringLiteral("platforms"), platforms);
    return root;
}

bool EmulatorStore::fromJson(const QJsonObject &object, DeviceData *data, QString *reason)
{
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
        result.p50 = platform50FromJson(reader, reader.element(p50, QStringLiteral("платформа 5.0")));
    const QJsonValue p25 = p.value(QStringLiteral("2.5"));
    if (p25.isUndefined())
        result.p25 = DemoData::platform25();
    else if (reader.ok())
        result.p25 = platform25FromJson(reader, reader.element(p25, QStringLiteral("платформа 2.5")));
    if (!reader.ok()) {
        *reason = reader.error;
        return false;
    }
    *data = result;
    return true;
}

void EmulatorStore::save(const QString &path, const DeviceData &data)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw DeviceError{ErrorDataFile,
                          QStringLiteral("Не удалось создать каталог файла данных эмулятора «%1»")
                              .arg(QDir::toNativeSeparators(info.absolutePath()))};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(toJson(data)).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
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

    QString reason;
    DeviceData data;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("файл не читается: %1").arg(file.errorString());
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            reason = QStringLiteral("ошибка JSON: %1, позиция %2")
                         .arg(parseError.errorString())
                         .arg(parseError.offset);
        else if (!document.isObject())
            reason = QStringLiteral("это не файл данных эмулятора");
        else
            EmulatorStore::fromJson(document.object(), &data, &reason);
    }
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
