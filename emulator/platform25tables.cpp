/*
 * Gives access to five numbered tables by table, row, field and value kind, and converts goods to
 * and from a fixed-layout byte record. read() and write() choose the table, check the request, and
 * only then touch the data; a failed check throws DeviceError. Goods pass through encodeGoods()
 * and decodeGoods(), which must agree on every offset, while settings get their type and length
 * from settingClass() and settingLength(). The text limits in write() are the sizes fieldSize()
 * reports, so the two must change together.
 */
#include "platform25tables.h"

#include "deviceerror.h"
#include "ru866.h"

#include <QRegularExpression>

namespace {

// The record is laid out as name 0–127, barcode 128–135, price 136–143, eight single bytes
// 144–151, then marking 152–153 in the long form. decodeGoods() has the offsets from 144 on
// written as numbers, so changing either constant means changing them too.
constexpr int nameBytes = 128;
constexpr int bcdBytes = 8;

enum Table { GoodsTable = 1, SettingsTable = 2, UsersTable = 3, SuppliersTable = 23, UnitsTable = 24 };

// Being noreturn, it lets the switches below end in a failing default without a return value.
[[noreturn]] void fail(int code, const QString &description)
{
    throw DeviceError{code, description};
}

// Folds the caller's kind number into one of three classes, so kinds 1 and 2 are interchangeable,
// as are 3 and 4. Any other number throws here, before it is compared with a field's class.
Platform25Tables::ValueClass classOfKind(int kind)
{
    switch (kind) {
    case 0:
        return Platform25Tables::ValueClass::Bytes;
    case 1:
    case 2:
        return Platform25Tables::ValueClass::Integer;
    case 3:
    case 4:
        return Platform25Tables::ValueClass::Text;
    default:
        fail(ErrorBadParameter, QStringLiteral("Неизвестный тип значения поля: %1").arg(kind));
    }
}

// The kind numbers in these texts repeat the mapping in classOfKind() and must follow it.
QString className(Platform25Tables::ValueClass c)
{
    switch (c) {
    case Platform25Tables::ValueClass::Bytes:
        return QStringLiteral("массив байтов, тип 0");
    case Platform25Tables::ValueClass::Integer:
        return QStringLiteral("целое число, тип 1 или 2");
    case Platform25Tables::ValueClass::Text:
        break;
    }
    return QStringLiteral("текст, тип 3 или 4");
}

// Checks only the kind the caller declared. The type actually carried by a ParamValue is checked
// separately in write().
void expectClass(int table, int field, int kind, Platform25Tables::ValueClass expected)
{
    if (classOfKind(kind) != expected)
        fail(ErrorBadParameter, QStringLiteral("Неверный тип значения поля %1 таблицы %2: %3, ожидается %4")
                                    .arg(field)
                                    .arg(table)
                                    .arg(kind)
                                    .arg(className(expected)));
}

// Both bounds are inclusive; goods use 0 to 0, so field 0 is their only one.
void expectField(int table, int field, int first, int last)
{
    if (field < first || field > last)
        fail(ErrorBadParameter, QStringLiteral("Таблица %1 не содержит поля %2").arg(table).arg(field));
}

// Rows from 1; a row past the table's end is the quiet end callers look for.
void expectRow(int table, int row, int rows)
{
    // In a table of three rows, row 3 passes, row 4 gives ErrorNoMoreRecords and row 0 is a bad
    // parameter. An empty table ends at row 1.
    if (row < 1)
        fail(ErrorBadParameter, QStringLiteral("Неверный номер строки таблицы %1: %2").arg(table).arg(row));
    if (row > rows)
        fail(ErrorNoMoreRecords,
             QStringLiteral("Строка %1 отсутствует в таблице %2 (строк: %3)").arg(row).arg(table).arg(rows));
}

// Takes text only, with no conversion from numbers. Too long a text is refused, not cut; the
// length is counted in QString's UTF-16 units.
QString textValue(const ParamValue &value, int table, int field, int maxLength)
{
    if (value.type != ParamValue::String)
        fail(ErrorBadParameter,
             QStringLiteral("Поле %1 таблицы %2 принимает только текст").arg(field).arg(table));
    const QString text = value.value.toString();
    if (text.size() > maxLength)
        fail(ErrorBadParameter, QStringLiteral("Текст поля %1 таблицы %2 длиннее %3 символов")
                                    .arg(field)
                                    .arg(table)
                                    .arg(maxLength));
    return text;
}

QByteArray toBcd(const QString &digits)
{
    // Keeps the last 16 digits and fills with zeros on the left, so the loop has exactly two
    // digits for each byte. "4600" becomes six zero bytes, then 0x46 and 0x00.
    QString padded = digits.right(bcdBytes * 2);
    padded = padded.rightJustified(bcdBytes * 2, QLatin1Char('0'));
    QByteArray bytes(bcdBytes, '\0');
    for (int i = 0; i < bcdBytes; ++i) {
        const int high = padded.at(2 * i).digitValue();
        const int low = padded.at(2 * i + 1).digitValue();
        // digitValue() gives -1 for a character that is not a digit; it is packed as 0 so that it
        // can't spill into the other half of the byte.
        bytes[i] = static_cast<char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
    }
    return bytes;
}

// Decimal digits of a packed BCD field without leading zeros ("" for zero).
QString fromBcd(const QByteArray &bytes, const char *field)
{
    QString digits;
    for (const char byte : bytes) {
        const int high = (static_cast<uchar>(byte) >> 4) & 0x0F;
        const int low = static_cast<uchar>(byte) & 0x0F;
        // Each half byte must be a decimal digit: 0x46 gives "46", while 0x4A is refused because
        // its low half is 10.
        if (high > 9 || low > 9)
            fail(ErrorBadParameter, QStringLiteral("Поле «%1» записи товара содержит недопустимые цифры BCD")
                                        .arg(QString::fromUtf8(field)));
        digits.append(QChar(u'0' + high));
        digits.append(QChar(u'0' + low));
    }
    // Padding added by toBcd() can't be told from zeros the number had itself, so "0046" comes
    // back as "46".
    int first = 0;
    while (first < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

} // namespace

// recordLength is both the size write() demands and the form encodeGoods() is asked for. That
// function yields 157 bytes for 157 and 152 for any other length, so a record that was read can be
// written back only with one of these two.
Platform25Tables::Platform25Tables(Platform25Data &data, int recordLength)
    : data(data), recordLength(recordLength)
{
}

// Every field not listed counts as an integer, even one outside the table, so callers check the
// range with expectField() first.
Platform25Tables::ValueClass Platform25Tables::settingClass(int field)
{
    switch (field) {
    case 87:
    case 88:
    case 89:
    case 90:
    case 151:
    case 152:
    case 153:
        return ValueClass::Bytes;
    case 59:
        return ValueClass::Text;
    default:
        return ValueClass::Integer;
    }
}

// For bytes this is the exact length, for text the longest allowed. Integers give 0, which
// fieldSize() replaces with its own size.
int Platform25Tables::settingLength(int field)
{
    switch (settingClass(field)) {
    case ValueClass::Bytes:
        return field == 87 ? 6 : 4;
    case ValueClass::Text:
        return 1;
    case ValueClass::Integer:
        break;
    }
    return 0;
}

QByteArray Platform25Tables::encodeGoods(const GoodsRecord &record, int length)
{
    // The cut comes after encoding, so the limit is in encoded bytes. Padding to the full width
    // keeps the following fields at their offsets.
    QByteArray bytes = Ru866::encode(record.name).left(nameBytes);
    bytes.append(QByteArray(nameBytes - bytes.size(), ' '));
    bytes.append(toBcd(record.barcode));
    // Packed digits have no place for a sign, so a negative price is stored as 0.
    bytes.append(toBcd(QString::number(qMax<qint64>(0, record.price))));
    // The order here is the byte order from offset 144 to 151 and must match the reads in
    // decodeGoods().
    const int singles[] = {record.taxSystem, record.taxNumber,      record.department,    record.flags,
                           record.unit,      record.paymentSubject, record.paymentMethod, record.supplier};
    for (const int value : singles)
        bytes.append(static_cast<char>(value & 0xFF));
    if (length == 157) {
        // High byte first: 0x1234 is stored as 0x12, 0x34. The three filler bytes after it bring
        // 152 + 2 up to 157, and decodeGoods() ignores them.
        bytes.append(static_cast<char>((record.marking >> 8) & 0xFF));
        bytes.append(static_cast<char>(record.marking & 0xFF));
        bytes.append(QByteArray(3, static_cast<char>(0xFF)));
    }
    return bytes;
}

// Needs at least 152 bytes, since the single bytes are read without a length check. Starting from
// the previous record keeps whatever the bytes don't carry.
GoodsRecord Platform25Tables::decodeGoods(const QByteArray &bytes, const GoodsRecord &previous)
{
    GoodsRecord record = previous;
    record.name = Ru866::decode(bytes.left(nameBytes)).trimmed();
    record.barcode = fromBcd(bytes.mid(nameBytes, bcdBytes), "Штрихкод");
    const QString price = fromBcd(bytes.mid(nameBytes + bcdBytes, bcdBytes), "Цена");
    // fromBcd() returns empty text for zero. Otherwise there are at most 16 digits, which fit in
    // qint64.
    record.price = price.isEmpty() ? 0 : price.toLongLong();
    const auto byteAt = [&bytes](int offset) {
        // Going through uchar makes 0xFF read as 255 where char is signed, not as -1.
        return static_cast<int>(static_cast<uchar>(bytes.at(offset)));
    };
    record.taxSystem = byteAt(144);
    record.taxNumber = byteAt(145);
    record.department = byteAt(146);
    record.flags = byteAt(147);
    record.unit = byteAt(148);
    record.paymentSubject = byteAt(149);
    record.paymentMethod = byteAt(150);
    record.supplier = byteAt(151);
    // The short form has no marking, so the previous record's value stays.
    if (bytes.size() >= 154)
        record.marking = (byteAt(152) << 8) | byteAt(153);
    return record;
}

// The kind is only checked against the field; it doesn't select the type returned. A user's field
// 1, for instance, is requested as an integer but comes back as text.
ParamValue Platform25Tables::read(int table, int row, int field, int kind) const
{
    switch (table) {
    case GoodsTable:
        // Field and class are checked before the row, so a wrong request is reported as such even
        // past the table's end, and isn't mistaken for the end of the rows.
        expectField(table, field, 0, 0);
        expectClass(table, field, kind, ValueClass::Bytes);
        expectRow(table, row, data.goods.size());
        return ParamValue::fromBytes(encodeGoods(data.goods.at(row - 1), recordLength));
    case SettingsTable: {
        // With its single row, this table reports any other row as a bad parameter, not as
        // ErrorNoMoreRecords.
        if (row != 1)
            fail(ErrorBadParameter,
                 QStringLiteral("Таблица 2 содержит одну строку, запрошена строка %1").arg(row));
        expectField(table, field, 1, DeviceLimits::settings25);
        expectClass(table, field, kind, settingClass(field));
        const QVariant value = data.settings.value(field);
        switch (settingClass(field)) {
        case ValueClass::Bytes:
            return ParamValue::fromBytes(value.toByteArray());
        case ValueClass::Text:
            return ParamValue::fromString(value.toString());
        case ValueClass::Integer:
            break;
        }
        // write() stores integers as qlonglong, so this cast returns the whole unsigned range
        // unchanged, up to 4294967295.
        return ParamValue::fromInt(static_cast<uint32_t>(value.toLongLong()));
    }
    case UsersTable: {
        expectField(table, field, 1, 3);
        expectClass(table, field, kind, field == 1 ? ValueClass::Integer : ValueClass::Text);
        expectRow(table, row, data.users.size());
        const User25 &user = data.users.at(row - 1);
        // The password keeps its leading zeros: it is handed over as its digits.
        return ParamValue::fromString(field == 1 ? user.password : field == 2 ? user.name : user.inn);
    }
    case SuppliersTable: {
        expectField(table, field, 1, 3);
        expectClass(table, field, kind, ValueClass::Text);
        expectRow(table, row, data.suppliers.size());
        const Supplier25 &supplier = data.suppliers.at(row - 1);
        return ParamValue::fromString(field == 1   ? supplier.inn
                                      : field == 2 ? supplier.name
                                                   : supplier.phone);
    }
    case UnitsTable:
        expectField(table, field, 1, 1);
        expectClass(table, field, kind, ValueClass::Text);
        expectRow(table, row, data.units.size());
        return ParamValue::fromString(data.units.at(row - 1));
    default:
        fail(ErrorNotSupported, QStringLiteral("Таблица %1 не поддерживается этой ККТ").arg(table));
    }
}

// Needs no row, so it works for empty tables too. Text sizes are in characters, as textValue()
// counts them.
int Platform25Tables::fieldSize(int table, int field) const
{
    constexpr int integerSize = 4;
    switch (table) {
    case GoodsTable:
        expectField(table, field, 0, 0);
        return recordLength;
    case SettingsTable:
        expectField(table, field, 1, DeviceLimits::settings25);
        return settingClass(field) == ValueClass::Integer ? integerSize : settingLength(field);
    case UsersTable:
        expectField(table, field, 1, 3);
        // The password is reported with the integer size although it is stored as text; its
        // largest value, 99999999, fits in four bytes.
        return field == 1 ? integerSize : field == 2 ? 42 : 12;
    case SuppliersTable:
        expectField(table, field, 1, 3);
        return field == 1 ? 12 : field == 2 ? 240 : 19;
    case UnitsTable:
        expectField(table, field, 1, 1);
        return 16;
    default:
        fail(ErrorNotSupported, QStringLiteral("Таблица %1 не поддерживается этой ККТ").arg(table));
    }
}

// Everything that can be refused is refused before the data changes, so a DeviceError from a check
// leaves the tables as they were. Only goods can gain rows here; users, suppliers and units can
// only have existing rows replaced.
void Platform25Tables::write(int table, int row, int field, int kind, const ParamValue &value)
{
    switch (table) {
    case GoodsTable: {
        expectField(table, field, 0, 0);
        expectClass(table, field, kind, ValueClass::Bytes);
        // The limit is the capacity, not the current row count, because a row past the end extends
        // the table.
        if (row < 1 || row > DeviceLimits::goodsCapacity)
            fail(ErrorBadParameter, QStringLiteral("Номер записи товара вне диапазона 1–%1: %2")
                                        .arg(DeviceLimits::goodsCapacity)
                                        .arg(row));
        if (value.type != ParamValue::Bytes)
            fail(ErrorBadParameter, QStringLiteral("Запись товара передаётся массивом байтов"));
        const QByteArray bytes = value.value.toByteArray();
        // decodeGoods() reads fixed offsets, so the length has to be settled before it is called.
        if (bytes.size() != recordLength)
            fail(ErrorBadParameter, QStringLiteral("Неверная длина записи товара: %1 байт, ожидается %2")
                                        .arg(bytes.size())
                                        .arg(recordLength));
        GoodsRecord empty;
        // This record fills the gaps and is also the base for a row that doesn't exist yet.
        empty.flags = 0xFF;
        const GoodsRecord previous = row <= data.goods.size() ? data.goods.at(row - 1) : empty;
        // Decoding may throw on bad digits, so it is done before the table grows.
        const GoodsRecord record = decodeGoods(bytes, previous);
        // With two records and row 5, three fillers are appended: rows 3 and 4 stay fillers and
        // row 5 is replaced below.
        while (data.goods.size() < row)
            data.goods.append(empty);
        data.goods[row - 1] = record;
        return;
    }
    case SettingsTable: {
        if (row != 1)
            fail(ErrorBadParameter,
                 QStringLiteral("Таблица 2 содержит одну строку, указана строка %1").arg(row));
        expectField(table, field, 1, DeviceLimits::settings25);
        const ValueClass valueClass = settingClass(field);
        expectClass(table, field, kind, valueClass);
        switch (valueClass) {
        case ValueClass::Bytes: {
            if (value.type != ParamValue::Bytes)
                fail(ErrorBadParameter,
                     QStringLiteral("Поле %1 таблицы 2 принимает массив байтов").arg(field));
            const QByteArray bytes = value.value.toByteArray();
            // Bytes must have exactly this length, whereas text may be shorter than its limit.
            if (bytes.size() != settingLength(field))
                fail(ErrorBadParameter,
                     QStringLiteral("Неверная длина значения поля %1 таблицы 2: %2 байт, ожидается %3")
                         .arg(field)
                         .arg(bytes.size())
                         .arg(settingLength(field)));
            data.settings.insert(field, bytes);
            return;
        }
        case ValueClass::Text:
            data.settings.insert(field, textValue(value, table, field, settingLength(field)));
            return;
        case ValueClass::Integer:
            break;
        }
        uint32_t number = 0;
        // The value's own type may differ from the declared kind: a bool, a whole double or text
        // of digits is accepted when it fits 32 bits.
        if (!paramToUInt(value, &number))
            fail(ErrorBadParameter, QStringLiteral("Поле %1 таблицы 2 принимает целое число").arg(field));
        data.settings.insert(field, static_cast<qlonglong>(number));
        return;
    }
    case UsersTable: {
        expectField(table, field, 1, 3);
        expectClass(table, field, kind, field == 1 ? ValueClass::Integer : ValueClass::Text);
        expectRow(table, row, data.users.size());
        User25 &user = data.users[row - 1];
        if (field == 1) {
            QString digits;
            static const QRegularExpression password(QStringLiteral("^\\d{1,8}$"));
            // An integer is accepted through its digits, so 42 becomes "42", while the text "0042"
            // keeps its zeros. The conversion must come first, as it fills the string being
            // matched.
            if (!paramToString(value, &digits) || !password.match(digits).hasMatch())
                fail(ErrorBadParameter, QStringLiteral("Пароль пользователя — от 1 до 8 цифр"));
            user.password = digits;
        } else if (field == 2) {
            user.name = textValue(value, table, field, 42);
        } else {
            user.inn = textValue(value, table, field, 12);
        }
        return;
    }
    case SuppliersTable: {
        expectField(table, field, 1, 3);
        expectClass(table, field, kind, ValueClass::Text);
        expectRow(table, row, data.suppliers.size());
        Supplier25 &supplier = data.suppliers[row - 1];
        // textValue() throws before the assignment, so a refused text leaves the old one in place.
        if (field == 1)
            supplier.inn = textValue(value, table, field, 12);
        else if (field == 2)
            supplier.name = textValue(value, table, field, 240);
        else
            supplier.phone = textValue(value, table, field, 19);
        return;
    }
    case UnitsTable:
        expectField(table, field, 1, 1);
        expectClass(table, field, kind, ValueClass::Text);
        expectRow(table, row, data.units.size());
        data.units[row - 1] = textValue(value, table, field, 16);
        return;
    default:
        fail(ErrorNotSupported, QStringLiteral("Таблица %1 не поддерживается этой ККТ").arg(table));
    }
}
