/*
 * Binds the driver's C interface at run time and gives it Qt types. Construction has a fixed
 * order: load() finds the library, resolve() fills the function pointers from it, and
 * createHandle() uses one of them to obtain the handle that the driver calls need. Required
 * functions are checked during construction, optional ones when they are called. Integer results
 * go back to the caller as the library gave them, and answers of variable length are read into a
 * buffer that is enlarged once if the library asks for more.
 */
#include "driver/kdrv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>

#include <stdexcept>
#include <string>
#include <vector>

namespace Korvel {
namespace Kdrv {

namespace {

// Every function the construction insists on, in the order they are checked.
const char *const requiredFunctions[] = {
    "libkdrv_get_version_string",
    "libkdrv_create",
    "libkdrv_create_with_id",
    "libkdrv_destroy",
    "libkdrv_set_settings",
    "libkdrv_get_settings",
    "libkdrv_set_single_setting",
    "libkdrv_get_single_setting",
    "libkdrv_is_opened",
    "libkdrv_error_code",
    "libkdrv_error_description",
    "libkdrv_reset_error",
    "libkdrv_set_param_bool",
    "libkdrv_set_param_int",
    "libkdrv_set_param_double",
    "libkdrv_set_param_str",
    "libkdrv_set_param_bytearray",
    "libkdrv_set_param_datetime",
    "libkdrv_set_non_printable_param_bool",
    "libkdrv_set_non_printable_param_int",
    "libkdrv_set_non_printable_param_double",
    "libkdrv_set_non_printable_param_str",
    "libkdrv_set_non_printable_param_bytearray",
    "libkdrv_set_non_printable_param_datetime",
    "libkdrv_set_user_param_bool",
    "libkdrv_set_user_param_int",
    "libkdrv_set_user_param_double",
    "libkdrv_set_user_param_str",
    "libkdrv_set_user_param_bytearray",
    "libkdrv_set_user_param_datetime",
    "libkdrv_get_param_bool",
    "libkdrv_get_param_int",
    "libkdrv_get_param_double",
    "libkdrv_get_param_str",
    "libkdrv_get_param_bytearray",
    "libkdrv_get_param_datetime",
    "libkdrv_log_write_ex",
    "libkdrv_show_properties",
};

#ifdef Q_OS_WIN
// Tried by load() when the driver library does not load at first.
const char runtimeLibrary[] = "msvcp140.dll";
#endif

const kdrv_char16 *utf16(const QString &text)
{
    // The pointer leads into the string's own NUL-terminated data, so it is valid only while that
    // string lives unchanged. Callers use it within a single library call.
    return reinterpret_cast<const kdrv_char16 *>(text.utf16());
}

// Calls a text getter with a buffer of `initial` units, enlarging it once to
// the size the library asks for. Answers the library's result; `text` is set
// only when it is not negative.
template <typename Call> int readText(int initial, QString &text, Call call)
{
    // One unit more than the library is told about, kept for the terminator written below.
    std::vector<kdrv_char16> buffer(static_cast<size_t>(initial) + 1, 0);
    int result = call(buffer.data(), initial);
    // The result is the size needed, in units with the NUL. With an initial 128 and an answer of
    // 300, the buffer grows to 301 units and the second call is told 300.
    if (result > initial) {
        buffer.assign(static_cast<size_t>(result) + 1, 0);
        result = call(buffer.data(), result);
    }
    if (result < 0)
        return result;
    // Ends the text even if the library filled the whole size it was given, so fromUtf16() cannot
    // run past the buffer.
    buffer.back() = 0;
    text = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()));
    return result;
}

// A value getter: the value is handed on only when the call succeeded.
template <typename T, typename Call> int readValue(T &value, Call call)
{
    // The library writes into a local, so whatever it leaves there on failure does not reach the
    // caller's variable.
    T read{};
    const int result = call(&read);
    if (result >= 0)
        value = read;
    return result;
}

} // namespace

QString Kdrv::libraryFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("kdrv10.dll");
#else
    return QStringLiteral("libkdrv10.so");
#endif
}

// Leaves the library, the handle and every function pointer null. A fake must override each method
// that will be called on it, because the base versions of the required calls use their pointers
// unchecked.
Kdrv::Kdrv() = default;

// Throws std::runtime_error if the library, a required function or the handle cannot be had, so a
// constructed object is ready for use.
Kdrv::Kdrv(const QString &path)
{
    if (!path.isEmpty()) {
        // An explicit path has no fallback: if loading from it fails, the constructor throws.
        load(path);
    } else {
        bool loaded = false;
        // applicationDirPath() needs an application object; without one this attempt is skipped.
        if (QCoreApplication::instance()) {
            try {
                // A failure here is expected when the driver is installed elsewhere, so the
                // exception is swallowed and the search goes on below.
                load(QCoreApplication::applicationDirPath());
                loaded = true;
            } catch (const std::runtime_error &) {
            }
        }
        if (!loaded) {
#ifdef Q_OS_WIN
            QSettings registry(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\KORVEL\\Drivers\\10.0\\KKT"),
                               QSettings::NativeFormat);
            // An INSTALL_DIR of C:\Kkt gives C:\Kkt\bin, and then only that directory is tried.
            // When the value is missing or empty, the bare file name is left to the system's
            // search order.
            const QString installDir = registry.value(QStringLiteral("INSTALL_DIR")).toString();
            load(installDir.isEmpty() ? QString() : installDir + QStringLiteral("\\bin"));
#else
            load(QString());
#endif
        }
    }
    resolve();
    createHandle();
}

Kdrv::~Kdrv()
{
    // Both are null in a fake, which has nothing to release. The library member is destroyed after
    // this body, so the function can still be called here.
    if (handle && fDestroy)
        fDestroy(&handle);
}

void Kdrv::load(const QString &directory)
{
    QString dir = directory;
    // Accepts a full file path too: /opt/kkt/libkdrv10.so becomes /opt/kkt/, and the name is added
    // again below.
    if (dir.endsWith(libraryFileName(), Qt::CaseInsensitive))
        dir.chop(libraryFileName().size());
    // An empty directory must give the bare name, since only a name without a path makes the
    // system search its usual places.
    auto inDir = [&dir](const QString &file) { return dir.isEmpty() ? file : QDir(dir).filePath(file); };

    auto lib = std::make_unique<QLibrary>(inDir(libraryFileName()));
    if (!lib->load()) {
#ifdef Q_OS_WIN
        // The driver may fail to load because the C++ runtime it depends on is not found. Loading
        // that from the same directory first lets the second attempt find it in memory; it stays
        // loaded when this local QLibrary goes away.
        QLibrary runtime(inDir(QString::fromLatin1(runtimeLibrary)));
        if (!runtime.load()) {
            throw std::runtime_error("msvcp140.dll not found");
        }
#endif
        if (!lib->load()) {
            throw std::runtime_error(libraryFileName().toStdString() + " not found");
        }
    }
    // Stored only after a successful load, so a failed attempt leaves the member empty for the
    // constructor's next try.
    library = std::move(lib);
}

// For functions the wrapper cannot do without: a missing one ends the construction. The cast
// trusts the declaration in kdrv10.h, as nothing at run time compares the signature with the
// library's.
template <typename F> F Kdrv::required(const char *name) const
{
    auto f = reinterpret_cast<F>(library->resolve(name));
    if (!f)
        throw std::runtime_error(std::string("method ") + name + "() not found");
    return f;
}

// A missing function is kept as null and goes unnoticed until need() meets it.
template <typename F> F Kdrv::optional(const char *name) const
{
    return reinterpret_cast<F>(library->resolve(name));
}

// Guards each call of an optional function. A library without libkdrv_open still constructs a
// working object, and only open() throws.
template <typename F> F Kdrv::need(F function, const char *name) const
{
    if (!function)
        throw std::logic_error(std::string("method ") + name + "() not found");
    return function;
}

void Kdrv::resolve()
{
    QLibrary *lib = library.get();
    // The list is wider than the members filled below: the non_printable_param and user_param
    // setters have no pointer here, yet a library without them is refused.
    for (const char *name : requiredFunctions) {
        if (!lib->resolve(name))
            throw std::runtime_error(std::string("method ") + name + "() not found");
    }
// The declaration in kdrv10.h gives the pointer's type and the same token, turned into a string,
// gives the name to look up. decltype does not evaluate its operand, so the program needs no link
// to the driver library.
#define KDRV_REQUIRED(member, fn) member = required<decltype(&fn)>(#fn)
#define KDRV_OPTIONAL(member, fn) member = optional<decltype(&fn)>(#fn)
    KDRV_REQUIRED(fGetVersionString, libkdrv_get_version_string);
    KDRV_REQUIRED(fCreate, libkdrv_create);
    KDRV_REQUIRED(fCreateWithId, libkdrv_create_with_id);
    KDRV_REQUIRED(fDestroy, libkdrv_destroy);
    KDRV_REQUIRED(fSetSettings, libkdrv_set_settings);
    KDRV_REQUIRED(fGetSettings, libkdrv_get_settings);
    KDRV_REQUIRED(fSetSingleSetting, libkdrv_set_single_setting);
    KDRV_REQUIRED(fGetSingleSetting, libkdrv_get_single_setting);
    KDRV_REQUIRED(fIsOpened, libkdrv_is_opened);
    KDRV_REQUIRED(fErrorCode, libkdrv_error_code);
    KDRV_REQUIRED(fErrorDescription, libkdrv_error_description);
    KDRV_REQUIRED(fResetError, libkdrv_reset_error);
    KDRV_REQUIRED(fSetParamBool, libkdrv_set_param_bool);
    KDRV_REQUIRED(fSetParamInt, libkdrv_set_param_int);
    KDRV_REQUIRED(fSetParamDouble, libkdrv_set_param_double);
    KDRV_REQUIRED(fSetParamStr, libkdrv_set_param_str);
    KDRV_REQUIRED(fSetParamBytearray, libkdrv_set_param_bytearray);
    KDRV_REQUIRED(fSetParamDatetime, libkdrv_set_param_datetime);
    KDRV_REQUIRED(fGetParamBool, libkdrv_get_param_bool);
    KDRV_REQUIRED(fGetParamInt, libkdrv_get_param_int);
    KDRV_REQUIRED(fGetParamDouble, libkdrv_get_param_double);
    KDRV_REQUIRED(fGetParamStr, libkdrv_get_param_str);
    KDRV_REQUIRED(fGetParamBytearray, libkdrv_get_param_bytearray);
    KDRV_REQUIRED(fGetParamDatetime, libkdrv_get_param_datetime);
    KDRV_REQUIRED(fLogWriteEx, libkdrv_log_write_ex);
    KDRV_REQUIRED(fShowProperties, libkdrv_show_properties);
    KDRV_OPTIONAL(fApplySingleSettings, libkdrv_apply_single_settings);
    KDRV_OPTIONAL(fOpen, libkdrv_open);
    KDRV_OPTIONAL(fClose, libkdrv_close);
    KDRV_OPTIONAL(fQueryData, libkdrv_query_data);
    KDRV_OPTIONAL(fReadDeviceSettingRaw, libkdrv_read_device_setting_raw);
    KDRV_OPTIONAL(fWriteDeviceSettingRaw, libkdrv_write_device_setting_raw);
    KDRV_OPTIONAL(fCommitSettings, libkdrv_commit_settings);
    KDRV_OPTIONAL(fReadModelFlags, libkdrv_read_model_flags);
    KDRV_OPTIONAL(fBeginReadRecords, libkdrv_begin_read_records);
    KDRV_OPTIONAL(fReadNextRecord, libkdrv_read_next_record);
    KDRV_OPTIONAL(fEndReadRecords, libkdrv_end_read_records);
#undef KDRV_REQUIRED
#undef KDRV_OPTIONAL
}

void Kdrv::createHandle()
{
    const int result = fCreate(&handle);
    if (result == -2)
        throw std::runtime_error("Invalid [id] format");
    // Only 0 counts as success here, so a positive result is refused too, unlike in the calls
    // where just a negative one means failure.
    if (result != 0) {
        handle = nullptr;
        throw std::runtime_error("Can`t create driver handle");
    }
}

QByteArray Kdrv::get_version_string()
{
    const char *text = fGetVersionString();
    // QByteArray makes its own copy of the text; a null answer becomes an empty array.
    return text ? QByteArray(text) : QByteArray();
}

int Kdrv::set_settings(const QString &json)
{
    return fSetSettings(handle, utf16(json));
}

int Kdrv::get_settings(QString &json)
{
    return readText(128, json,
                    [this](kdrv_char16 *buffer, int size) { return fGetSettings(handle, buffer, size); });
}

int Kdrv::set_single_setting(const QString &key, const QString &value)
{
    return fSetSingleSetting(handle, utf16(key), utf16(value));
}

int Kdrv::get_single_setting(const QString &key, QString &value)
{
    return readText(256, value, [this, &key](kdrv_char16 *buffer, int size) {
        return fGetSingleSetting(handle, utf16(key), buffer, size);
    });
}

int Kdrv::is_opened()
{
    return fIsOpened(handle);
}
int Kdrv::error_code()
{
    return fErrorCode(handle);
}

QString Kdrv::error_description()
{
    QString text;
    // The result is deliberately unused: on failure the text stays empty, and check() can still
    // build its exception from the error code.
    readText(128, text,
             [this](kdrv_char16 *buffer, int size) { return fErrorDescription(handle, buffer, size); });
    return text;
}

int Kdrv::reset_error()
{
    return fResetError(handle);
}
int Kdrv::set_param_bool(uint32_t id, bool value)
{
    return fSetParamBool(handle, id, value ? 1 : 0);
}
int Kdrv::set_param_int(uint32_t id, uint32_t value)
{
    return fSetParamInt(handle, id, value);
}
int Kdrv::set_param_double(uint32_t id, double value)
{
    return fSetParamDouble(handle, id, value);
}
int Kdrv::set_param_str(uint32_t id, const QString &value)
{
    return fSetParamStr(handle, id, utf16(value));
}

int Kdrv::set_param_bytearray(uint32_t id, const QByteArray &value)
{
    // The size goes along with the pointer, so zero bytes inside the value are kept.
    return fSetParamBytearray(handle, id, reinterpret_cast<const uint8_t *>(value.constData()), value.size());
}

int Kdrv::get_param_bool(uint32_t id, bool &value)
{
    // The library writes an int, so a bool cannot be handed to it directly; any nonzero value
    // reads as true.
    int read = 0;
    const int result = fGetParamBool(handle, id, &read);
    if (result >= 0)
        value = read != 0;
    return result;
}

int Kdrv::get_param_int(uint32_t id, uint32_t &value)
{
    return readValue(value, [this, id](uint32_t *out) { return fGetParamInt(handle, id, out); });
}

int Kdrv::get_param_double(uint32_t id, double &value)
{
    return readValue(value, [this, id](double *out) { return fGetParamDouble(handle, id, out); });
}

int Kdrv::get_param_str(uint32_t id, QString &value)
{
    return readText(256, value, [this, id](kdrv_char16 *buffer, int size) {
        return fGetParamStr(handle, id, buffer, size);
    });
}

int Kdrv::get_param_bytearray(uint32_t id, QByteArray &value)
{
    QByteArray buffer(256, '\0');
    int result = fGetParamBytearray(handle, id, reinterpret_cast<uint8_t *>(buffer.data()), buffer.size());
    // Sizes are plain bytes here, with no terminator. An answer of 1000 enlarges the buffer from
    // 256 to 1000 and repeats the call.
    if (result > buffer.size()) {
        buffer.resize(result);
        result = fGetParamBytearray(handle, id, reinterpret_cast<uint8_t *>(buffer.data()), buffer.size());
    }
    if (result < 0)
        return result;
    // Drops the unused tail: 10 bytes read into 256 leave an array of 10, and a result of 0 leaves
    // an empty one. The minimum keeps a second, still larger answer from stretching the array over
    // bytes that were never written.
    buffer.resize(qMin(result, buffer.size()));
    value = buffer;
    return result;
}

int Kdrv::show_properties(int parentKind, void *parent)
{
    return fShowProperties(handle, parentKind, parent);
}

int Kdrv::apply_single_settings()
{
    // need() runs before the handle is used, so a missing function throws std::logic_error instead
    // of calling through null. The methods below work the same way.
    return need(fApplySingleSettings, "libkdrv_apply_single_settings")(handle);
}
int Kdrv::open()
{
    return need(fOpen, "libkdrv_open")(handle);
}
int Kdrv::close()
{
    return need(fClose, "libkdrv_close")(handle);
}
int Kdrv::query_data()
{
    return need(fQueryData, "libkdrv_query_data")(handle);
}
int Kdrv::read_device_setting_raw()
{
    return need(fReadDeviceSettingRaw, "libkdrv_read_device_setting_raw")(handle);
}
int Kdrv::write_device_setting_raw()
{
    return need(fWriteDeviceSettingRaw, "libkdrv_write_device_setting_raw")(handle);
}
int Kdrv::commit_settings()
{
    return need(fCommitSettings, "libkdrv_commit_settings")(handle);
}
int Kdrv::read_model_flags()
{
    return need(fReadModelFlags, "libkdrv_read_model_flags")(handle);
}
int Kdrv::begin_read_records()
{
    return need(fBeginReadRecords, "libkdrv_begin_read_records")(handle);
}
int Kdrv::read_next_record()
{
    // Reading past the last record also comes back as a plain negative result. Through
    // driverReadNextRecord() it becomes a DriverException, whose code tells the end of the data
    // (KDRV_ERROR_NO_MORE_RECORDS) from a real failure.
    return need(fReadNextRecord, "libkdrv_read_next_record")(handle);
}
int Kdrv::end_read_records()
{
    return need(fEndReadRecords, "libkdrv_end_read_records")(handle);
}

} // namespace Kdrv
} // namespace Korvel
