#ifndef COMMODITY25RECORD_H
#define COMMODITY25RECORD_H

#include "core/p25/commodity25row.h"

#include <QByteArray>
#include <QString>

// The binary goods record of a platform 2.5 device (table 1, field 0): the
// name in RU-866 padded to 128 bytes, barcode and price as 16 packed BCD
// digits each, eight one-byte codes and, in the 157-byte record, the marking
// type and three reserved bytes.
class Commodity25Record
{
public:
    // Records of the goods base: probed by a read, the highest Id of a file.
    static constexpr int RecordCount = 10000;
    static constexpr int BasicSize = 152;
    static constexpr int ExtendedSize = 157;
    static constexpr int NameSize = 128;
    static constexpr int BarcodeDigits = 16;
    static constexpr qint64 MaxKopecks = 9999999999999999LL;
    static constexpr qint64 MaxMarking = 0xFFFF;

    // Why a row has no exact record.
    enum Problem { NoProblem, BarcodeNotDigits, BarcodeTooLong, PriceOutOfRange };

    // Takes a 152- or 157-byte record.
    static Commodity25Row decode(const QByteArray &record);
    // The record of `row`, or an empty array when problem(row) is not
    // NoProblem: nothing half-right is ever produced.
    static QByteArray encode(const Commodity25Row &row, bool extended);
    static Problem problem(const Commodity25Row &row);

    // Text of decimal digits only (an empty text is the barcode 0).
    static bool isDigits(const QString &text);
    // Digits whose value the 16-digit field holds.
    static bool barcodeFits(const QString &digits);

    // The name as the device gives it back: through the code page, cut to
    // the field and trimmed as a read trims it.
    static QString storedName(const QString &name);
    // The name loses characters to the code page (guillemets, which become
    // quotation marks, count as changed; the cut and the trim do not).
    static bool codePageChanges(const QString &name);
    // The name does not fit the field and is cut.
    static bool nameIsCut(const QString &name);
    // The first character of `name` that the code page cannot hold at all
    // (a surrogate pair as one), or an empty text.
    static QString unheldCharacter(const QString &name);
};

#endif // COMMODITY25RECORD_H
