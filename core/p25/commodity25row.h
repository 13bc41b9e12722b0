#ifndef COMMODITY25ROW_H
#define COMMODITY25ROW_H

#include <QMetaType>
#include <QString>

// One goods record of a platform 2.5 device, as the grid shows it.
struct Commodity25Row
{
    bool used = false;
    QString name;
    // Whole kopecks, as the device keeps the price: 16 decimal digits do not
    // fit a double exactly.
    qint64 kopecks = 0;
    QString barcode; // decimal digits
    qint64 taxSystem = 1;
    qint64 taxNumber = 1;
    qint64 department = 1;
    qint64 paymentMethod = 1;
    qint64 paymentSubject = 1;
    bool askPrice = false;
    qint64 unitNumber = 0;
    qint64 supplierNumber = 0;
    qint64 marking = 0;
    // A record number a file skipped that nobody has edited since: nothing
    // of the device's record is known there, so no write sends it and no
    // file holds it (a 2.5 backup holds every record: a gap is no record).
    bool gap = false;
};

// Rows move by memcpy when a long vector of them grows.
Q_DECLARE_TYPEINFO(Commodity25Row, Q_MOVABLE_TYPE);

// The device keeps a barcode as a number: leading zeros, and an empty text
// for 0, make no difference to it.
inline bool sameBarcode(const QString &a, const QString &b)
{
    const auto significant = [](const QString &digits) {
        int i = 0;
        while (i < digits.size() && digits.at(i) == QLatin1Char('0'))
            ++i;
        return digits.midRef(i);
    };
    return a == b || significant(a) == significant(b);
}

inline bool operator==(const Commodity25Row &a, const Commodity25Row &b)
{
    return a.used == b.used && a.name == b.name && a.kopecks == b.kopecks &&
           sameBarcode(a.barcode, b.barcode) && a.taxSystem == b.taxSystem && a.taxNumber == b.taxNumber &&
           a.department == b.department && a.paymentMethod == b.paymentMethod &&
           a.paymentSubject == b.paymentSubject && a.askPrice == b.askPrice && a.unitNumber == b.unitNumber &&
           a.supplierNumber == b.supplierNumber && a.marking == b.marking;
}

// The same in every part, the barcode as written included.
inline bool sameWholeRow(const Commodity25Row &a, const Commodity25Row &b)
{
    return a == b && a.barcode == b.barcode && a.gap == b.gap;
}

inline bool placeholderRow(const Commodity25Row &row)
{
    return row.gap;
}

#endif // COMMODITY25ROW_H
