/*
 * Converts single device settings between the driver's raw values and text. A read addresses the
 * setting, runs the raw read, then formats the value parameter as text; a write parses the text
 * first, then addresses the setting, sets the value and runs the raw write. Both go through the
 * driver object from driverInstance, so the address has to be set before each call. Driver
 * exceptions are not caught here and reach the caller.
 */
#include "core/p25/settingconverters.h"

#include "driver/driverhelpers.h"
#include "driver/exception.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>

namespace SettingConverters {

namespace {

const uint32_t tableParam = 65618;
const uint32_t rowParam = 65619;
const uint32_t fieldParam = 65620;
const uint32_t valueParam = 65621;
const uint32_t valueKindParam = 65759;

const int settingsTable = 2;
const int settingsRow = 1;

// Value kinds of the raw setting access.
const int bytesKind = 0;
const int integerKind = 2;

QString joinBytes(const QByteArray &bytes, int base, int width, QChar separator)
{
    QStringList parts;
    // The cast to uchar keeps bytes above 127 positive: 192 held in a signed char would otherwise
    // print as -64. With base 16 and width 2, byte 10 becomes "0A"; width 0 adds no zeros.
    for (char byte : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uchar>(byte), width, base, QLatin1Char('0')).toUpper();
    return parts.join(separator);
}

// Each part of the text as one byte; a part that is not a number is 0, one
// outside 0..255 refuses the whole text (it would become another byte).
QByteArray splitBytes(const QString &text, QChar separator, int base, bool *ok)
{
    QByteArray bytes;
    *ok = true;
    const QStringList parts = text.split(separator);
    for (const QString &part : parts) {
        bool isNumber = false;
        const int value = part.trimmed().toInt(&isNumber, base);
        // Checked before the narrowing cast, which would turn 300 into 44.
        if (isNumber && (value < 0 || value > 255)) {
            *ok = false;
            return QByteArray();
        }
        bytes.append(static_cast<char>(isNumber ? value : 0));
    }
    return bytes;
}

// Pads with leading zeros up to the given number of digits; a longer number is not cut.
QString padded(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0'));
}

QByteArray readBytes(int n)
{
    Kdrv &drv = driverInstance();
    addressSetting(drv, n, bytesKind);
    driverReadSettingRaw(drv);
    return driverParamBytes(drv, valueParam);
}

quint32 readInteger(int n)
{
    Kdrv &drv = driverInstance();
    addressSetting(drv, n, integerKind);
    driverReadSettingRaw(drv);
    // The cast restores the unsigned value when the driver's integer is negative: -1 becomes
    // 4294967295.
    return static_cast<quint32>(driverParamInt(drv, valueParam));
}

// The variant's type has to fit the kind: callers pass a QByteArray with bytesKind and a uint with
// integerKind.
void writeValue(int n, int valueKind, const QVariant &value)
{
    Kdrv &drv = driverInstance();
    addressSetting(drv, n, valueKind);
    setDriverParam(drv, valueParam, value);
    driverWriteSettingRaw(drv);
}

[[noreturn]] void refuse(int n, const QString &text, const QString &rule)
{
    // Both texts go in through one arg call, so a "%3" typed as part of the value is not replaced
    // by the rule.
    throw Exception(QCoreApplication::translate("SettingConverters",
                                                "Настройка %1 не записана: значение «%2» неверно. %3")
                        .arg(n)
                        .arg(text, rule));
}

} // namespace

// Table and row are the same for every setting; only the field and the value kind vary. The value
// parameter is left to the caller.
void addressSetting(Kdrv &drv, int field, int valueKind)
{
    setDriverParam(drv, tableParam, static_cast<uint>(settingsTable));
    setDriverParam(drv, rowParam, static_cast<uint>(settingsRow));
    setDriverParam(drv, fieldParam, static_cast<uint>(field));
    setDriverParam(drv, valueKindParam, static_cast<uint>(valueKind));
}

QString ipv4ToText(const QByteArray &bytes)
{
    return joinBytes(bytes, 10, 0, QLatin1Char('.'));
}

QByteArray ipv4FromText(const QString &text, bool *ok)
{
    return splitBytes(text, QLatin1Char('.'), 10, ok);
}

QString macToText(const QByteArray &bytes)
{
    return joinBytes(bytes, 16, 2, QLatin1Char(':'));
}

QByteArray macFromText(const QString &text, bool *ok)
{
    return splitBytes(text, QLatin1Char(':'), 16, ok);
}

QString dateToText(quint32 value)
{
    return padded(value, 6);
}

// Packs the digits into one number: "050324" gives 5 * 10000 + 3 * 100 + 24 = 50324, which
// dateToText pads back to "050324". Text that is not a real date gives 0.
quint32 dateFromText(const QString &text)
{
    // ddMMyy of this century.
    if (text.size() != 6)
        return 0;
    // toInt would accept a sign, so "+1" has to be ruled out here.
    for (QChar c : text) {
        if (!c.isDigit())
            return 0;
    }
    const int day = text.midRef(0, 2).toInt();
    const int month = text.midRef(2, 2).toInt();
    const int year = text.midRef(4, 2).toInt();
    // The full year decides leap days: "290224" is valid, "290223" gives 0.
    if (!QDate(2000 + year, month, day).isValid())
        return 0;
    return static_cast<quint32>(day * 10000 + month * 100 + year);
}

QString pinToText(quint32 value)
{
    return padded(value, 8);
}

// Leading zeros are lost in the number and restored by pinToText: "00001234" becomes 1234 and
// reads back the same. Text that is not an unsigned 32-bit number gives 0.
quint32 pinFromText(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok ? value : 0;
}

QString passwordToText(quint32 value)
{
    // At least four digits: 30 shows as "0030", while 12345 stays whole.
    return padded(value, 4);
}

QVariant readIpv4(int n)
{
    return ipv4ToText(readBytes(n));
}

void writeIpv4(int n, const QVariant &value)
{
    bool ok = false;
    const QByteArray bytes = ipv4FromText(value.toString(), &ok);
    // refuse throws, so a bad address stops here before any driver parameter is changed.
    if (!ok)
        refuse(n, value.toString(),
               QCoreApplication::translate("SettingConverters",
                                           "Каждое число IP-адреса должно быть от 0 до 255."));
    writeValue(n, bytesKind, bytes);
}

QVariant readMac(int n)
{
    return macToText(readBytes(n));
}

void writeMac(int n, const QVariant &value)
{
    bool ok = false;
    const QByteArray bytes = macFromText(value.toString(), &ok);
    if (!ok)
        refuse(n, value.toString(),
               QCoreApplication::translate("SettingConverters",
                                           "Каждая часть MAC-адреса должна быть от 00 до FF."));
    writeValue(n, bytesKind, bytes);
}

QVariant readDate(int n)
{
    return dateToText(readInteger(n));
}

void writeDate(int n, const QVariant &value)
{
    writeValue(n, integerKind, static_cast<uint>(dateFromText(value.toString())));
}

QVariant readPin(int n)
{
    return pinToText(readInteger(n));
}

void writePin(int n, const QVariant &value)
{
    writeValue(n, integerKind, static_cast<uint>(pinFromText(value.toString())));
}

QVariant readPassword(int n)
{
    return passwordToText(readInteger(n));
}

} // namespace SettingConverters
