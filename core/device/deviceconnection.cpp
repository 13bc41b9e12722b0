/*
 * Wraps the shared driver instance in the steps a connection goes through: apply settings, open
 * and identify, close. The functions keep no state of their own, so settings and the open
 * connection live in the driver, and settings have to be applied before open to affect it. open
 * reports failures in its result, while close, settings and showProperties let exceptions through.
 */
#include "core/device/deviceconnection.h"

#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

void DeviceConnection::loadDriver()
{
    driverInstance();
}

DeviceConnection::Applied DeviceConnection::applySettings(const QString &json, Refusal refusal,
                                                          QString *error)
{
    try {
        Kdrv &drv = driverInstance();
        // Only Fail tests the text beforehand; a blank text skips the test, as there is nothing to
        // refuse.
        if (refusal == Refusal::Fail && !json.trimmed().isEmpty() && drv.set_settings(json) < 0) {
            setError(error, tr("Драйвер не принял настройки подключения: %1").arg(drv.error_description()));
            return Applied::Refused;
        }
        // The inner try keeps a refusal by the driver apart from a failure to load it, which the
        // outer one reports as NoDriver.
        try {
            driverApplySettings(drv, json);
        } catch (const DriverException &e) {
            setError(error, tr("Драйвер не принял настройки подключения: %1").arg(e.description()));
            return Applied::Refused;
        }
    } catch (const std::exception &e) {
        setError(error, tr("Драйвер ККТ v.10 не загружен: %1").arg(QString::fromUtf8(e.what())));
        return Applied::NoDriver;
    }
    return Applied::Yes;
}

// Nothing here closes the connection again, whether after a cancel or a failure; that is left to
// the caller. `device` may then be filled only in part.
OperationResult DeviceConnection::open(DeviceInfo *device, const std::atomic_bool *canceled)
{
    OperationResult result;
    // A cancel is honoured between exchanges; one under way runs to its end.
    const auto stopped = [canceled] { return canceled && *canceled; };
    try {
        Kdrv &drv = driverInstance();
        driverOpen(drv);
        if (stopped())
            return result;
        setDriverParam(drv, KDRV_PARAM_QUERY_KIND, 0);
        driverQueryData(drv);
        device->modelCode = driverParamInt(drv, KDRV_PARAM_MODEL_CODE);
        device->modelName = driverParamString(drv, KDRV_PARAM_MODEL_NAME);
        device->serialNumber = driverParamString(drv, KDRV_PARAM_SERIAL_NUMBER);
        const int code = device->modelCode;
        // Checked after the name is read, since the message quotes it.
        if (code != 72 && code != 82 && code != 84)
            throw Exception(tr("Работа с ККТ %1 не поддерживается").arg(device->modelName));
        if (stopped())
            return result;
        driverReadModelFlags(drv);
        device->platform50 = driverParamBool(drv, KDRV_PARAM_MODEL_FLAG_50);
    } catch (const DriverException &e) {
        // A failure must not carry code 0, so 15 takes its place.
        result.code = e.code() != 0 ? e.code() : 15;
        result.message = e.description();
    } catch (const std::exception &e) {
        result.code = 15;
        result.message = failureText(e);
    }
    return result;
}

void DeviceConnection::close()
{
    driverClose(driverInstance());
}

// Swallows a failure to load the driver as well as one to close, which suits cleanup after another
// error.
void DeviceConnection::closeQuietly()
{
    try {
        driverClose(driverInstance());
    } catch (const std::exception &) {
    }
}

void DeviceConnection::closeIfOpened()
{
    try {
        Kdrv &drv = driverInstance();
        if (driverIsOpened(drv))
            driverClose(drv);
    } catch (const std::exception &) {
    }
}

QString DeviceConnection::settings()
{
    return driverSettingsJson(driverInstance());
}

bool DeviceConnection::showProperties(void *parentWindow)
{
    return driverShowProperties(driverInstance(), parentWindow) == 0;
}
