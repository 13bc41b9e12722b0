#ifndef PRICELISTCSV_H
#define PRICELISTCSV_H

#include "core/prices/pricelistsheet.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// A price list saved as text: CSV or TSV, in Windows-1251 or UTF-8 (with a
// byte order mark or not), its values separated by «;», «,» or tabs. What
// the file is written in is guessed and may be given instead, as the user
// corrects a wrong guess.
class PriceListCsv
{
public:
    enum class Encoding { Auto, Utf8, Cp1251 };

    // UTF-8 when the bytes carry its byte order mark or are well-formed
    // UTF-8 (as Windows-1251 Cyrillic practically never is); Windows-1251
    // otherwise.
    static Encoding detectEncoding(const QByteArray &bytes);
    // The text of `bytes` in `encoding` (Auto: detected), without a byte order mark.
    static QString decode(const QByteArray &bytes, Encoding encoding);
    // The separator the first lines use alike: the one that parts most of
    // them into the same number of values (quoted values aside); «;» when
    // the text tells nothing.
    static QChar detectSeparator(const QString &text);
    // The records of `text`, quotes as spreadsheets write them ("" inside
    // a quoted value is one quote; a value may span lines). Values are
    // trimmed of spaces around them and cut at PriceListLimits::maxCellLength;
    // the records stop once they hold more than maxCells values.
    static PriceListSheet parse(const QString &text, QChar separator);
};

#endif // PRICELISTCSV_H
