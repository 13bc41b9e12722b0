/*
 * Turns the data file's JSON stream into the tables of both platforms. readDocument walks the
 * root, readPlatforms and readPlatform descend from there, and Document collects the goods records
 * apart from the rest of the JSON. A failed peek merely ends a loop, so the functions hand back
 * partial results and read() must ask the stream for errors before it uses the document. After
 * that fromDocument checks the format and version, converts each platform and fills the caller's
 * data last.
 */
#include "datafilereader.h"

#include "demodata.h"
#include "emulatorstore.h"
#include "fieldreader.h"
#include "goodsjson.h"
#include "jsonstream.h"
#include "platformjson.h"

#include <QFile>
#include <QJsonObject>

namespace {

// The data file as read: everything but the goods arrays of the platforms
// as JSON values (those parts are small), the goods as records.
struct Document
{
    // Stays false when the root is an array or a plain value; read() looks at it after the
    // stream's own errors.
    bool isObject = false;
    QJsonObject root;
    GoodsJson::Part goods50;
    GoodsJson::Part goods25;
};

// One platform's object; its "goods" array goes straight into records.
QJsonObject readPlatform(JsonStream &in, GoodsJson::Part *goods, const QString &platform, int maxGoods)
{
    QJsonObject object;
    in.beginObject();
    while (in.nextMember()) {
        JsonStream::Kind kind;
        if (!in.peek(&kind))
            break;
        // A "goods" value that is not an array falls through to the JSON path below and stays in
        // the object for the conversion to judge.
        if (in.keyIs("goods") && kind == JsonStream::Kind::Array) {
            GoodsJson::read(in, goods, platform, maxGoods);
            // With duplicate keys the last one counts: in {"goods": 5, "goods": [...]} the 5
            // stored earlier must go once the array has been read.
            object.remove(QStringLiteral("goods"));
            continue;
        }
        const QString key = in.key().toString();
        if (key == QLatin1String("goods"))
            *goods = GoodsJson::Part(); // a later key wins, as in a QJsonObject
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
        // Null for a platform name the emulator does not know; its value is kept as plain JSON and
        // fromDocument does not look it up.
        GoodsJson::Part *goods = is50 ? &document->goods50 : is25 ? &document->goods25 : nullptr;
        // A repeated platform key replaces the earlier one, so its records are dropped before the
        // new value is seen, whatever kind that value has.
        if (goods)
            *goods = GoodsJson::Part();
        JsonStream::Kind kind;
        if (!in.peek(&kind))
            break;
        if (goods && kind == JsonStream::Kind::Object) {
            // The two platforms differ in the number of goods they may hold, so each read gets its
            // own limit.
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
    // The value is still read through to the end, so that broken JSON can be reported as such
    // before read() says it is not a data file.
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
            // The records live outside root, so replacing the "platforms" member there would not
            // remove goods from an earlier duplicate.
            document->goods50 = GoodsJson::Part();
            document->goods25 = GoodsJson::Part();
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
    // A missing "format" reads as an empty string and ends here too.
    if (object.value(QStringLiteral("format")).toString() != QLatin1String(EmulatorStore::formatName)) {
        *reason = QStringLiteral("это не файл данных эмулятора");
        return false;
    }
    // toInt() gives 0 for a missing or non-numeric version, and the message then shows that 0.
    if (object.value(QStringLiteral("version")).toInt() != EmulatorStore::formatVersion) {
        *reason = QStringLiteral("неизвестная версия формата %1")
                      .arg(object.value(QStringLiteral("version")).toInt());
        return false;
    }
    const QJsonValue platforms = object.value(QStringLiteral("platforms"));
    if (!platforms.isObject()) {
        *reason = QStringLiteral("нет раздела платформ");
        return false;
    }
    FieldReader reader;
    // Built aside, so the caller's data stays untouched when a check fails.
    DeviceData result;
    const QJsonObject p = platforms.toObject();
    const QJsonValue p50 = p.value(QStringLiteral("5.0"));
    // Undefined means the key is absent; an explicit null counts as present and goes to the
    // reader.
    if (p50.isUndefined())
        result.p50 = DemoData::platform50();
    else
        result.p50 = PlatformJson::platform50FromJson(
            reader, reader.element(p50, QStringLiteral("платформа 5.0")), document.goods50);
    // Converted only while the reader has no error, so a fault in the 5.0 part is the one
    // reported.
    const QJsonValue p25 = p.value(QStringLiteral("2.5"));
    if (p25.isUndefined())
        result.p25 = DemoData::platform25();
    else if (reader.ok())
        result.p25 = PlatformJson::platform25FromJson(
            reader, reader.element(p25, QStringLiteral("платформа 2.5")), document.goods25);
    if (!reader.ok()) {
        *reason = reader.error;
        return false;
    }
    *data = std::move(result);
    return true;
}

} // namespace

QString DataFileReader::read(const QString &path, DeviceData *data)
{
    QFile file(path);
    // Read a chunk at a time: the text of a large base is hundreds of
    // megabytes, and only the records made of it need to stay.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringLiteral("файл не читается: %1").arg(file.errorString());
    JsonStream in(&file);
    Document document;
    readDocument(in, &document);
    // Asked before failed(), since text cut short by a read error can look like bad JSON as well.
    if (!in.deviceError().isEmpty())
        return QStringLiteral("файл не читается: %1").arg(in.deviceError());
    if (in.failed())
        return QStringLiteral("ошибка JSON: %1, позиция %2").arg(in.errorString()).arg(in.errorOffset());
    if (!document.isObject)
        return QStringLiteral("это не файл данных эмулятора");
    QString reason;
    // The result can be ignored: an empty reason already tells the caller of success.
    fromDocument(document, data, &reason);
    return reason;
}
