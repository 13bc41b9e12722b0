#ifndef SETTINGCONVERTERS_H
#define SETTINGCONVERTERS_H

#include "driver/kdrv.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// The settings of a platform 2.5 device are table 2, row 1: setting n is
// field n. Most are plain integers or texts; a few are held on the device in
// a form of their own (addresses as bytes, dates and codes as integers) and
// are shown as text. These functions convert between the two and, for such
// settings, read and write the device's field.
namespace SettingConverters {

// Points the driver at field `field` of the settings row: 65618 = 2,
// 65619 = 1, 65620 = field, 65759 = valueKind, in this order.
void addressSetting(Korvel::Kdrv::Kdrv &drv, int field, int valueKind);

// Text forms. A text that cannot be taken as a whole is never written as
// something else: the functions with `ok` refuse a part that does not fit a
// byte (ok = false); parts that are not numbers count as 0.
QString ipv4ToText(const QByteArray &bytes); // 192.168.0.1
QByteArray ipv4FromText(const QString &text, bool *ok);
QString macToText(const QByteArray &bytes); // 00:1A:2B:3C:4D:5E
QByteArray macFromText(const QString &text, bool *ok);
QString dateToText(quint32 value);         // ddMMyy, 10325 -> "010325"
quint32 dateFromText(const QString &text); // 0 when not a date
QString pinToText(quint32 value);          // 8 digits
quint32 pinFromText(const QString &text);  // 0 when not a number
QString passwordToText(quint32 value);     // 4 digits

// Device access for the converted settings (field n of the settings row);
// driver failures propagate as DriverException, a refused text as Exception.
QVariant readIpv4(int n);
void writeIpv4(int n, const QVariant &value);
QVariant readMac(int n);
void writeMac(int n, const QVariant &value);
QVariant readDate(int n);
void writeDate(int n, const QVariant &value);
QVariant readPin(int n);
void writePin(int n, const QVariant &value);
QVariant readPassword(int n);

} // namespace SettingConverters

#endif // SETTINGCONVERTERS_H
