// The C entry points of the emulated driver library. Each one finds the
// handle's EmulatorDevice, runs under its lock, and turns every failure into a
// negative result with the handle's last error; nothing is thrown across the
// C boundary.
#include "emulatordevice.h"
#include "propertiesdialog.h"

#include "driver/kdrv10.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <cstring>
#include <exception>
#include <new>

namespace {

const char versionText[] = "10.0.0-emulator";

// Live handles. Neither is ever destroyed: the application's own statics may
// destroy their handle at exit after this library's statics are gone.
QBasicMutex registryMutex;
// Built by the first call and reached through a pointer that is never freed. The set has no lock
// of its own, so callers hold registryMutex for as long as they use the reference.
QSet<EmulatorDevice *> &registry()
{
    static auto *devices = new QSet<EmulatorDevice *>;
    return *devices;
}

// Accepts a handle only when the registry holds that very address. The pointer is compared and not
// followed, so looking up a null or stale handle reads nothing behind it. The registry lock ends
// on return and callers take the device's own mutex afterwards; the two are never held together.
EmulatorDevice *deviceOf(kdrv_handle handle)
{
    auto *device = static_cast<EmulatorDevice *>(handle);
    QMutexLocker lock(&registryMutex);
    return registry().contains(device) ? device : nullptr;
}

// No length is passed, so the text must end in a NUL. Null becomes a null QString, which looks
// just like an empty text; calls for which null is an error have to use requireText first.
QString fromUtf16(const kdrv_char16 *text)
{
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t *>(text)) : QString();
}

// Throws, so it belongs inside a call wrapped by run, which turns the failure into the handle's
// last error. `what` names the missing argument in that message.
void requireText(const kdrv_char16 *text, const char *what)
{
    if (!text)
        throw DeviceError{ErrorBadParameter,
                          QStringLiteral("Не передан текст: %1").arg(QString::fromUtf8(what))};
}

// Copies as much as fits (always NUL-terminated) and answers the size needed.
int copyText(const QString &text, kdrv_char16 *buffer, int size)
{
    // A null buffer is accepted only with size 0, which makes the call a pure query for the size
    // needed.
    if (size < 0 || (!buffer && size > 0))
        throw DeviceError{ErrorBadParameter, QStringLiteral("Неверный буфер для текста")};
    // Counted in UTF-16 units with the closing NUL. For "abc" and a buffer of 3, needed is 4, "ab"
    // and a NUL are written and 4 is returned; a result above the given size tells the caller that
    // the text was cut.
    const int needed = text.size() + 1;
    if (buffer && size > 0) {
        // One unit is kept back for the NUL, so a buffer of size 1 receives just the terminator.
        const int count = qMin(text.size(), size - 1);
        std::memcpy(buffer, text.utf16(), static_cast<size_t>(count) * sizeof(kdrv_char16));
        buffer[count] = 0;
    }
    return needed;
}

int copyBytes(const QByteArray &bytes, uint8_t *buffer, int size)
{
    // The same buffer rule as in copyText, but bytes get no terminator: 5 bytes into a buffer of 3
    // copies 3 and answers 5, and an empty array answers 0 and leaves the buffer alone.
    if (size < 0 || (!buffer && size > 0))
        throw DeviceError{ErrorBadParameter, QStringLiteral("Неверный буфер для данных")};
    if (buffer && size > 0 && !bytes.isEmpty())
        std::memcpy(buffer, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), size)));
    return bytes.size();
}

// Must come before the first write through the pointer; the getters below store a zero as their
// next step.
template <typename T> void requireOut(T *out)
{
    if (!out)
        throw DeviceError{ErrorBadParameter, QStringLiteral("Не передан адрес для значения")};
}

// Runs one call on a handle. Calls that report the last error leave it alone;
// every other call starts by clearing it. `function` names the call when it
// is an exchange with the device, which may fail on cue before it does
// anything; null for the calls that never reach the device.
template <typename Call> int run(kdrv_handle handle, const char *function, Call call, bool keepError = false)
{
    // An unknown handle has no device to keep an error in, so the caller gets the bare -1.
    EmulatorDevice *device = deviceOf(handle);
    if (!device)
        return -1;
    // Held until return, so clearing the error, the exchange, the call itself and the recording of
    // a failure form one step for other threads.
    QMutexLocker lock(&device->mutex);
    if (!keepError)
        device->resetError();
    try {
        // A failure on cue is thrown from here, before the call body runs, so the body has changed
        // nothing and written no output.
        if (function)
            device->exchange(QLatin1String(function));
        // The body's own result is passed on. Sizes and flags come back this way, so bodies must
        // answer zero or more and leave negative values to failures.
        return call(*device);
    } catch (const DeviceError &error) {
        // DeviceError does not derive from std::exception, so without this clause its code would
        // be lost in the catch-all below.
        device->setError(error);
    } catch (const std::bad_alloc &) {
        // Has to stand before std::exception, its base class, or the general message would win.
        // The text is a compile-time literal, so reporting the shortage builds no new string.
        device->setError(DeviceError{ErrorInternal, QStringLiteral("Недостаточно памяти")});
    } catch (const std::exception &e) {
        device->setError(
            DeviceError{ErrorInternal,
                        QStringLiteral("Внутренняя ошибка эмулятора: %1").arg(QString::fromUtf8(e.what()))});
    } catch (...) {
        device->setError(DeviceError{ErrorInternal, QStringLiteral("Внутренняя ошибка эмулятора")});
    }
    return -1;
}

// Shared by both create calls. The caller's handle is nulled before anything can fail, so after -1
// it holds null and no leftover value. A device becomes usable by other calls only once it is in
// the registry, which is why the insert comes before the handle is handed out.
int create(kdrv_handle *handle, const QString &id)
{
    if (!handle)
        return -1;
    *handle = nullptr;
    try {
        auto *device = new EmulatorDevice(id);
        QMutexLocker lock(&registryMutex);
        registry().insert(device);
        *handle = device;
        return 0;
    } catch (...) {
        return -1;
    }
}

// The setters can write to either store, while the getters below read `params` alone, where the
// device also puts its answers.
ParameterStore &storeOf(EmulatorDevice &device, bool user)
{
    return user ? device.userParams : device.params;
}

// Common path of the setters whose value needs no checking. The ParamValue is built before the
// handle is looked up, but it is stored only under the device lock and after the exchange has
// passed.
int setParam(kdrv_handle handle, const char *function, bool user, uint32_t id, const ParamValue &value)
{
    return run(handle, function, [&](EmulatorDevice &d) {
        storeOf(d, user).set(id, value);
        return 0;
    });
}

// Text has its own path because a null pointer must be refused inside run, where the refusal can
// become the last error.
int setParamStr(kdrv_handle handle, const char *function, bool user, uint32_t id, const kdrv_char16 *value)
{
    return run(handle, function, [&](EmulatorDevice &d) {
        requireText(value, "значение параметра");
        storeOf(d, user).set(id, ParamValue::fromString(fromUtf16(value)));
        return 0;
    });
}

int setParamBytes(kdrv_handle handle, const char *function, bool user, uint32_t id, const uint8_t *value,
                  int size)
{
    return run(handle, function, [&](EmulatorDevice &d) {
        // A null array with size 0 is a valid empty value; null with a positive size, or a
        // negative size, is refused.
        if (size < 0 || (!value && size > 0))
            throw DeviceError{ErrorBadParameter,
                              QStringLiteral("Неверный массив байтов параметра %1").arg(id)};
        // This QByteArray constructor copies the data, so the caller may reuse or free its array
        // once the call returns.
        const QByteArray bytes =
            size > 0 ? QByteArray(reinterpret_cast<const char *>(value), size) : QByteArray();
        storeOf(d, user).set(id, ParamValue::fromBytes(bytes));
        return 0;
    });
}

// The native window of the application that should own the dialog.
QWidget *parentWidget(int parentKind, void *parent)
{
    // Kind 0 is the one kind understood here. With another kind or a null pointer the dialog opens
    // without an owner.
    if (parentKind != 0 || !parent)
        return nullptr;
    // Finds only widgets of the Qt library in this process; a window made by other means yields
    // null, and the dialog again has no owner.
    QWidget *widget = QWidget::find(reinterpret_cast<WId>(parent));
    // The pointer may belong to a nested widget, while a dialog should be owned by its top-level
    // window.
    return widget ? widget->window() : nullptr;
}

// Answers 0 when the settings were accepted, 1 when the dialog was dismissed and -1 on failure. It
// cannot go through run, which would hold the device lock for as long as the dialog stays open, so
// it looks up, locks and reports errors itself.
int showProperties(kdrv_handle handle, int parentKind, void *parent)
{
    EmulatorDevice *device = deviceOf(handle);
    if (!device)
        return -1;
    EmulatorSettings settings;
    {
        QMutexLocker lock(&device->mutex);
        device->resetError();
        // Widgets need a QApplication, not just a QCoreApplication, and its thread. The order
        // matters: with no application object the cast gives null and the second test, which
        // follows the instance pointer, is not reached.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
            QThread::currentThread() != QCoreApplication::instance()->thread()) {
            device->setError(DeviceError{
                ErrorNotSupported, QStringLiteral("Окно свойств эмулятора можно открыть только из потока "
                                                  "графического приложения")});
            return -1;
        }
        // The dialog edits this copy, so other calls keep working with the current settings until
        // the user accepts.
        settings = device->settings();
    }
    // Not under the lock: the dialog runs its own event loop.
    QPointer<PropertiesDialog> dialog = new PropertiesDialog(settings, parentWidget(parentKind, parent));
    const int result = dialog->exec();
    // If the owner window is destroyed while the dialog runs, it deletes the dialog as its child
    // and the QPointer turns null. That counts as a dismissal, and the dialog must not be touched
    // or deleted again.
    if (!dialog)
        return 1;
    // Taken before the delete, since the edited values live in the dialog.
    const EmulatorSettings edited = dialog->settings();
    delete dialog;
    if (result != QDialog::Accepted)
        return 1;
    QMutexLocker lock(&device->mutex);
    // Replaces the settings as a whole, so changes made by other calls while the dialog was open
    // are overwritten.
    device->replaceSettings(edited);
    return 0;
}

} // namespace

extern "C" {

const char *KDRV_CALL libkdrv_get_version_string(void)
{
    return versionText;
}

int KDRV_CALL libkdrv_create(kdrv_handle *handle)
{
    return create(handle, QString());
}

int KDRV_CALL libkdrv_create_with_id(kdrv_handle *handle, const kdrv_char16 *id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    // One to 64 Latin letters, digits, underscores, dots or hyphens: "till-2" passes, "till 2" and
    // an empty id do not. A bad id answers -2, apart from the -1 of a failed creation.
    if (!id || !pattern.match(fromUtf16(id)).hasMatch()) {
        if (handle)
            *handle = nullptr;
        return -2;
    }
    return create(handle, fromUtf16(id));
}

int KDRV_CALL libkdrv_destroy(kdrv_handle *handle)
{
    if (!handle)
        return -1;
    EmulatorDevice *device = deviceOf(*handle);
    if (!device)
        return -1;
    {
        // Removed before the wait below, so calls that look the handle up from now on get -1 and
        // do not queue for a device about to go.
        QMutexLocker lock(&registryMutex);
        registry().remove(device);
    }
    {
        // Waits for a call still running on another thread.
        QMutexLocker lock(&device->mutex);
    }
    // The mutex is a member of the device, so the lock above has to be released first. The
    // destructor of a device still open stores its unsaved changes.
    delete device;
    *handle = nullptr;
    return 0;
}

int KDRV_CALL libkdrv_set_settings(kdrv_handle handle, const kdrv_char16 *settings)
{
    return run(handle, "set_settings", [&](EmulatorDevice &d) {
        requireText(settings, "настройки");
        d.setSettings(fromUtf16(settings));
        return 0;
    });
}

int KDRV_CALL libkdrv_get_settings(kdrv_handle handle, kdrv_char16 *buffer, int size)
{
    // Answers the size needed, so a caller can ask with a null buffer and size 0 first and then
    // allocate.
    return run(handle, "get_settings",
               [&](EmulatorDevice &d) { return copyText(d.settingsJson(), buffer, size); });
}

int KDRV_CALL libkdrv_set_single_setting(kdrv_handle handle, const kdrv_char16 *key, const kdrv_char16 *value)
{
    return run(handle, "set_single_setting", [&](EmulatorDevice &d) {
        requireText(key, "имя настройки");
        requireText(value, "значение настройки");
        d.setSingleSetting(fromUtf16(key), fromUtf16(value));
        return 0;
    });
}

int KDRV_CALL libkdrv_get_single_setting(kdrv_handle handle, const kdrv_char16 *key, kdrv_char16 *buffer,
                                         int size)
{
    // Reading the exchange counter is no exchange itself.
    const bool counter = key && fromUtf16(key) == QLatin1String(EmulatorDevice::exchangeCountKey);
    // A null key leaves `counter` false, so the call runs as an ordinary exchange and is refused
    // by requireText.
    return run(handle, counter ? nullptr : "get_single_setting", [&](EmulatorDevice &d) {
        requireText(key, "имя настройки");
        return copyText(d.singleSetting(fromUtf16(key)), buffer, size);
    });
}

int KDRV_CALL libkdrv_apply_single_settings(kdrv_handle handle)
{
    return run(handle, "apply_single_settings", [](EmulatorDevice &d) {
        d.applySingleSettings();
        return 0;
    });
}

int KDRV_CALL libkdrv_is_opened(kdrv_handle handle)
{
    // Has three outcomes: 1, 0 and -1 for an unknown handle or a failure on cue. Callers must
    // compare with 1, as -1 also counts as true in C.
    return run(handle, "is_opened", [](EmulatorDevice &d) { return d.isOpened() ? 1 : 0; });
}

int KDRV_CALL libkdrv_error_code(kdrv_handle handle)
{
    EmulatorDevice *device = deviceOf(handle);
    // Without a device there is no stored error, so the code itself says that the handle was
    // wrong. The result is an error code here and not the usual 0 or -1.
    if (!device)
        return ErrorBadParameter;
    QMutexLocker lock(&device->mutex);
    return device->errorCode();
}

int KDRV_CALL libkdrv_error_description(kdrv_handle handle, kdrv_char16 *buffer, int size)
{
    EmulatorDevice *device = deviceOf(handle);
    if (!device) {
        // Outside run, so the exception copyText throws for a bad buffer has to be stopped here.
        try {
            return copyText(QStringLiteral("Неверный дескриптор драйвера"), buffer, size);
        } catch (...) {
            return -1;
        }
    }
    // keepError is set because run would otherwise clear the very text that is about to be read.
    return run(
        handle, nullptr, [&](EmulatorDevice &d) { return copyText(d.errorDescription(), buffer, size); },
        true);
}

int KDRV_CALL libkdrv_reset_error(kdrv_handle handle)
{
    // The body is empty because run clears the error before calling it.
    return run(handle, nullptr, [](EmulatorDevice &) { return 0; });
}

// Each use defines six functions. `kind` is pasted into the C name and also into the exchange
// name: user_param gives libkdrv_set_user_param_int and "set_user_param_int", the name under which
// a failure on cue finds the call. `user` picks the store.
#define KDRV_DEFINE_SETTERS(kind, user)                                                                      \
    int KDRV_CALL libkdrv_set_##kind##_bool(kdrv_handle handle, uint32_t id, int value)                      \
    {                                                                                                        \
        return setParam(handle, "set_" #kind "_bool", user, id, ParamValue::fromBool(value != 0));           \
    }                                                                                                        \
    int KDRV_CALL libkdrv_set_##kind##_int(kdrv_handle handle, uint32_t id, uint32_t value)                  \
    {                                                                                                        \
        return setParam(handle, "set_" #kind "_int", user, id, ParamValue::fromInt(value));                  \
    }                                                                                                        \
    int KDRV_CALL libkdrv_set_##kind##_double(kdrv_handle handle, uint32_t id, double value)                 \
    {                                                                                                        \
        return setParam(handle, "set_" #kind "_double", user, id, ParamValue::fromDouble(value));            \
    }                                                                                                        \
    int KDRV_CALL libkdrv_set_##kind##_str(kdrv_handle handle, uint32_t id, const kdrv_char16 *value)        \
    {                                                                                                        \
        return setParamStr(handle, "set_" #kind "_str", user, id, value);                                    \
    }                                                                                                        \
    int KDRV_CALL libkdrv_set_##kind##_bytearray(kdrv_handle handle, uint32_t id, const uint8_t *value,      \
                                                 int size)                                                   \
    {                                                                                                        \
        return setParamBytes(handle, "set_" #kind "_bytearray", user, id, value, size);                      \
    }                                                                                                        \
    int KDRV_CALL libkdrv_set_##kind##_datetime(kdrv_handle handle, uint32_t id, int64_t value)              \
    {                                                                                                        \
        return setParam(handle, "set_" #kind "_datetime", user, id, ParamValue::fromDateTime(value));        \
    }

// Non-printable parameters are the same parameters, kept out of printed
// documents by a real device; user parameters are a store of their own.
KDRV_DEFINE_SETTERS(param, false)
KDRV_DEFINE_SETTERS(non_printable_param, false)
KDRV_DEFINE_SETTERS(user_param, true)
#undef KDRV_DEFINE_SETTERS

int KDRV_CALL libkdrv_get_param_bool(kdrv_handle handle, uint32_t id, int *value)
{
    return run(handle, "get_param_bool", [&](EmulatorDevice &d) {
        // The zero that follows is there for a read that throws: the caller then finds 0 and not
        // an old value. A call failed on cue ends earlier and leaves the variable as it was.
        requireOut(value);
        *value = 0;
        *value = d.params.getBool(id) ? 1 : 0;
        return 0;
    });
}

int KDRV_CALL libkdrv_get_param_int(kdrv_handle handle, uint32_t id, uint32_t *value)
{
    return run(handle, "get_param_int", [&](EmulatorDevice &d) {
        requireOut(value);
        *value = 0;
        *value = d.params.getInt(id);
        return 0;
    });
}

int KDRV_CALL libkdrv_get_param_double(kdrv_handle handle, uint32_t id, double *value)
{
    return run(handle, "get_param_double", [&](EmulatorDevice &d) {
        requireOut(value);
        *value = 0;
        *value = d.params.getDouble(id);
        return 0;
    });
}

int KDRV_CALL libkdrv_get_param_str(kdrv_handle handle, uint32_t id, kdrv_char16 *buffer, int size)
{
    return run(handle, "get_param_str", [&](EmulatorDevice &d) {
        // Gives the caller an empty text if getString throws. The buffer is tested here because
        // copyText checks it only after the value has been read.
        if (buffer && size > 0)
            buffer[0] = 0;
        return copyText(d.params.getString(id), buffer, size);
    });
}

int KDRV_CALL libkdrv_get_param_bytearray(kdrv_handle handle, uint32_t id, uint8_t *buffer, int size)
{
    return run(handle, "get_param_bytearray",
               [&](EmulatorDevice &d) { return copyBytes(d.params.getBytes(id), buffer, size); });
}

int KDRV_CALL libkdrv_get_param_datetime(kdrv_handle handle, uint32_t id, int64_t *value)
{
    return run(handle, "get_param_datetime", [&](EmulatorDevice &d) {
        requireOut(value);
        *value = 0;
        *value = d.params.getDateTime(id);
        return 0;
    });
}

int KDRV_CALL libkdrv_log_write_ex(kdrv_handle handle, const kdrv_char16 *tag, const kdrv_char16 *message)
{
    // The emulator keeps no log; the call only checks its arguments.
    return run(handle, "log_write_ex", [&](EmulatorDevice &) {
        requireText(tag, "тег журнала");
        requireText(message, "сообщение журнала");
        return 0;
    });
}

int KDRV_CALL libkdrv_show_properties(kdrv_handle handle, int parentKind, void *parent)
{
    // showProperties works outside run, so this is its barrier against exceptions reaching C code.
    try {
        return showProperties(handle, parentKind, parent);
    } catch (...) {
        return -1;
    }
}

int KDRV_CALL libkdrv_open(kdrv_handle handle)
{
    // Passes no name because the link does not exist yet; EmulatorDevice::open does its own fault
    // bookkeeping.
    return run(handle, nullptr, [](EmulatorDevice &d) {
        d.open();
        return 0;
    });
}

int KDRV_CALL libkdrv_close(kdrv_handle handle)
{
    // Passes no name because close asks for the failure on cue itself. Were run to ask, the
    // exception would come before the connection is closed and the data stored.
    return run(handle, nullptr, [](EmulatorDevice &d) {
        d.close();
        return 0;
    });
}

// `name` becomes both the C function and the exchange name, while `method` is the member that does
// the work. Arguments and answers travel through the parameter store, so the functions take only
// the handle.
#define KDRV_DEFINE_OPERATION(name, method)                                                                  \
    int KDRV_CALL libkdrv_##name(kdrv_handle handle)                                                         \
    {                                                                                                        \
        return run(handle, #name, [](EmulatorDevice &d) {                                                    \
            d.method();                                                                                      \
            return 0;                                                                                        \
        });                                                                                                  \
    }

// The name begin_read_records is also compared as a string in EmulatorDevice::exchange, so
// renaming it here means changing it there. Records are read by one begin, then read_next_record
// until it fails with ErrorNoAnswer, then one end.
KDRV_DEFINE_OPERATION(query_data, queryData)
KDRV_DEFINE_OPERATION(read_model_flags, readModelFlags)
KDRV_DEFINE_OPERATION(read_device_setting_raw, readSettingRaw)
KDRV_DEFINE_OPERATION(write_device_setting_raw, writeSettingRaw)
KDRV_DEFINE_OPERATION(commit_settings, commitSettings)
KDRV_DEFINE_OPERATION(begin_read_records, beginReadRecords)
KDRV_DEFINE_OPERATION(read_next_record, readNextRecord)
KDRV_DEFINE_OPERATION(end_read_records, endReadRecords)
#undef KDRV_DEFINE_OPERATION

} // extern "C"
