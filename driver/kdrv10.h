/*
 * C interface of the KKT driver library (kdrv10), as this program uses it.
 *
 * Conventions:
 *  - every call but libkdrv_get_version_string takes the driver handle first;
 *  - an int result below 0 is a failure; libkdrv_error_code and
 *    libkdrv_error_description then describe it. Getters are no exception:
 *    a value getter answers 0 and writes the value through its pointer, or
 *    a negative result, and then its value means nothing;
 *  - text is UTF-16 (kdrv_char16), NUL-terminated on input;
 *  - text and byte getters take a buffer and its size (in UTF-16 units or
 *    bytes) and return the size needed (for text including the terminating
 *    NUL); when the need exceeds the buffer the caller repeats the call with a
 *    buffer of that size. A negative result is a failure as above.
 *
 * The real library and our emulator (emulator/) both offer this interface;
 * the loader (driver/kdrv.cpp) resolves the functions by name at run time.
 */
#ifndef KDRV10_H
#define KDRV10_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define KDRV_API __declspec(dllexport)
#define KDRV_CALL __cdecl
#else
#define KDRV_API __attribute__((visibility("default")))
#define KDRV_CALL
#endif

typedef uint16_t kdrv_char16;
typedef void *kdrv_handle;

/* Library */
KDRV_API const char *KDRV_CALL libkdrv_get_version_string(void);
KDRV_API int KDRV_CALL libkdrv_create(kdrv_handle *handle);
KDRV_API int KDRV_CALL libkdrv_create_with_id(kdrv_handle *handle, const kdrv_char16 *id);
KDRV_API int KDRV_CALL libkdrv_destroy(kdrv_handle *handle);

/* Connection settings: the whole set as JSON text, or one key at a time. */
KDRV_API int KDRV_CALL libkdrv_set_settings(kdrv_handle handle, const kdrv_char16 *settings);
KDRV_API int KDRV_CALL libkdrv_get_settings(kdrv_handle handle, kdrv_char16 *buffer, int size);
KDRV_API int KDRV_CALL libkdrv_set_single_setting(kdrv_handle handle, const kdrv_char16 *key,
                                                  const kdrv_char16 *value);
KDRV_API int KDRV_CALL libkdrv_get_single_setting(kdrv_handle handle, const kdrv_char16 *key,
                                                  kdrv_char16 *buffer, int size);
KDRV_API int KDRV_CALL libkdrv_apply_single_settings(kdrv_handle handle);

/* State and errors */
KDRV_API int KDRV_CALL libkdrv_is_opened(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_error_code(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_error_description(kdrv_handle handle, kdrv_char16 *buffer, int size);
KDRV_API int KDRV_CALL libkdrv_reset_error(kdrv_handle handle);

/* Parameters: a typed store keyed by parameter id. Date-times are seconds
 * since 1970-01-01T00:00:00 local time. */
#define KDRV_DECLARE_SETTERS(kind)                                                                           \
    KDRV_API int KDRV_CALL libkdrv_set_##kind##_bool(kdrv_handle handle, uint32_t id, int value);            \
    KDRV_API int KDRV_CALL libkdrv_set_##kind##_int(kdrv_handle handle, uint32_t id, uint32_t value);        \
    KDRV_API int KDRV_CALL libkdrv_set_##kind##_double(kdrv_handle handle, uint32_t id, double value);       \
    KDRV_API int KDRV_CALL libkdrv_set_##kind##_str(kdrv_handle handle, uint32_t id,                         \
                                                    const kdrv_char16 *value);                               \
    KDRV_API int KDRV_CALL libkdrv_set_##kind##_bytearray(kdrv_handle handle, uint32_t id,                   \
                                                          const uint8_t *value, int size);                   \
    KDRV_API int KDRV_CALL libkdrv_set_##kind##_datetime(kdrv_handle handle, uint32_t id, int64_t value);

KDRV_DECLARE_SETTERS(param)
KDRV_DECLARE_SETTERS(non_printable_param)
KDRV_DECLARE_SETTERS(user_param)
#undef KDRV_DECLARE_SETTERS

KDRV_API int KDRV_CALL libkdrv_get_param_bool(kdrv_handle handle, uint32_t id, int *value);
KDRV_API int KDRV_CALL libkdrv_get_param_int(kdrv_handle handle, uint32_t id, uint32_t *value);
KDRV_API int KDRV_CALL libkdrv_get_param_double(kdrv_handle handle, uint32_t id, double *value);
KDRV_API int KDRV_CALL libkdrv_get_param_str(kdrv_handle handle, uint32_t id, kdrv_char16 *buffer, int size);
KDRV_API int KDRV_CALL libkdrv_get_param_bytearray(kdrv_handle handle, uint32_t id, uint8_t *buffer,
                                                   int size);
KDRV_API int KDRV_CALL libkdrv_get_param_datetime(kdrv_handle handle, uint32_t id, int64_t *value);

KDRV_API int KDRV_CALL libkdrv_log_write_ex(kdrv_handle handle, const kdrv_char16 *tag,
                                            const kdrv_char16 *message);

/* Properties dialog; parentKind 0: parent is a native window id. 0 = accepted. */
KDRV_API int KDRV_CALL libkdrv_show_properties(kdrv_handle handle, int parentKind, void *parent);

/* Device operations */
KDRV_API int KDRV_CALL libkdrv_open(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_close(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_query_data(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_read_model_flags(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_read_device_setting_raw(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_write_device_setting_raw(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_commit_settings(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_begin_read_records(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_read_next_record(kdrv_handle handle);
KDRV_API int KDRV_CALL libkdrv_end_read_records(kdrv_handle handle);

/* Parameter ids used by this program */
enum {
    KDRV_PARAM_LONG_COMMAND_TIMEOUT = 65556, /* 30000 for long record commands */
    KDRV_PARAM_RECORD_ARGUMENT = 65557,      /* one argument of a record command, set repeatedly */
    KDRV_PARAM_RECORD_VALUE = 65558,         /* next answer value after read_next_record */
    KDRV_PARAM_MODEL_CODE = 65544,
    KDRV_PARAM_SERIAL_NUMBER = 65559,
    KDRV_PARAM_QUERY_KIND = 65587,
    KDRV_PARAM_MODEL_NAME = 65603,
    KDRV_PARAM_SETTING_TABLE = 65618,
    KDRV_PARAM_SETTING_ROW = 65619,
    KDRV_PARAM_SETTING_FIELD = 65620,
    KDRV_PARAM_SETTING_VALUE = 65621,
    KDRV_PARAM_RECORD_REQUEST_KIND = 65646, /* 201 */
    KDRV_PARAM_RECORD_COMMAND = 65666,
    KDRV_PARAM_RECORD_SOURCE = 65668,      /* 11 */
    KDRV_PARAM_MODEL_FLAG_50 = 65736,      /* true: platform 5.0 table set */
    KDRV_PARAM_SETTING_VALUE_KIND = 65759, /* 0 bytes, 1/2 integer, 3/4 text */
    KDRV_PARAM_SETTING_FIELD_SIZE = 65760, /* size of a table field in bytes (query kind 1) */
    KDRV_PARAM_RECORD_TABLE_GROUP = 65843  /* 41 tables, 40 default commodity */
};

/* Kinds of libkdrv_query_data (KDRV_PARAM_QUERY_KIND) */
enum {
    KDRV_QUERY_DEVICE_INFO = 0,       /* after: model code, model name, serial number */
    KDRV_QUERY_SETTING_FIELD_SIZE = 1 /* 2.5: before 65618 table, 65620 field; after 65760 its size */
};

/* Error codes with a meaning for callers */
enum {
    KDRV_ERROR_BAD_PARAMETER = 7,
    KDRV_ERROR_NO_MORE_RECORDS = 75, /* 2.5 raw read past the last record */
    KDRV_ERROR_NO_SUCH_RECORD = 256, /* 5.0 record read: no such record */
    KDRV_ERROR_DEFRAGMENT = 257      /* 5.0 record write: defragment first */
};

#ifdef __cplusplus
}
#endif

#endif /* KDRV10_H */
