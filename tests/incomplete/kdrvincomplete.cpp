// A driver library that lacks libkdrv_open (optional) and libkdrv_show_properties
// (required), for the loader's tests. Built on purpose without the rest.
#include "driver/kdrv10.h"

extern "C" {
KDRV_API const char *libkdrv_get_version_string(void)
{
    // A string literal, valid while the library is loaded, so the caller has nothing to free.
    return "incomplete";
}
// The handle is the address of the caller's own variable: not null, yet nothing is allocated. The
// functions here never look behind a handle, so this is enough to tell a created one from a
// destroyed one.
KDRV_API int libkdrv_create(kdrv_handle *handle)
{
    *handle = handle;
    return 0;
}
// Same handle as libkdrv_create; the identifier is ignored.
KDRV_API int libkdrv_create_with_id(kdrv_handle *handle, const kdrv_char16 *)
{
    *handle = handle;
    return 0;
}
// Nothing was allocated, so clearing the caller's variable is all there is to do.
KDRV_API int libkdrv_destroy(kdrv_handle *handle)
{
    *handle = nullptr;
    return 0;
}
// The settings are dropped, and libkdrv_get_settings gives an empty string whatever was set
// before.
KDRV_API int libkdrv_set_settings(kdrv_handle, const kdrv_char16 *)
{
    return 0;
}
KDRV_API int libkdrv_get_settings(kdrv_handle, kdrv_char16 *buffer, int size)
{
    // Just the terminator is written, and only when there is room, so a size of 0 may come with a
    // null buffer. The return value is 1 whatever the size.
    if (size > 0)
        buffer[0] = 0;
    return 1;
}
KDRV_API int libkdrv_set_single_setting(kdrv_handle, const kdrv_char16 *, const kdrv_char16 *)
{
    return 0;
}
// Answers with an empty string for any key, including one just passed to
// libkdrv_set_single_setting.
KDRV_API int libkdrv_get_single_setting(kdrv_handle, const kdrv_char16 *, kdrv_char16 *buffer, int size)
{
    if (size > 0)
        buffer[0] = 0;
    return 1;
}
KDRV_API int libkdrv_is_opened(kdrv_handle)
{
    // No state is kept, so the answer is the same at any point in a handle's life.
    return 0;
}
KDRV_API int libkdrv_error_code(kdrv_handle)
{
    return 0;
}
// Goes with the constant 0 from libkdrv_error_code: the description is always empty.
KDRV_API int libkdrv_error_description(kdrv_handle, kdrv_char16 *buffer, int size)
{
    if (size > 0)
        buffer[0] = 0;
    return 1;
}
KDRV_API int libkdrv_reset_error(kdrv_handle)
{
    // No error is ever recorded, so there is nothing to clear.
    return 0;
}
// Defines six setters, one per value type, that accept and discard their arguments. The pasting
// builds the exported name: SETTERS(user_param) yields libkdrv_set_user_param_bool,
// libkdrv_set_user_param_int and so on. A wrong `kind` still compiles but exports a name the
// loader does not look for.
#define SETTERS(kind)                                                                                        \
    KDRV_API int libkdrv_set_##kind##_bool(kdrv_handle, uint32_t, int)                                       \
    {                                                                                                        \
        return 0;                                                                                            \
    }                                                                                                        \
    KDRV_API int libkdrv_set_##kind##_int(kdrv_handle, uint32_t, uint32_t)                                   \
    {                                                                                                        \
        return 0;                                                                                            \
    }                                                                                                        \
    KDRV_API int libkdrv_set_##kind##_double(kdrv_handle, uint32_t, double)                                  \
    {                                                                                                        \
        return 0;                                                                                            \
    }                                                                                                        \
    KDRV_API int libkdrv_set_##kind##_str(kdrv_handle, uint32_t, const kdrv_char16 *)                        \
    {                                                                                                        \
        return 0;                                                                                            \
    }                                                                                                        \
    KDRV_API int libkdrv_set_##kind##_bytearray(kdrv_handle, uint32_t, const uint8_t *, int)                 \
    {                                                                                                        \
        return 0;                                                                                            \
    }                                                                                                        \
    KDRV_API int libkdrv_set_##kind##_datetime(kdrv_handle, uint32_t, int64_t)                               \
    {                                                                                                        \
        return 0;                                                                                            \
    }
// These expand inside the extern "C" block, so the 18 names are exported without C++ mangling and
// can be looked up as written.
SETTERS(param)
SETTERS(non_printable_param)
SETTERS(user_param)
KDRV_API int libkdrv_get_param_bool(kdrv_handle, uint32_t, int *value)
{
    *value = 0;
    return 0;
}
// The number and date getters write a zero through `value` without a check, so it must point to
// real storage. This way a caller reads a defined value, not leftover memory.
KDRV_API int libkdrv_get_param_int(kdrv_handle, uint32_t, uint32_t *value)
{
    *value = 0;
    return 0;
}
KDRV_API int libkdrv_get_param_double(kdrv_handle, uint32_t, double *value)
{
    *value = 0;
    return 0;
}
// Follows the other string getters: an empty string if it fits, and 1 returned even when it does
// not.
KDRV_API int libkdrv_get_param_str(kdrv_handle, uint32_t, kdrv_char16 *buffer, int size)
{
    if (size > 0)
        buffer[0] = 0;
    return 1;
}
KDRV_API int libkdrv_get_param_bytearray(kdrv_handle, uint32_t, uint8_t *, int)
{
    // Unlike the string getters this returns 0 and leaves the buffer untouched, so a caller must
    // not read bytes from it.
    return 0;
}
KDRV_API int libkdrv_get_param_datetime(kdrv_handle, uint32_t, int64_t *value)
{
    *value = 0;
    return 0;
}
KDRV_API int libkdrv_log_write_ex(kdrv_handle, const kdrv_char16 *, const kdrv_char16 *)
{
    // The message is discarded; no log is written.
    return 0;
}
#ifndef KDRV_INCOMPLETE_NO_REQUIRED
// Left out with KDRV_INCOMPLETE_NO_REQUIRED to test a missing required function.
KDRV_API int libkdrv_show_properties(kdrv_handle, int, void *)
{
    // Built without the macro, the library exports this function and still has no libkdrv_open,
    // which gives the case where only an optional function is absent.
    return 0;
}
#endif
// Present although libkdrv_open is not, so a loader can find one of the pair without the other.
KDRV_API int libkdrv_close(kdrv_handle)
{
    return 0;
}
}
