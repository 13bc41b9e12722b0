/*
 * Plays one emulated cash register behind a driver handle. Opening loads the tables from the data
 * file into memory; requests then take their arguments from the parameter store, work on the 2.5
 * or 5.0 tables and put answers back into the same store. Changes only mark the data dirty, and a
 * paced flush writes the file, with commit and close storing what is left. Faults are asked before
 * each exchange and can fail it on cue. The class takes no lock itself: callers hold its mutex.
 */
#include "emulatordevice.h"

#include "emulatorstore.h"
#include "platform25tables.h"
#include "platform50tables.h"

#include "driver/kdrv10.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QThread>

namespace {

// Changes are stored at once, but not more often than this while a table is
// written record by record; commit, close and the final commands store the rest.
// A large goods base takes long to store, so the pause is also at least four
// times the last save: writing a million records never turns into saving.
constexpr qint64 saveIntervalMs = 250;
constexpr qint64 savePauseFactor = 4;

// The source and request kind that beginReadRecords insists on; other values are refused with
// ErrorBadParameter.
constexpr uint32_t recordSource = 11;
constexpr uint32_t recordRequestKind = 201;

[[noreturn]] void fail(int code, const QString &description)
{
    throw DeviceError{code, description};
}

// Table, row and field numbers beyond int are out of every range anyway.
int asInt(uint32_t value)
{
    // Clamped because a plain cast would usually turn 4294967295 into -1; here it becomes
    // 2147483647.
    return static_cast<int>(qMin<uint32_t>(value, 0x7FFFFFFF));
}

} // namespace

const char *const EmulatorDevice::exchangeCountKey = "exchangeCount";

// The faults are configured from the default settings, so a handle works even if no settings are
// ever passed.
EmulatorDevice::EmulatorDevice(const QString &id) : id(id)
{
    faults.configure(current);
}

// Covers a handle destroyed without close. A destructor must not throw, so a failed save is
// dropped here, whereas close reports it.
EmulatorDevice::~EmulatorDevice()
{
    if (opened)
        flushQuietly();
}

QString EmulatorDevice::errorDescription() const
{
    return lastError.code == ErrorNone ? QStringLiteral("Ошибок нет") : lastError.description;
}

void EmulatorDevice::setSettings(const QString &json)
{
    EmulatorSettings parsed;
    QString error;
    // Parsed into a separate object, so a bad text leaves the current settings and the staged
    // single values as they were.
    if (!EmulatorSettings::fromJsonText(json, &parsed, &error))
        fail(ErrorBadSettings, error);
    current = parsed;
    faults.configure(current);
    // Values staged against the old settings would otherwise hide the new ones in singleSetting
    // and be laid over them by the next apply. An open connection keeps its loaded data and path;
    // a new data file counts from the next open.
    pendingSingle.clear();
}

QString EmulatorDevice::settingsJson() const
{
    return current.toJsonText();
}

void EmulatorDevice::replaceSettings(const EmulatorSettings &settings)
{
    current = settings;
    faults.configure(current);
    pendingSingle.clear();
}

void EmulatorDevice::setSingleSetting(const QString &key, const QString &value)
{
    if (key.trimmed().isEmpty())
        fail(ErrorBadParameter, QStringLiteral("Не указано имя настройки"));
    // Only staged: nothing takes effect, and the value is not checked, until applySingleSettings.
    // Setting a key twice keeps the later value.
    pendingSingle.insert(key, value);
}

QString EmulatorDevice::singleSetting(const QString &key) const
{
    if (key == QLatin1String(exchangeCountKey))
        return QString::number(faults.count());
    // Staged values come before the current ones, so a caller reads back what it has just set even
    // before applying it.
    const auto pending = pendingSingle.constFind(key);
    if (pending != pendingSingle.constEnd())
        return *pending;
    const QJsonValue value = current.toJson().value(key);
    // JSON numbers are doubles. With the default precision of 6, 1000000 would come out as
    // "1e+06"; 15 digits keep it "1000000".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A key the settings do not have ends here too and gives an empty text, not an error.
    return value.toString();
}

void EmulatorDevice::applySingleSettings()
{
    // Lays the staged values, as JSON strings, over a copy of the current settings and checks the
    // result as a whole. One bad value therefore rejects the entire batch and leaves the current
    // settings in force.
    QJsonObject object = current.toJson();
    for (auto it = pendingSingle.constBegin(); it != pendingSingle.constEnd(); ++it)
        object.insert(it.key(), it.value());
    // Cleared before the check, so a rejected batch does not come back with the next apply.
    pendingSingle.clear();
    EmulatorSettings parsed;
    QString error;
    if (!EmulatorSettings::fromJson(object, &parsed, &error))
        fail(ErrorBadSettings, error);
    current = parsed;
    faults.configure(current);
}

void EmulatorDevice::exchange(QLatin1String function)
{
    // Without a connection there is no exchange to count or to fail, so settings and parameters
    // can be prepared freely before open.
    if (!opened)
        return;
    const std::optional<DeviceError> failure = faults.exchange(function);
    if (!failure)
        return;
    // A request's arguments were handed over with it, answered or not.
    if (function == QLatin1String("begin_read_records")) {
        // beginReadRecords will not run after this failure, so its cleanup is done here. Otherwise
        // the old arguments would join those of the next request, and the previous answer could
        // still be read.
        params.takeArguments();
        reading = false;
        answers.clear();
    }
    throw *failure;
}

void EmulatorDevice::requireOpened() const
{
    if (!opened)
        fail(ErrorNotOpened, QStringLiteral("Порт не открыт: соединение с ККТ не установлено"));
}

void EmulatorDevice::imitateLink() const
{
    if (current.delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(current.delayMs));
}

uint32_t EmulatorDevice::requiredInt(uint32_t id, const char *what) const
{
    // Tested separately so that a forgotten parameter is reported by its number and meaning.
    if (!params.contains(id))
        fail(ErrorBadParameter,
             QStringLiteral("Не задан параметр %1 (%2)").arg(id).arg(QString::fromUtf8(what)));
    return params.getInt(id);
}

void EmulatorDevice::open()
{
    // Opening twice is no error and does not reload the file, which would lose changes not yet
    // stored.
    if (opened)
        return;
    imitateLink();
    const QString path = current.effectiveDataFile();
    // A file named in the settings lives where it was named: a folder that
    // is not there is a mistyped path, not a place to start a demo device in.
    // Only the emulator's own default folder is made when missing.
    const QFileInfo file(path);
    if (!current.dataFile.trimmed().isEmpty() && !file.exists() && !file.absoluteDir().exists())
        throw DeviceError{ErrorDataFile, QStringLiteral("Каталог файла данных эмулятора «%1» не существует. "
                                                        "Укажите файл в существующем каталоге.")
                                             .arg(QDir::toNativeSeparators(file.absolutePath()))};
    // May throw, and stands before any state is changed, so a failed open leaves the device
    // closed.
    data = EmulatorStore::load(path);
    dataPath = path;
    dirty = false;
    // An invalid timer makes tablesChanged store the first change of this connection without a
    // pause.
    sinceSave.invalidate();
    textWrites = 0;
    reading = false;
    answers.clear();
    faults.opened();
    opened = true;
}

void EmulatorDevice::close()
{
    if (!opened)
        return;
    // The failure is kept and not thrown yet, because the state must be reset and the data stored
    // first. If storing fails as well, its error is the one reported, since flush throws before
    // the kept failure is looked at.
    const std::optional<DeviceError> failure = faults.exchange(QLatin1String("close"));
    reading = false;
    answers.clear();
    opened = false;
    // Closed either way, and what the device took is stored; a failure to
    // store it, or of the exchange itself, is still reported.
    flush();
    if (failure)
        throw *failure;
}

void EmulatorDevice::flush()
{
    if (!dirty)
        return;
    QElapsedTimer timer;
    timer.start();
    // `dirty` is cleared only after the save has returned, so after a failed save the next change,
    // commit or close tries again.
    EmulatorStore::save(dataPath, data);
    dirty = false;
    lastSaveMs = timer.elapsed();
    // Started after the save, so the pause runs from its end and the time spent saving is not part
    // of it.
    sinceSave.start();
}

void EmulatorDevice::flushQuietly()
{
    try {
        flush();
    } catch (const DeviceError &) {
    }
}

void EmulatorDevice::tablesChanged(bool keepNow)
{
    dirty = true;
    // A save of 10 ms gives a pause of 250 ms, as 4 * 10 is less; one of 200 ms gives 800 ms. No
    // timer fires when the pause is over: a change skipped here waits for a later change, a
    // commit, a close or the destructor.
    if (keepNow || !sinceSave.isValid() ||
        sinceSave.elapsed() >= qMax(saveIntervalMs, savePauseFactor * lastSaveMs))
        flush();
}

void EmulatorDevice::queryData()
{
    requireOpened();
    imitateLink();
    // A query without a kind is treated as kind 0.
    const uint32_t kind = params.contains(KDRV_PARAM_QUERY_KIND) ? params.getInt(KDRV_PARAM_QUERY_KIND) : 0;
    if (kind == KDRV_QUERY_SETTING_FIELD_SIZE) {
        if (current.isPlatform50())
            fail(ErrorNotSupported, QStringLiteral("ККТ платформы 5.0 не описывает поля таблиц"));
        const uint32_t table = requiredInt(KDRV_PARAM_SETTING_TABLE, "таблица");
        const uint32_t field = requiredInt(KDRV_PARAM_SETTING_FIELD, "поле");
        const Platform25Tables tables(data.p25, current.recordLength);
        // The answer goes into the store that held the arguments, where the caller fetches it with
        // the parameter getters.
        params.set(KDRV_PARAM_SETTING_FIELD_SIZE,
                   ParamValue::fromInt(static_cast<uint32_t>(tables.fieldSize(asInt(table), asInt(field)))));
        return;
    }
    if (kind != KDRV_QUERY_DEVICE_INFO)
        fail(ErrorBadParameter, QStringLiteral("Запрос данных ККТ вида %1 не поддерживается").arg(kind));
    params.set(KDRV_PARAM_MODEL_CODE, ParamValue::fromInt(static_cast<uint32_t>(current.modelCode)));
    params.set(KDRV_PARAM_MODEL_NAME, ParamValue::fromString(current.effectiveModelName()));
    params.set(KDRV_PARAM_SERIAL_NUMBER, ParamValue::fromString(current.serialNumber));
}

void EmulatorDevice::readModelFlags()
{
    requireOpened();
    imitateLink();
    params.set(KDRV_PARAM_MODEL_FLAG_50, ParamValue::fromBool(current.isPlatform50()));
}

void EmulatorDevice::commitSettings()
{
    requireOpened();
    imitateLink();
    // Does nothing when no change is waiting, so it can be called after each batch of writes.
    flush();
}

void EmulatorDevice::readSettingRaw()
{
    requireOpened();
    // Refused before the imitated delay, so a platform mismatch answers at once.
    if (current.isPlatform50())
        fail(ErrorNotSupported, QStringLiteral("ККТ платформы 5.0 не поддерживает прямой доступ к таблицам"));
    imitateLink();
    const uint32_t table = requiredInt(KDRV_PARAM_SETTING_TABLE, "таблица");
    const uint32_t row = requiredInt(KDRV_PARAM_SETTING_ROW, "строка");
    const uint32_t field = requiredInt(KDRV_PARAM_SETTING_FIELD, "поле");
    const uint32_t kind = requiredInt(KDRV_PARAM_SETTING_VALUE_KIND, "тип значения");
    // Built for each call from the current settings, so a changed record length applies from the
    // next access.
    const Platform25Tables tables(data.p25, current.recordLength);
    // The value lands in the same parameter that writeSettingRaw takes its value from, so a read
    // followed by a write with no new value writes back what was read.
    params.set(KDRV_PARAM_SETTING_VALUE, tables.read(asInt(table), asInt(row), asInt(field), asInt(kind)));
}

void EmulatorDevice::writeSettingRaw()
{
    requireOpened();
    if (current.isPlatform50())
        fail(ErrorNotSupported, QStringLiteral("ККТ платформы 5.0 не поддерживает прямой доступ к таблицам"));
    imitateLink();
    const uint32_t table = requiredInt(KDRV_PARAM_SETTING_TABLE, "таблица");
    const uint32_t row = requiredInt(KDRV_PARAM_SETTING_ROW, "строка");
    const uint32_t field = requiredInt(KDRV_PARAM_SETTING_FIELD, "поле");
    const uint32_t kind = requiredInt(KDRV_PARAM_SETTING_VALUE_KIND, "тип значения");
    if (!params.contains(KDRV_PARAM_SETTING_VALUE))
        fail(ErrorBadParameter,
             QStringLiteral("Не задано значение поля (параметр %1)").arg(KDRV_PARAM_SETTING_VALUE));
    Platform25Tables tables(data.p25, current.recordLength);
    tables.write(asInt(table), asInt(row), asInt(field), asInt(kind), params.get(KDRV_PARAM_SETTING_VALUE));
    // Reached only if the write did not throw, so a refused value marks nothing as changed. With
    // false the save is paced, and commitSettings stores the remainder.
    tablesChanged(false);
}

void EmulatorDevice::beginReadRecords()
{
    requireOpened();
    // The arguments belong to this request whatever its outcome.
    const QVector<ParamValue> arguments = params.takeArguments();
    // The previous answer is dropped before any check, so a refused request leaves nothing that
    // could be taken for its answer.
    reading = false;
    answers.clear();
    nextAnswer = 0;
    if (!current.isPlatform50())
        fail(ErrorNotSupported, QStringLiteral("ККТ платформы 2.5 не поддерживает запросы таблиц"));
    imitateLink();
    if (requiredInt(KDRV_PARAM_RECORD_SOURCE, "источник записей") != recordSource)
        fail(ErrorBadParameter, QStringLiteral("Неверный источник записей (параметр %1): ожидается %2")
                                    .arg(KDRV_PARAM_RECORD_SOURCE)
                                    .arg(recordSource));
    if (requiredInt(KDRV_PARAM_RECORD_REQUEST_KIND, "вид запроса") != recordRequestKind)
        fail(ErrorBadParameter, QStringLiteral("Неверный вид запроса (параметр %1): ожидается %2")
                                    .arg(KDRV_PARAM_RECORD_REQUEST_KIND)
                                    .arg(recordRequestKind));
    const uint32_t group = requiredInt(KDRV_PARAM_RECORD_TABLE_GROUP, "группа таблиц");
    const uint32_t command = requiredInt(KDRV_PARAM_RECORD_COMMAND, "код команды");
    Platform50Tables tables(data.p50, current.defragmentAfter, textWrites, current.goodsCapacity);
    // If this throws, `reading` stays false and readNextRecord reports that no reading was begun.
    const Platform50Tables::Result result = tables.execute(asInt(group), asInt(command), arguments);
    answers = result.answers;
    reading = true;
    if (result.changed)
        tablesChanged(result.keepNow);
    else if (result.keepNow)
        flush();
}

void EmulatorDevice::readNextRecord()
{
    requireOpened();
    if (!reading)
        fail(ErrorNoAnswer, QStringLiteral("Чтение записей не начато"));
    // The normal end of a reading loop: with three answers, calls one to three each set the value
    // and the fourth fails with ErrorNoAnswer. `reading` stays true, so endReadRecords can still
    // follow.
    if (nextAnswer >= answers.size())
        fail(ErrorNoAnswer, QStringLiteral("Ответ прочитан полностью: значений больше нет"));
    params.set(KDRV_PARAM_RECORD_VALUE, answers.at(nextAnswer++));
}

void EmulatorDevice::endReadRecords()
{
    requireOpened();
    // A second end in a row, or an end after a failed begin, is an error as well.
    if (!reading)
        fail(ErrorNoAnswer, QStringLiteral("Чтение записей не начато"));
    reading = false;
    answers.clear();
    nextAnswer = 0;
}
