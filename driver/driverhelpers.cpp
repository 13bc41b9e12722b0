/*
 * Puts a throwing layer over the driver wrapper, whose methods report failure as negative numbers.
 * Calls go through check(), getters through read() on top of it, and setDriverParam() does the
 * same test after choosing a setter by the variant's type. The functions work on the Kdrv they are
 * given; driverInstance() supplies the shared one, or a substitute when one is set. A
 * std::logic_error from a missing optional function passes through unchanged, so callers can meet
 * that type as well as DriverException.
 */
#include "driver/driverhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <memory>

namespace {

std::atomic<Kdrv *> instanceOverride{nullptr};

// Runs one driver call; a negative result is turned into a DriverException
// with the library's own description and code.
template <typename Call> void check(Kdrv &drv, Call call)
{
    if (call() < 0) {
        // The driver keeps the details of its last error, so both are fetched before any other
        // call is made on it.
        const QString description = drv.error_description();
        throw DriverException(drv.error_code(), description);
    }
}

// Runs one getter; a failed one throws like any other call, so that a value
// the device never gave cannot pass for its content.
template <typename T, typename Call> T read(Kdrv &drv, Call call)
{
    // Stays at its default if the call fails, but check() throws first and that default is never
    // returned.
    T value{};
    check(drv, [&] { return call(value); });
    return value;
}

// Refuses a value before any setter is called, so the code is fixed here and the driver's own
// error state is not consulted.
[[noreturn]] void rejectValue(const QString &value)
{
    throw DriverException(
        KDRV_ERROR_BAD_PARAMETER,
        QCoreApplication::translate("Driver", "Неподдерживаемое значение параметра (%1)").arg(value));
}

} // namespace

Kdrv &driverInstance()
{
    // Tested before the lock and the library search, so a substitute works on a machine without
    // the driver.
    if (Kdrv *fake = instanceOverride.load())
        return *fake;
    // Guarded by hand rather than by a function-local static so that a failed
    // construction is retried on the next call.
    static QMutex mutex;
    static std::unique_ptr<Kdrv> instance;
    // Covers creation only; calls made later through the returned reference are not serialized by
    // this mutex.
    QMutexLocker lock(&mutex);
    if (!instance) {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString file = dir + QDir::separator() + Kdrv::libraryFileName();
        // A library beside the executable is loaded from there and nowhere else; otherwise the
        // empty path starts the wrapper's own search. The pointer is assigned only after the
        // constructor has finished, so a throw leaves it null.
        instance =
            std::make_unique<Kdrv>(QFileInfo::exists(file) ? QDir::toNativeSeparators(dir) : QString());
    }
    return *instance;
}

// Null brings back the real instance. The object must outlive its use here, since only its address
// is stored.
void setDriverInstanceOverride(Kdrv *instance)
{
    instanceOverride.store(instance);
}

void driverOpen(Kdrv &drv)
{
    check(drv, [&] { return drv.open(); });
}
void driverClose(Kdrv &drv)
{
    check(drv, [&] { return drv.close(); });
}
void driverQueryData(Kdrv &drv)
{
    check(drv, [&] { return drv.query_data(); });
}
void driverReadModelFlags(Kdrv &drv)
{
    check(drv, [&] { return drv.read_model_flags(); });
}
void driverReadSettingRaw(Kdrv &drv)
{
    check(drv, [&] { return drv.read_device_setting_raw(); });
}
void driverWriteSettingRaw(Kdrv &drv)
{
    check(drv, [&] { return drv.write_device_setting_raw(); });
}
void driverCommitSettings(Kdrv &drv)
{
    check(drv, [&] { return drv.commit_settings(); });
}
void driverBeginReadRecords(Kdrv &drv)
{
    check(drv, [&] { return drv.begin_read_records(); });
}
void driverReadNextRecord(Kdrv &drv)
{
    check(drv, [&] { return drv.read_next_record(); });
}
void driverEndReadRecords(Kdrv &drv)
{
    check(drv, [&] { return drv.end_read_records(); });
}

void driverApplySettings(Kdrv &drv, const QString &json)
{
    drv.set_settings(json);
    drv.set_single_setting(QStringLiteral("OfdChannel"), QStringLiteral("0"));
    check(drv, [&] { return drv.apply_single_settings(); });
}

// The stored type decides, not what the variant could convert to: a QString "5" is sent as text.
// All integer types share the driver's unsigned 32-bit setter, so the accepted range is 0 to
// 4294967295.
void setDriverParam(Kdrv &drv, uint32_t id, const QVariant &value)
{
    int result = 0;
    switch (static_cast<int>(value.type())) {
    case QMetaType::Bool:
        result = drv.set_param_bool(id, value.toBool());
        break;
    case QMetaType::Int: {
        const int v = value.toInt();
        // Without this test the cast would turn -1 into 4294967295.
        if (v < 0)
            rejectValue(QString::number(v));
        result = drv.set_param_int(id, static_cast<uint32_t>(v));
        break;
    }
    case QMetaType::UInt:
        result = drv.set_param_int(id, value.toUInt());
        break;
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        // 4294967295 still fits; 4294967296 would be cut to 0 by the mask below, so it is refused.
        if (v < 0 || v > 4294967295LL)
            rejectValue(QString::number(v));
        result = drv.set_param_int(id, static_cast<uint32_t>(v & 0xffffffffLL));
        break;
    }
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        if (v > 4294967295ULL)
            rejectValue(QString::number(v));
        result = drv.set_param_int(id, static_cast<uint32_t>(v));
        break;
    }
    case QMetaType::Double:
        result = drv.set_param_double(id, value.toDouble());
        break;
    case QMetaType::QString:
        result = drv.set_param_str(id, value.toString());
        break;
    case QMetaType::QByteArray:
        result = drv.set_param_bytearray(id, value.toByteArray());
        break;
    default:
        // Types without a case end here, among them float, date-times and an invalid QVariant.
        throw DriverException(KDRV_ERROR_BAD_PARAMETER,
                              QCoreApplication::translate("Driver", "Неподдерживаемый тип параметра (%1)")
                                  .arg(QString::fromLatin1(value.typeName())));
    }
    if (result < 0) {
        const QString description = drv.error_description();
        throw DriverException(drv.error_code(), description);
    }
}

void setDriverParams(Kdrv &drv, const DriverParams &params)
{
    // Sent in list order, which matters for an id that is set repeatedly. The first failure
    // throws: earlier parameters stay set and later ones are not sent.
    for (const DriverParam &param : params)
        setDriverParam(drv, param.id, param.value);
}

int driverParamInt(Kdrv &drv, uint32_t id)
{
    return static_cast<int>(
        read<uint32_t>(drv, [&](uint32_t &value) { return drv.get_param_int(id, value); }));
}

bool driverParamBool(Kdrv &drv, uint32_t id)
{
    return read<bool>(drv, [&](bool &value) { return drv.get_param_bool(id, value); });
}

double driverParamDouble(Kdrv &drv, uint32_t id)
{
    return read<double>(drv, [&](double &value) { return drv.get_param_double(id, value); });
}

QString driverParamString(Kdrv &drv, uint32_t id)
{
    return read<QString>(drv, [&](QString &value) { return drv.get_param_str(id, value); });
}

QByteArray driverParamBytes(Kdrv &drv, uint32_t id)
{
    return read<QByteArray>(drv, [&](QByteArray &value) { return drv.get_param_bytearray(id, value); });
}

QString driverSettingsJson(Kdrv &drv)
{
    return read<QString>(drv, [&](QString &json) { return drv.get_settings(json); });
}

int driverShowProperties(Kdrv &drv, void *parentWindow)
{
    int result = 0;
    // The assignment's value is what check() tests, while the variable keeps 0 or a positive
    // answer for the caller.
    check(drv, [&] { return result = drv.show_properties(0, parentWindow); });
    return result;
}

bool driverIsOpened(Kdrv &drv)
{
    int result = 0;
    check(drv, [&] { return result = drv.is_opened(); });
    // A negative answer has already thrown, so it cannot be taken for an open connection.
    return result != 0;
}
