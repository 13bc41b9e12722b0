/*
 * Joins CsvReader and CsvFileWriter to file handling and readable error messages. Reading by path
 * goes through tryReadCsvFile, which opens the file and passes it to readCsv. Both ways of output,
 * to a file and to a byte array, first scan the values with findUnencodable and go on only when it
 * finds nothing.
 */
#include "core/csv/csvfile.h"

#include "core/csv/cp1251.h"
#include "core/csv/csvfilewriter.h"
#include "core/csv/csvreader.h"
#include "core/csv/fileerrortext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CsvFile", text);
}

QString fileName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool fail(QString *errorMessage, const QString &message)
{
    if (errorMessage)
        *errorMessage = message;
    return false;
}

} // namespace

bool readCsv(QIODevice &device, QList<QStringList> &rows)
{
    CsvReader reader(device);
    if (reader.read(rows))
        return true;
    rows.clear();
    return false;
}

QList<QStringList> readCsvFile(const QString &path)
{
    QList<QStringList> rows;
    tryReadCsvFile(path, rows);
    return rows;
}

bool tryReadCsvFile(const QString &path, QList<QStringList> &rows, QString *errorMessage)
{
    rows.clear();
    QFile file(path);
    // Tested before the open so that a folder gets its own message instead of a system error.
    if (QFileInfo(path).isDir())
        return fail(errorMessage, tr("Не удалось открыть файл «%1»: это папка.").arg(fileName(path)));
    // Cleared here and again before reading, so that an error code left by an earlier call is not
    // reported as this file's.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const int systemError = errno;
        return fail(errorMessage, tr("Не удалось открыть файл «%1»: %2.")
                                      .arg(fileName(path), fileErrorText(systemError, file.error())));
    }
    errno = 0;
    if (!readCsv(file, rows)) {
        const int systemError = errno;
        return fail(errorMessage, tr("Не удалось прочитать файл «%1»: %2.")
                                      .arg(fileName(path), fileErrorText(systemError, file.error())));
    }
    return true;
}

bool writeCsvFile(const QString &path, const QList<QStringList> &rows, bool append, QString *errorMessage)
{
    if (path.isEmpty())
        return fail(errorMessage, tr("Не задано имя файла для записи."));
    int row = 0;
    int column = 0;
    if (findUnencodable(rows, &row, &column))
        return fail(errorMessage, tr("Файл «%1» не записан: в строке %2, столбце %3 есть символ «%4», "
                                     "которого нет в кодировке Windows-1251.")
                                      .arg(fileName(path))
                                      .arg(row + 1)
                                      .arg(column + 1)
                                      .arg(unencodableCharacter(rows.at(row).at(column))));
    CsvFileWriter writer(path, append);
    // The chain stops at the first step that fails, so commit() is reached only after the rows
    // were written in full, and the writer's message belongs to the failed step.
    if (writer.open() && writer.write(rows) && writer.commit())
        return true;
    return fail(errorMessage, writer.errorMessage());
}

bool findUnencodable(const QList<QStringList> &rows, int *row, int *column)
{
    const Cp1251 &tables = cp1251();
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &fields = rows.at(r);
        for (int c = 0; c < fields.size(); ++c) {
            for (const QChar ch : fields.at(c)) {
                // Checked by UTF-16 unit. A character stored as a surrogate pair is caught at its
                // first half, since the code page has no surrogates.
                if (!tables.canEncode(ch.unicode())) {
                    if (row)
                        *row = r;
                    if (column)
                        *column = c;
                    return true;
                }
            }
        }
    }
    return false;
}

QString unencodableCharacter(const QString &text)
{
    const Cp1251 &tables = cp1251();
    for (int i = 0; i < text.size(); ++i) {
        if (tables.canEncode(text.at(i).unicode()))
            continue;
        // Both halves of a pair are returned together, so that a message shows the whole
        // character; a lone surrogate is returned as one unit.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        return text.mid(i, pair ? 2 : 1);
    }
    return QString();
}

QByteArray encodeCsv(const QList<QStringList> &rows, bool *ok)
{
    const bool encodable = !findUnencodable(rows);
    if (ok)
        *ok = encodable;
    QByteArray bytes;
    if (encodable) {
        // The chunks are appended in memory, so the callback has no write error to report and
        // returns true.
        CsvFileWriter::encode(rows, [&bytes](const char *chunk, qsizetype size) {
            bytes.append(chunk, int(size));
            return true;
        });
    }
    return bytes;
}
