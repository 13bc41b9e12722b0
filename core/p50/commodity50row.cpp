/*
 * Implements the compact form of a goods record and its validity rules. Numbers up to 255 sit in a
 * byte array; wider ones and the incomplete mark go to a separate block, m_rare, that exists only
 * while needed. setNumber and setIncomplete keep this form canonical, and the comparison in
 * sameRecord relies on that.
 */
#include "core/p50/commodity50row.h"

#include "core/table/controlcharacters.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Before C++17 a static constexpr member needs this definition as soon as something binds a
// reference to it.
constexpr qint64 Commodity50Row::maxKopecks;
constexpr double Commodity50Row::maxPrice;

void Commodity50Row::decodeFlags(qint64 flags)
{
    used = (flags & 0x80) == 0;
    // Flags equal to emptyRecordFlags never ask for a price, whatever their low bit says.
    askPrice = flags != emptyRecordFlags && (flags & 0x01) != 0;
}

qint64 Commodity50Row::kopecksOf(double rubles)
{
    const double kopecks = rubles * 100;
    if (qIsNaN(kopecks))
        return 0;
    // qRound64 of a value outside the 64-bit range is undefined; 9e18 keeps
    // clear of the range's end, far beyond any price a device holds.
    const double limit = 9e18;
    if (kopecks >= limit)
        return std::numeric_limits<qint64>::max();
    if (kopecks <= -limit)
        return std::numeric_limits<qint64>::min();
    // Rounds because binary fractions fall short: 0.29 * 100 gives 28.999999999999996, which
    // truncation would turn into 28.
    return qRound64(kopecks);
}

void Commodity50Row::setNumber(int which, quint32 value)
{
    const quint32 bit = 1u << which;
    const bool wasWide = m_rare && (m_rare->wideMask & bit);
    // The short way is open only if no wide value has to be cleared first.
    if (value <= 0xFF && !wasWide) {
        m_small[which] = quint8(value);
        return;
    }
    if (!m_rare)
        m_rare = new Rare;
    // Gives this row its own block before writing, so that copies sharing it keep their values.
    m_rare.detach();
    if (value <= 0xFF) {
        m_rare->wideMask &= ~bit;
        m_rare->wide[which] = 0;
        m_small[which] = quint8(value);
        dropPlainRare();
        return;
    }
    m_rare->wideMask |= bit;
    m_rare->wide[which] = value;
    // A value of 300 lives in the block with its bit set and 0 here; setting 5 later reverses that
    // and may free the block.
    m_small[which] = 0;
}

void Commodity50Row::setIncomplete(bool incomplete)
{
    if (incomplete == this->incomplete())
        return;
    if (!m_rare)
        m_rare = new Rare;
    m_rare.detach();
    m_rare->incomplete = incomplete;
    dropPlainRare();
}

void Commodity50Row::dropPlainRare()
{
    if (m_rare && m_rare->wideMask == 0 && !m_rare->incomplete)
        m_rare.reset();
}

bool Commodity50Row::sameRecord(const Commodity50Row &other) const
{
    if (used != other.used || askPrice != other.askPrice || barcode != other.barcode ||
        priceKopecks() != other.priceKopecks())
        return false;
    // The device's flags take no part; the form is canonical, so rows
    // without wide numbers compare their bytes.
    if (!m_rare && !other.m_rare)
        return std::memcmp(m_small, other.m_small, DeviceFlags) == 0;
    // number() hides where a value is stored, so a row with a block compares correctly with one
    // without.
    for (int n = 0; n < DeviceFlags; ++n) {
        if (number(n) != other.number(n))
            return false;
    }
    return true;
}

namespace {

bool notDigit(QChar ch)
{
    // Accepts ASCII digits only; QChar::isDigit would let digits of other scripts through.
    return ch.unicode() < '0' || ch.unicode() > '9';
}

} // namespace

bool Commodity50Row::barcodeAllowed(const QString &text)
{
    return text.size() <= maxBarcodeLength && std::none_of(text.cbegin(), text.cend(), notDigit);
}

bool Commodity50Row::nameAllowed(const QString &text)
{
    return text.size() <= maxNameLength && !hasControlCharacter(text);
}

// The rules of barcodeAllowed and nameAllowed, on the row's texts as held.
bool Commodity50Row::barcodeValid() const
{
    return barcode.size() <= maxBarcodeLength && !barcode.anyOf(notDigit);
}

bool Commodity50Row::nameValid() const
{
    return name.size() <= maxNameLength && !name.anyOf(isControlCharacter);
}

bool Commodity50Row::priceAllowed(double rubles)
{
    // The sign is tested before rounding, so -0.001 is refused although it rounds to 0.
    return rubles >= 0 && kopecksOf(rubles) <= maxKopecks; // NaN fails the first test
}

int Commodity50Row::invalidMask() const
{
    // One bit per broken rule, 0 when all hold: a bad fraction and a bad price give 32 + 256 =
    // 288.
    return (departmentValid() ? 0 : 1) | (supplierNumberValid() ? 0 : 2) | (unitNumberValid() ? 0 : 4) |
           (plannedStatusValid() ? 0 : 8) | (quantityMeasureValid() ? 0 : 16) | (fractionValid() ? 0 : 32) |
           (agentNumberValid() ? 0 : 64) | (barcodeValid() ? 0 : 128) | (priceValid() ? 0 : 256) |
           (nameValid() ? 0 : 512);
}

bool Commodity50Row::isEmptyRecord() const
{
    // Empty does not mean all zeros: tax number, department and payment subject must be 1 and the
    // payment method 4.
    return name.isEmpty() && priceKopecks() == 0 && barcode.isEmpty() && taxSystem() == 0 &&
           taxNumber() == 1 && department() == 1 && paymentMethod() == 4 && paymentSubject() == 1 &&
           !askPrice && unitNumber() == 0 && supplierNumber() == 0 && marking() == 0 &&
           plannedStatus() == 0 && quantityMeasure() == 0 && fractionNumerator() == 0 &&
           fractionDenominator() == 0 && agentNumber() == 0;
}
