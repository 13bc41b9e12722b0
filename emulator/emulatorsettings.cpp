/*
 * Turns the emulated device's connection settings into JSON and back, checking the known values on
 * the way in. Text enters through fromJsonText, which looks for repeated keys, parses, and hands
 * the object to fromJson; there a known key meets its own check and an unknown one goes into
 * extra. toJson lays the known keys over extra, so foreign keys survive a round trip. The caller's
 * settings are assigned only after the whole input has passed, so a refused text leaves them as
 * they were. An empty model name or data file stays empty in the JSON and gets its default only in
 * the effective getters.
 */
#include "emulatorsettings.h"

#include "exchangefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cmath>

// toJson writes under these names and fromJson matches them exactly. Renaming one would send the
// value stored under the old name into extra and leave the field at its default.
const char *const EmulatorSettings::keyModelCode = "modelCode";
const char *const EmulatorSettings::keyModelName = "modelName";
const char *const EmulatorSettings::keyPlatform = "platform";
const char *const EmulatorSettings::keySerialNumber = "serialNumber";
const char *const EmulatorSettings::keyRecordLength = "recordLength";
const char *const EmulatorSettings::keyDataFile = "dataFile";
const char *const EmulatorSettings::keyDelay = "delayMs";
const char *const EmulatorSettings::keyDefragmentAfter = "defragmentAfter";
const char *const EmulatorSettings::keyGoodsCapacity = "goodsCapacity";
const char *const EmulatorSettings::keyFailAt = "failAt";
const char *const EmulatorSettings::keyFailFunction = "failFunction";
const char *const EmulatorSettings::keyFailCode = "failCode";
const char *const EmulatorSettings::keyLinkLostAfter = "linkLostAfter";
const char *const EmulatorSettings::keyFailRate = "failRate";
const char *const EmulatorSettings::keyFailSeed = "failSeed";

namespace {

// The first key that occurs twice in one object of a JSON text (empty when
// none does). Such a text is ambiguous, and Qt 5's parser leaks the value a
// repeated key replaces when that value is an object or an array, so the
// text is looked at before it is parsed. A malformed text is left to the
// parser to refuse.
QString repeatedKey(const QByteArray &json, bool *found)
{
    // One entry per object or array still open, so equal keys in different objects do not clash.
    // In {"a":"b","a":1} the first "a" is recorded, "b" is passed over as a value, the comma makes
    // a key due again, and the second "a" is reported.
    struct Level
    {
        bool object;
        // True after an opening brace or a comma in an object, false once the key is read; this is
        // what tells a key from a string value.
        bool expectKey;
        QSet<QString> keys;
    };
    QVector<Level> levels;
    *found = false;
    // Walking over bytes is enough: in UTF-8 the quotes, brackets, commas and backslashes looked
    // for here never occur inside a multi-byte character.
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            int end = i + 1;
            bool escaped = false;
            for (; end < json.size() && json.at(end) != '"'; ++end) {
                // Steps over the character after a backslash, so an escaped quote does not end the
                // string.
                if (json.at(end) == '\\') {
                    escaped = true;
                    ++end;
                }
            }
            // An unterminated string: the scan gives up with *found still false, and the parser
            // then reports the error.
            if (end >= json.size())
                return QString();
            if (!levels.isEmpty() && levels.last().object && levels.last().expectKey) {
                // An escaped key is decoded by the parser, alone in an array.
                const QString key = escaped ? QJsonDocument::fromJson('[' + json.mid(i, end - i + 1) + ']')
                                                  .array()
                                                  .at(0)
                                                  .toString()
                                            : QString::fromUtf8(json.mid(i + 1, end - i - 1));
                if (levels.last().keys.contains(key)) {
                    *found = true;
                    // The key itself may be the empty string, so callers have to test *found and
                    // not the returned text.
                    return key;
                }
                levels.last().keys.insert(key);
                levels.last().expectKey = false;
            }
            // Jumps to the closing quote, which keeps brackets and commas inside strings from
            // being taken for structure.
            i = end;
        } else if (c == '{' || c == '[') {
            levels.append({c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            // A stray closing bracket finds no level to remove and is passed over here; the parser
            // refuses it later.
            if (!levels.isEmpty())
                levels.removeLast();
        } else if (c == ',' && !levels.isEmpty() && levels.last().object) {
            levels.last().expectKey = true;
        }
    }
    return QString();
}

// Whole numbers may come as JSON numbers or as their digits in a string (the
// single-setting calls pass every value as text).
bool readNumber(const QJsonValue &value, double min, double max, double *out)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return false;
    } else {
        return false;
    }
    if (!std::isfinite(number) || number < min || number > max)
        return false;
    *out = number;
    return true;
}

// The range is checked before the cast, so min and max must fit into T; otherwise the conversion
// from double is undefined. A fraction is refused, not rounded: 152.0 passes, 152.5 does not. *out
// is written only on success.
template <typename T> bool readInt(const QJsonValue &value, double min, double max, T *out)
{
    double number = 0;
    if (!readNumber(value, min, max, &number) || std::floor(number) != number)
        return false;
    *out = static_cast<T>(number);
    return true;
}

QString badValue(const char *key, const QString &expected)
{
    return QStringLiteral("Недопустимое значение настройки «%1»: ожидается %2")
        .arg(QString::fromLatin1(key), expected);
}

} // namespace

QString EmulatorSettings::modelNameFor(int code)
{
    return QStringLiteral("КОРВЕЛ-Ф%1").arg(code);
}

// GenericDataLocation does not depend on the application's name, so programs run by the same user
// share this file. The directory need not exist yet, since EmulatorStore::save creates it.
QString EmulatorSettings::defaultDataFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("lemris-emulator/device.json"));
}

// A name of blanks alone counts as empty. The field itself is left as typed, so an empty name
// keeps following the model code when that changes.
QString EmulatorSettings::effectiveModelName() const
{
    return modelName.trimmed().isEmpty() ? modelNameFor(modelCode) : modelName.trimmed();
}

QString EmulatorSettings::effectiveDataFile() const
{
    return dataFile.trimmed().isEmpty() ? defaultDataFile() : dataFile.trimmed();
}

QJsonObject EmulatorSettings::toJson() const
{
    // Starting from extra and inserting the fields afterwards lets a field win if extra happens to
    // hold a key of the same name.
    QJsonObject object = extra;
    object.insert(QLatin1String(keyModelCode), modelCode);
    object.insert(QLatin1String(keyModelName), modelName);
    object.insert(QLatin1String(keyPlatform), platform);
    object.insert(QLatin1String(keySerialNumber), serialNumber);
    object.insert(QLatin1String(keyRecordLength), recordLength);
    object.insert(QLatin1String(keyDataFile), dataFile);
    object.insert(QLatin1String(keyDelay), delayMs);
    object.insert(QLatin1String(keyDefragmentAfter), defragmentAfter);
    object.insert(QLatin1String(keyGoodsCapacity), goodsCapacity);
    object.insert(QLatin1String(keyFailAt), failAt);
    object.insert(QLatin1String(keyFailFunction), failFunction);
    object.insert(QLatin1String(keyFailCode), failCode);
    object.insert(QLatin1String(keyLinkLostAfter), linkLostAfter);
    object.insert(QLatin1String(keyFailRate), failRate);
    object.insert(QLatin1String(keyFailSeed), failSeed);
    return object;
}

QString EmulatorSettings::toJsonText() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

// Both pointers must be valid. Reading stops at the first bad value, and *error is written only
// then. Keys that are absent get the defaults of a new EmulatorSettings, not the values *settings
// held before, so a partial object does not act as an update.
bool EmulatorSettings::fromJson(const QJsonObject &object, EmulatorSettings *settings, QString *error)
{
    EmulatorSettings result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String(keyModelCode)) {
            if (!readInt(value, 1, 65535, &result.modelCode)) {
                *error = badValue(keyModelCode, QStringLiteral("целое число от 1 до 65535"));
                return false;
            }
        } else if (key == QLatin1String(keyModelName)) {
            if (!value.isString() && !value.isNull()) {
                *error = badValue(keyModelName, QStringLiteral("текст"));
                return false;
            }
            // A JSON null becomes an empty string here, which selects the name derived from the
            // model code.
            result.modelName = value.toString();
        } else if (key == QLatin1String(keyPlatform)) {
            // The platform may come as a number; one fixed decimal turns 5 into "5.0", the
            // spelling isPlatform50 compares with.
            QString platform =
                value.isDouble() ? QString::number(value.toDouble(), 'f', 1) : value.toString();
            platform = platform.trimmed();
            if (platform != QLatin1String("2.5") && platform != QLatin1String("5.0")) {
                *error = badValue(keyPlatform, QStringLiteral("«2.5» или «5.0»"));
                return false;
            }
            result.platform = platform;
        } else if (key == QLatin1String(keySerialNumber)) {
            // Format 'f' with no decimals keeps a numeric serial out of exponent notation, which
            // the digits pattern would refuse. A JSON number cannot carry leading zeros, so a
            // serial that begins with them has to be given as a string.
            const QString serial =
                value.isDouble() ? QString::number(value.toDouble(), 'f', 0) : value.toString();
            static const QRegularExpression digits(QStringLiteral("^\\d{1,20}$"));
            if (!digits.match(serial.trimmed()).hasMatch()) {
                *error = badValue(keySerialNumber, QStringLiteral("от 1 до 20 цифр"));
                return false;
            }
            result.serialNumber = serial.trimmed();
        } else if (key == QLatin1String(keyRecordLength)) {
            int length = 0;
            // The range only bounds the value before the cast; the two record lengths are then
            // checked by name, so 153 fails although it lies in range.
            if (!readInt(value, 0, 1000, &length) || (length != 152 && length != 157)) {
                *error = badValue(keyRecordLength, QStringLiteral("152 или 157"));
                return false;
            }
            result.recordLength = length;
        } else if (key == QLatin1String(keyDataFile)) {
            if (!value.isString() && !value.isNull()) {
                *error = badValue(keyDataFile, QStringLiteral("путь к файлу"));
                return false;
            }
            result.dataFile = value.toString();
        } else if (key == QLatin1String(keyDelay)) {
            if (!readInt(value, 0, 10000, &result.delayMs)) {
                *error = badValue(keyDelay, QStringLiteral("целое число миллисекунд от 0 до 10000"));
                return false;
            }
        } else if (key == QLatin1String(keyDefragmentAfter)) {
            if (!readInt(value, 0, 1000000, &result.defragmentAfter)) {
                *error = badValue(keyDefragmentAfter, QStringLiteral("целое число от 0 до 1000000"));
                return false;
            }
        } else if (key == QLatin1String(keyGoodsCapacity)) {
            if (!readInt(value, 1, DeviceLimits::maxGoodsCapacity, &result.goodsCapacity)) {
                *error = badValue(keyGoodsCapacity, QStringLiteral("целое число от 1 до 1000000"));
                return false;
            }
        } else if (key == QLatin1String(keyFailAt)) {
            if (!readInt(value, 0, 2147483647, &result.failAt)) {
                *error = badValue(keyFailAt, QStringLiteral("номер обмена: целое число от 0 до 2147483647"));
                return false;
            }
        } else if (key == QLatin1String(keyFailFunction)) {
            const QString name = value.isNull() ? QString() : value.toString().trimmed();
            // toString gives an empty text for a number or an object, which would pass as "all
            // functions"; the type test refuses those values first.
            if ((!value.isString() && !value.isNull()) ||
                (!name.isEmpty() && !ExchangeFaults::isExchangeFunction(name))) {
                *error = badValue(keyFailFunction, QStringLiteral("имя функции драйвера, например "
                                                                  "«libkdrv_read_next_record», или пусто"));
                return false;
            }
            // Kept as given, with or without the driver prefix; ExchangeFaults::configure removes
            // it before names are compared.
            result.failFunction = name;
        } else if (key == QLatin1String(keyFailCode)) {
            if (!readInt(value, 1, 65535, &result.failCode)) {
                *error = badValue(keyFailCode, QStringLiteral("код ошибки от 1 до 65535"));
                return false;
            }
        } else if (key == QLatin1String(keyLinkLostAfter)) {
            if (!readInt(value, 0, 2147483647, &result.linkLostAfter)) {
                *error = badValue(keyLinkLostAfter, QStringLiteral("целое число обменов от 0 до 2147483647"));
                return false;
            }
        } else if (key == QLatin1String(keyFailRate)) {
            if (!readNumber(value, 0, 1, &result.failRate)) {
                *error = badValue(keyFailRate, QStringLiteral("вероятность от 0 до 1"));
                return false;
            }
        } else if (key == QLatin1String(keyFailSeed)) {
            if (!readInt(value, 0, 2147483647, &result.failSeed)) {
                *error = badValue(keyFailSeed, QStringLiteral("целое число от 0 до 2147483647"));
                return false;
            }
        } else {
            // Taken unchecked and with its JSON type intact, so nested objects and arrays come
            // back from toJson as they were. A misspelt known key also lands here without an
            // error.
            result.extra.insert(key, value);
        }
    }
    *settings = result;
    return true;
}

bool EmulatorSettings::fromJsonText(const QString &text, EmulatorSettings *settings, QString *error)
{
    // Handled before parsing because the JSON parser treats an empty text as an error.
    if (text.trimmed().isEmpty()) {
        *settings = EmulatorSettings();
        return true;
    }
    const QByteArray json = text.toUtf8();
    bool repeated = false;
    const QString key = repeatedKey(json, &repeated);
    if (repeated) {
        *error = QStringLiteral("В настройках подключения ключ «%1» повторяется").arg(key);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // The reported offset counts bytes of the UTF-8 text, so after Cyrillic letters, two bytes
    // each, it runs ahead of the character position.
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("Не удалось разобрать настройки подключения (JSON): %1, позиция %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    // A valid array also parses without error but has no keys to read.
    if (!document.isObject()) {
        *error = QStringLiteral("Настройки подключения должны быть объектом JSON");
        return false;
    }
    return fromJson(document.object(), settings, error);
}
