#ifndef KDRV_H
#define KDRV_H

#include "driver/kdrv10.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QLibrary;

namespace Korvel {
namespace Kdrv {

// Wraps the driver library: finds and loads it, resolves its functions by name
// and owns one driver handle. Methods are virtual so tests can substitute a
// scripted fake (constructed through the protected default constructor).
class Kdrv
{
public:
    // path: a directory, a path ending in the library's file name, or empty
    // (search the executable's directory, then the system's search order).
    explicit Kdrv(const QString &path);
    virtual ~Kdrv();

    Kdrv(const Kdrv &) = delete;
    Kdrv &operator=(const Kdrv &) = delete;

    // The library's file name on this platform.
    static QString libraryFileName();

    virtual QByteArray get_version_string();
    virtual int set_settings(const QString &json);
    virtual int get_settings(QString &json);
    virtual int set_single_setting(const QString &key, const QString &value);
    virtual int get_single_setting(const QString &key, QString &value);
    virtual int is_opened();
    virtual int error_code();
    // The last error's text; empty when even that cannot be had.
    virtual QString error_description();
    virtual int reset_error();

    virtual int set_param_bool(uint32_t id, bool value);
    virtual int set_param_int(uint32_t id, uint32_t value);
    virtual int set_param_double(uint32_t id, double value);
    virtual int set_param_str(uint32_t id, const QString &value);
    virtual int set_param_bytearray(uint32_t id, const QByteArray &value);

    // Getters answer the library's result like every other call (negative:
    // failed) and put the value in their last argument only on success.
    virtual int get_param_bool(uint32_t id, bool &value);
    virtual int get_param_int(uint32_t id, uint32_t &value);
    virtual int get_param_double(uint32_t id, double &value);
    virtual int get_param_str(uint32_t id, QString &value);
    virtual int get_param_bytearray(uint32_t id, QByteArray &value);

    virtual int show_properties(int parentKind, void *parent);

    // Optional functions: std::logic_error when the library lacks them.
    virtual int apply_single_settings();
    virtual int open();
    virtual int close();
    virtual int query_data();
    virtual int read_device_setting_raw();
    virtual int write_device_setting_raw();
    virtual int commit_settings();
    virtual int read_model_flags();
    virtual int begin_read_records();
    virtual int read_next_record();
    virtual int end_read_records();

protected:
    // For fakes: no library, no handle.
    Kdrv();

private:
    void load(const QString &directory);
    void resolve();
    void createHandle();
    template <typename F> F required(const char *name) const;
    template <typename F> F optional(const char *name) const;
    template <typename F> F need(F function, const char *name) const;

    // Owned; deleting a QLibrary does not unload it, so the driver stays
    // loaded for the life of the process.
    std::unique_ptr<QLibrary> library;
    kdrv_handle handle = nullptr;

    decltype(&libkdrv_get_version_string) fGetVersionString = nullptr;
    decltype(&libkdrv_create) fCreate = nullptr;
    decltype(&libkdrv_create_with_id) fCreateWithId = nullptr;
    decltype(&libkdrv_destroy) fDestroy = nullptr;
    decltype(&libkdrv_set_settings) fSetSettings = nullptr;
    decltype(&libkdrv_get_settings) fGetSettings = nullptr;
    decltype(&libkdrv_set_single_setting) fSetSingleSetting = nullptr;
    decltype(&libkdrv_get_single_setting) fGetSingleSetting = nullptr;
    decltype(&libkdrv_is_opened) fIsOpened = nullptr;
    decltype(&libkdrv_error_code) fErrorCode = nullptr;
    decltype(&libkdrv_error_description) fErrorDescription = nullptr;
    decltype(&libkdrv_reset_error) fResetError = nullptr;
    decltype(&libkdrv_set_param_bool) fSetParamBool = nullptr;
    decltype(&libkdrv_set_param_int) fSetParamInt = nullptr;
    decltype(&libkdrv_set_param_double) fSetParamDouble = nullptr;
    decltype(&libkdrv_set_param_str) fSetParamStr = nullptr;
    decltype(&libkdrv_set_param_bytearray) fSetParamBytearray = nullptr;
    decltype(&libkdrv_set_param_datetime) fSetParamDatetime = nullptr;
    decltype(&libkdrv_get_param_bool) fGetParamBool = nullptr;
    decltype(&libkdrv_get_param_int) fGetParamInt = nullptr;
    decltype(&libkdrv_get_param_double) fGetParamDouble = nullptr;
    decltype(&libkdrv_get_param_str) fGetParamStr = nullptr;
    decltype(&libkdrv_get_param_bytearray) fGetParamBytearray = nullptr;
    decltype(&libkdrv_get_param_datetime) fGetParamDatetime = nullptr;
    decltype(&libkdrv_log_write_ex) fLogWriteEx = nullptr;
    decltype(&libkdrv_show_properties) fShowProperties = nullptr;
    decltype(&libkdrv_apply_single_settings) fApplySingleSettings = nullptr;
    decltype(&libkdrv_open) fOpen = nullptr;
    decltype(&libkdrv_close) fClose = nullptr;
    decltype(&libkdrv_query_data) fQueryData = nullptr;
    decltype(&libkdrv_read_device_setting_raw) fReadDeviceSettingRaw = nullptr;
    decltype(&libkdrv_write_device_setting_raw) fWriteDeviceSettingRaw = nullptr;
    decltype(&libkdrv_commit_settings) fCommitSettings = nullptr;
    decltype(&libkdrv_read_model_flags) fReadModelFlags = nullptr;
    decltype(&libkdrv_begin_read_records) fBeginReadRecords = nullptr;
    decltype(&libkdrv_read_next_record) fReadNextRecord = nullptr;
    decltype(&libkdrv_end_read_records) fEndReadRecords = nullptr;
};

} // namespace Kdrv
} // namespace Korvel

#endif // KDRV_H
