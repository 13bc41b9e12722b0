#ifndef COMMODITY50ROW_H
#define COMMODITY50ROW_H

#include "core/table/compacttext.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QtGlobal>

// The grid columns of the platform 5.0 goods table, in their order; the
// table's model has them as its own.
struct Commodity50Columns
{
    enum Column {
        Name,
        Barcode,
        Price,
        TaxSystem,
        TaxNumber,
        Department,
        PaymentSubject,
        PaymentMethod,
        SupplierNumber,
        UnitNumber,
        Marking,
        AskPrice,
        Used,
        PlannedStatus,
        QuantityMeasure,
        FractionNumerator,
        FractionDenominator,
        AgentNumber,
        ColumnCount
    };
};

// One goods record of a platform 5.0 device.
//
// A goods base holds up to a million rows, so a row is 64 bytes: texts are
// compact, and the record's whole numbers take a byte each. The device
// exchanges them as unsigned 32-bit values; the rare wider value (and the
// rare broken-off answer) goes to a small block of the row's own, shared
// between copies of the row until one of them changes.
struct Commodity50Row
{
    // The record's whole numbers, and the flags the device last answered with.
    enum Number {
        TaxSystem,
        TaxNumber,
        Department,
        PaymentMethod,
        PaymentSubject,
        UnitNumber,
        SupplierNumber,
        Marking,
        PlannedStatus,
        QuantityMeasure,
        FractionNumerator,
        FractionDenominator,
        AgentNumber,
        DeviceFlags, // as last read; 255: the device holds the record empty
        NumberCount
    };

    CompactText name;
    CompactText barcode{QLatin1String("0")};
    double price = 0; // rubles; the device holds kopecks

    quint32 number(int which) const
    {
        return m_rare && (m_rare->wideMask & (1u << which)) ? m_rare->wide[which] : m_small[which];
    }
    void setNumber(int which, quint32 value);

    quint32 taxSystem() const { return number(TaxSystem); }
    quint32 taxNumber() const { return number(TaxNumber); }
    quint32 department() const { return number(Department); }
    quint32 paymentMethod() const { return number(PaymentMethod); }
    quint32 paymentSubject() const { return number(PaymentSubject); }
    quint32 unitNumber() const { return number(UnitNumber); }
    quint32 supplierNumber() const { return number(SupplierNumber); }
    quint32 marking() const { return number(Marking); }
    quint32 plannedStatus() const { return number(PlannedStatus); }
    quint32 quantityMeasure() const { return number(QuantityMeasure); }
    quint32 fractionNumerator() const { return number(FractionNumerator); }
    quint32 fractionDenominator() const { return number(FractionDenominator); }
    quint32 agentNumber() const { return number(AgentNumber); }
    quint32 deviceFlags() const { return number(DeviceFlags); }

    // The device's answer broke off: the fields after the break are defaults,
    // not the device's values, so the row must never be written back.
    bool incomplete() const { return m_rare && m_rare->incomplete; }
    void setIncomplete(bool incomplete);

private:
    // What few rows hold: numbers over a byte, and a broken-off answer.
    struct Rare : QSharedData
    {
        quint32 wideMask = 0; // bit n: number n is wide[n], not the byte
        bool incomplete = false;
        quint32 wide[NumberCount] = {};
    };
    // Drops the block once it holds nothing (a row's form is canonical).
    void dropPlainRare();

    QExplicitlySharedDataPointer<Rare> m_rare;
    // In the order of Number; the defaults of a new record.
    quint8 m_small[NumberCount] = {1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};

public:
    // After the numbers' bytes, where they fill the row's last word.
    bool used = false;
    bool askPrice = false;

    static constexpr quint32 emptyRecordFlags = 255;
    // The device keeps a price in 40 bits of kopecks.
    static constexpr qint64 maxKopecks = (Q_INT64_C(1) << 40) - 1;
    static constexpr double maxPrice = 10995116277.75;
    static constexpr int maxBarcodeLength = 20;
    static constexpr int maxNameLength = 128; // the device refuses a longer name

    // The flags value the device exchanges: bit 0 asks for the price, bit 7
    // marks a record not in use; 255 is an empty record.
    void decodeFlags(qint64 flags);
    quint32 encodedFlags() const { return (askPrice ? 1u : 0u) + (used ? 0u : 128u); }
    // Whole kopecks of a price in rubles, defined for any double: beyond the
    // 64-bit range they stop at the range's ends, and NaN gives 0
    // (priceAllowed tells such prices apart).
    static qint64 kopecksOf(double rubles);
    qint64 priceKopecks() const { return kopecksOf(price); }

    // Everything but the name (what the record request carries);
    // `deviceFlags` and `incomplete` never take part.
    bool sameRecord(const Commodity50Row &other) const;
    bool operator==(const Commodity50Row &other) const { return name == other.name && sameRecord(other); }

    // The barcode editor's rule: decimal digits only, at most 20 of them.
    static bool barcodeAllowed(const QString &text);
    // The price editor's range: 0 to maxPrice rubles.
    static bool priceAllowed(double rubles);
    // A name the device keeps as it is: at most maxNameLength characters, no
    // control characters (at a NUL the device would cut it).
    static bool nameAllowed(const QString &text);

    bool barcodeValid() const;
    bool priceValid() const { return priceAllowed(price); }
    bool nameValid() const;
    bool departmentValid() const { return department() <= 5; }
    bool supplierNumberValid() const { return supplierNumber() <= 16; }
    bool unitNumberValid() const { return unitNumber() <= 16; }
    bool plannedStatusValid() const
    {
        return (plannedStatus() >= 1 && plannedStatus() <= 4) || plannedStatus() == 255;
    }
    bool quantityMeasureValid() const { return quantityMeasure() <= 255; }
    bool fractionValid() const
    {
        return fractionNumerator() == 0 || fractionDenominator() == 0 ||
               fractionNumerator() < fractionDenominator();
    }
    bool agentNumberValid() const { return agentNumber() <= 16; }
    // One bit per rule that fails, so an edit can tell whether the row's marks moved.
    int invalidMask() const;
    bool isValid() const { return invalidMask() == 0; }

    // A record the device answers with but that holds nothing of the user's.
    bool isEmptyRecord() const;
};

// A place the device holds empty, or a record number a file skipped, that
// nobody has edited since: with nothing known of the device there, no write
// sends it and no file holds it.
inline bool placeholderRow(const Commodity50Row &row)
{
    return row.deviceFlags() == Commodity50Row::emptyRecordFlags && !row.incomplete();
}

// The same in every part: the price to the last bit, and what was last read
// of the record's state.
inline bool sameWholeRow(const Commodity50Row &a, const Commodity50Row &b)
{
    return a == b && a.price == b.price && a.deviceFlags() == b.deviceFlags() &&
           a.incomplete() == b.incomplete();
}

// Rows move by memcpy when a vector of a million of them grows (neither a
// CompactText nor the rare block's pointer points inside the row).
Q_DECLARE_TYPEINFO(Commodity50Row, Q_MOVABLE_TYPE);
static_assert(sizeof(Commodity50Row) <= 64, "a goods row stays compact");

#endif // COMMODITY50ROW_H
