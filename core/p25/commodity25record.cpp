/*
 * Converts a Commodity25Row to and from the fixed-layout goods record, and tells beforehand
 * whether a row or a name survives that conversion unchanged. encode() asks problem() first and
 * then appends the fields in offset order, while decode() picks them by the offsets below, so both
 * must change together. Name questions go through the one ExternalCodec instance, and nothing here
 * keeps state between calls.
 */
#include "core/p25/commodity25record.h"

#include "core/p25/externalcodec.h"

namespace {

// Compared as a whole byte before bit 0 is looked at, because 0xFF has the ask-price bit set too.
constexpr uchar NotInUse = 0xFF;

// Offsets in a record.
constexpr int BarcodeAt = 128;
constexpr int PriceAt = 136;
constexpr int TaxSystemAt = 144;
constexpr int TaxNumberAt = 145;
constexpr int DepartmentAt = 146;
constexpr int FlagsAt = 147;
constexpr int UnitAt = 148;
constexpr int PaymentSubjectAt = 149;
constexpr int PaymentMethodAt = 150;
constexpr int SupplierAt = 151;
constexpr int MarkingAt = 152;

// Fills the bytes from last to first, two decimal digits in each: 1201 becomes six zero bytes,
// then 0x12 and 0x01. Digits above the sixteenth would be lost, so encode() lets problem() rule
// them out first.
void putBcd(QByteArray &record, quint64 value)
{
    char bytes[8];
    for (int i = 7; i >= 0; --i) {
        const int low = static_cast<int>(value % 10);
        value /= 10;
        const int high = static_cast<int>(value % 10);
        value /= 10;
        bytes[i] = static_cast<char>((high << 4) | low);
    }
    record.append(bytes, 8);
}

// Needs eight bytes from `at` on; decode() checks the record size before it calls this.
quint64 takeBcd(const QByteArray &record, int at)
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i) {
        // Without the cast a byte above 0x7F could be negative as a plain char, and the shift
        // would give a wrong high digit.
        const uchar b = static_cast<uchar>(record.at(at + i));
        value = value * 10 + (b >> 4);
        value = value * 10 + (b & 0x0F);
    }
    return value;
}

uchar byteAt(const QByteArray &record, int at)
{
    return static_cast<uchar>(record.at(at));
}

} // namespace

// Accepts ASCII digits alone; QChar::isDigit() would also pass digits of other scripts.
bool Commodity25Record::isDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Counts characters after the leading zeros without looking at what they are: four zeros and 16
// more digits fit, 17 significant digits do not.
bool Commodity25Record::barcodeFits(const QString &digits)
{
    int first = 0;
    while (first < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.size() - first <= BarcodeDigits;
}

// The digit test comes first because barcodeFits() means something only for digits. Only the first
// problem found is returned.
Commodity25Record::Problem Commodity25Record::problem(const Commodity25Row &row)
{
    if (!isDigits(row.barcode))
        return BarcodeNotDigits;
    if (!barcodeFits(row.barcode))
        return BarcodeTooLong;
    if (row.kopecks < 0 || row.kopecks > MaxKopecks)
        return PriceOutOfRange;
    return NoProblem;
}

// The cut is made on the encoded bytes, so characters the code page drops take no room in the
// field.
QString Commodity25Record::storedName(const QString &name)
{
    const ExternalCodec *codec = ExternalCodec::instance();
    return codec->toUnicode(codec->fromUnicode(name).left(NameSize)).trimmed();
}

bool Commodity25Record::codePageChanges(const QString &name)
{
    const ExternalCodec *codec = ExternalCodec::instance();
    return codec->toUnicode(codec->fromUnicode(name)) != name;
}

bool Commodity25Record::nameIsCut(const QString &name)
{
    return ExternalCodec::instance()->fromUnicode(name).size() > NameSize;
}

QString Commodity25Record::unheldCharacter(const QString &name)
{
    const ExternalCodec *codec = ExternalCodec::instance();
    for (int i = 0; i < name.size(); ++i) {
        if (codec->canEncode(name.at(i)))
            continue;
        const bool pair =
            name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        return name.mid(i, pair ? 2 : 1);
    }
    return QString();
}

// A record that is too short gives a default row, which is not in use.
Commodity25Row Commodity25Record::decode(const QByteArray &record)
{
    Commodity25Row row;
    if (record.size() < BasicSize)
        return row;
    row.name = ExternalCodec::instance()->toUnicode(record.constData(), NameSize).trimmed();
    row.barcode = QString::number(takeBcd(record, BarcodeAt));
    row.kopecks = static_cast<qint64>(takeBcd(record, PriceAt));
    row.taxSystem = byteAt(record, TaxSystemAt);
    row.taxNumber = byteAt(record, TaxNumberAt);
    row.department = byteAt(record, DepartmentAt);
    const uchar flags = byteAt(record, FlagsAt);
    row.used = flags != NotInUse;
    // For an unused record askPrice keeps its default, since bit 0 of 0xFF says nothing about it.
    if (row.used)
        row.askPrice = (flags & 0x01) != 0;
    row.unitNumber = byteAt(record, UnitAt);
    row.paymentSubject = byteAt(record, PaymentSubjectAt);
    row.paymentMethod = byteAt(record, PaymentMethodAt);
    row.supplierNumber = byteAt(record, SupplierAt);
    // High byte first, as encode() writes it: 0x44 and 0x4D give 17485.
    if (record.size() >= ExtendedSize)
        row.marking = (byteAt(record, MarkingAt) << 8) | byteAt(record, MarkingAt + 1);
    return row;
}

QByteArray Commodity25Record::encode(const Commodity25Row &row, bool extended)
{
    if (problem(row) != NoProblem)
        return QByteArray();

    // A name the field cannot hold is cut, never let into the next field.
    QByteArray record = ExternalCodec::instance()->fromUnicode(row.name).left(NameSize);
    record.reserve(ExtendedSize);
    record.append(NameSize - record.size(), ' ');

    // Digits only (checked above); an empty text is the barcode 0.
    putBcd(record, row.barcode.isEmpty() ? 0 : row.barcode.toULongLong());
    putBcd(record, static_cast<quint64>(row.kopecks));

    // One-byte fields keep the low byte.
    auto put = [&record](qint64 value) { record.append(static_cast<char>(value & 0xFF)); };
    put(row.taxSystem);
    put(row.taxNumber);
    put(row.department);
    put(!row.used ? NotInUse : (row.askPrice ? 0x01 : 0x00));
    put(row.unitNumber);
    put(row.paymentSubject);
    put(row.paymentMethod);
    put(row.supplierNumber);
    if (extended) {
        put(row.marking >> 8);
        put(row.marking);
        record.append(3, static_cast<char>(0xFF));
    }
    return record;
}
