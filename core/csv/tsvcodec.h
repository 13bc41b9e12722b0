#ifndef TSVCODEC_H
#define TSVCODEC_H

#include <QList>
#include <QString>
#include <QStringList>

// Blocks of cells as spreadsheets (LibreOffice Calc, Excel) put them on the
// clipboard and take them from it: cells separated by tabs, rows by line
// breaks, a line break after the last row. A cell holding a tab, a line
// break or a quote is quoted, its quotes doubled.
class TsvCodec
{
public:
    static QString encode(const QList<QStringList> &rows);
    // Takes "\n", "\r\n" and "\r" as line breaks; a line break at the end
    // ends the last row rather than starting an empty one. A quote opens a
    // quoted cell only at the cell's start, as the spreadsheets read it.
    static QList<QStringList> decode(const QString &text);
};

#endif // TSVCODEC_H
