#ifndef FILEREWRITE_H
#define FILEREWRITE_H

#include <QString>
#include <QVector>

// A cell of a file taken over what was read whose text differs from the
// device's value only as a spreadsheet rewrites values when it opens and
// saves a file: a leading «+» or leading zeros dropped, a number turned into
// E-notation or a date, a long number rounded to 15 digits. Such a change is
// shown before the file is taken, and by default the device's value stays.
struct FileRewrite
{
    QString table;  // the table's name
    int record = 0; // the record number (the file's Id)
    QString column; // the file's column
    QString device; // the device's value, as a file holds it
    QString file;   // the file's text

    // `file` is `device` as a spreadsheet rewrites it (the two differ).
    static bool bySpreadsheet(const QString &device, const QString &file);
    // One line for a list: table, record, column, both values.
    QString text() const;
    // The list, up to `shown` lines and a count of the rest.
    static QString listText(const QVector<FileRewrite> &rewrites, int shown);
};

#endif // FILEREWRITE_H
