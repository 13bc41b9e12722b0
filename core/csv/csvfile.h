#ifndef CSVFILE_H
#define CSVFILE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// The table file: code page Windows-1251 without byte order mark, ";" between
// fields, every field written in double quotes with inner quotes doubled, CR LF
// after every row and in place of every line feed inside a field. A row without
// fields is an empty line.
//
// Reading takes a file in UTF-8 as well, as most editors save one today: with a
// byte order mark, or when the first bytes read that are not ASCII are
// well-formed UTF-8. Writing is always Windows-1251.
//
// Reading accepts LF as well as CR LF. A field that starts with a quote may hold
// ";", doubled quotes and line breaks (each becomes one LF); it ends at an
// odd-length run of quotes followed by ";" or the end of the line, spaces between
// allowed. Any other field ends at the next ";" or the end of the line. Spaces
// (U+0020, U+00A0) outside the quotes are dropped, one quote at each end is
// removed and doubled quotes become one. An empty line gives an empty row.
//
// All functions are reentrant; none keeps state between calls.

// The rows of the file in file order; an empty list for a file that cannot be
// opened or read. Failure messages name the file and give the system's reason
// in Russian.
QList<QStringList> readCsvFile(const QString &path);

// As readCsvFile, but tells a file that cannot be opened or read (false, with a
// message naming the file) from one that holds no rows. rows is replaced.
bool tryReadCsvFile(const QString &path, QList<QStringList> &rows, QString *errorMessage = nullptr);

// Reads the rows from an open device, as readCsvFile does from a file; a read that
// gives no bytes ends the input (a file or a buffer, not a socket). False when the
// device reports an error; rows then hold nothing.
bool readCsv(QIODevice &device, QList<QStringList> &rows);

// Writes rows as given. append = false replaces the file atomically: on any
// failure the previous file stays as it was. append = true adds the rows at the
// end of the file (created when missing); a failure part way may leave some of
// them there. No rows give an empty file, or add nothing when appending. A value
// holding a character that Windows-1251 lacks is refused before anything is
// written. Returns false, with a message naming the file in errorMessage, on any
// failure.
bool writeCsvFile(const QString &path, const QList<QStringList> &rows, bool append,
                  QString *errorMessage = nullptr);

// The first character of text that Windows-1251 lacks (both halves of a
// surrogate pair); empty when there is none.
QString unencodableCharacter(const QString &text);

// Finds the first value (in row order, then column order) holding a character
// that Windows-1251 lacks. Returns true and sets *row and *column (0-based, either
// pointer may be null) when there is one; false when every value can be written.
bool findUnencodable(const QList<QStringList> &rows, int *row = nullptr, int *column = nullptr);

// The bytes writeCsvFile writes for rows. When a value holds a character that
// Windows-1251 lacks, the result is empty and *ok (if given) false.
QByteArray encodeCsv(const QList<QStringList> &rows, bool *ok = nullptr);

#endif // CSVFILE_H
