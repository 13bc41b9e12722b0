#ifndef CSVFILEWRITER_H
#define CSVFILEWRITER_H

#include <QCoreApplication>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

// Writes a CSV file as the program saves one (Windows-1251, every value
// quoted, ";" between values, CR LF) a part at a time, so that a table of a
// million rows is never in memory as text whole. Replacing, the rows go to a
// temporary file that takes the file's place only at commit(): a failure at
// any point, or a writer let go uncommitted, leaves the old file as it was.
// Appending, they go to the file's end (created when missing); a failure part
// way may leave some of them there. Every failure is kept as one message
// naming the file (errorMessage()).
class CsvFileWriter
{
public:
    explicit CsvFileWriter(const QString &path, bool append = false);
    ~CsvFileWriter();
    CsvFileWriter(const CsvFileWriter &) = delete;
    CsvFileWriter &operator=(const CsvFileWriter &) = delete;

    bool open();
    // Rows every character of which Windows-1251 holds (findUnencodable tells).
    bool write(const QList<QStringList> &rows);
    // Rows already encoded as the file holds them.
    bool write(const char *bytes, qsizetype size);
    bool commit();
    QString errorMessage() const { return message; }

    // The bytes of rows as the file holds them, a chunk at a time to flush
    // (which answers false to stop); false when it stopped.
    static bool encode(const QList<QStringList> &rows,
                       const std::function<bool(const char *, qsizetype)> &flush);

    // One value as the file holds it, quoted, at `out` (room for twice its
    // size and two): the end. `table`: cp1251().fromUnicode; every
    // character must have a byte.
    static char *encodeValue(char *out, QStringView value, const uchar *table);
    // The same for a value already in Windows-1251 bytes.
    static char *encodeBytes(char *out, const char *bytes, qsizetype size);
    // A whole number as QString::number writes it, quoted (room for 22).
    static char *encodeNumber(char *out, qint64 value);

private:
    bool fail(const QString &text, int systemError, QFileDevice::FileError error);

    QString path;
    bool append;
    std::unique_ptr<QFileDevice> file;
    QString message;
};

#endif // CSVFILEWRITER_H
