/*
 * Composes the data file as text and streams it to a device. write() puts down the header, then
 * writePlatform adds the small tables and the goods of each platform to one shared buffer, which
 * ChunkedWriter empties whenever it has grown past a chunk. The closing braces are still in the
 * buffer at the end, so a forced pass must come last.
 */
#include "datafilewriter.h"

#include "emulatorstore.h"
#include "goodsjson.h"
#include "jsonstream.h"
#include "platformjson.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Text written to a file in pieces of about a megabyte.
class ChunkedWriter
{
public:
    // The extra 4096 bytes leave room for the record that crosses the chunk limit, so the buffer
    // seldom has to grow.
    explicit ChunkedWriter(QIODevice *device) : device(device) { out.reserve(chunkSize + 4096); }

    QByteArray out;

    // Hands the text over when a chunk is full, or always with force.
    bool pass(bool force = false)
    {
        // A short write counts as failure, and ok then stays false, so later passes write nothing.
        if (ok && (force || out.size() >= chunkSize) && !out.isEmpty()) {
            ok = device->write(out) == out.size();
            // resize(0) keeps the reserved memory for the next chunk.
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
        // QJsonDocument takes an object or an array at its top; a value of another kind would come
        // out as [].
        if (value.isObject())
            out->append(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        else
            out->append(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        // The comma is right even after the last table because "goods" follows.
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
        GoodsJson::append(&out, goods.at(i));
        if (!writer.pass())
            return false;
    }
    // An empty base closes on the same line, as "goods": [].
    out.append(goods.isEmpty() ? "]\n" : "\n      ]\n");
    out.append(last ? "    }\n" : "    },\n");
    return writer.pass();
}

} // namespace

bool DataFileWriter::write(QIODevice *device, const DeviceData &data)
{
    ChunkedWriter writer(device);
    writer.out.append("{\n  \"format\": \"");
    writer.out.append(EmulatorStore::formatName);
    writer.out.append("\",\n  \"version\": ");
    GoodsJson::appendNumber(&writer.out, EmulatorStore::formatVersion);
    writer.out.append(",\n  \"platforms\": {\n");
    // The && skips the 2.5 platform once the device has refused the first.
    const bool written =
        writePlatform(writer, "5.0", PlatformJson::platform50ToJson(data.p50), data.p50.goods, false) &&
        writePlatform(writer, "2.5", PlatformJson::platform25ToJson(data.p25), data.p25.goods, true);
    writer.out.append("  }\n}\n");
    return written && writer.pass(true);
}
