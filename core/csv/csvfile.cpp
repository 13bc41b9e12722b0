#include "core/csv/csvfile.h"

#include "core/csv/cp1251.h"
#include "core/csv/csvreader.h"
#include "core/csv/fileerrortext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;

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

// Encodes rows chunk by chunk; flush(const char *, qsizetype) takes each chunk and
// answers false to stop.
template <typename Flush> bool encodeRows(const QList<QStringList> &rows, Flush flush)
{
    const uchar *const table = cp1251().fromUnicode;
    // A short table gets a buffer of its worst-case size rather than a whole
    // chunk, which would cost more to fill than the encoding itself.
    qsizetype bound = 0;
    for (int r = 0; r < rows.size() && bound < ChunkSize; ++r) {
        bound += 2;
        for (const QString &value : rows.at(r))
            bound += 2 * qsizetype(value.size()) + 5;
    }
    std::vector<char> buffer(size_t(qBound<qsizetype>(64, bound, ChunkSize)));
    char *out = buffer.data();
    auto reserve = [&](qsizetype needed) {
        if (buffer.data() + buffer.size() - out >= needed)
            return true;
        if (!flush(buffer.data(), out - buffer.data()))
            return false;
        if (qsizetype(buffer.size()) < needed)
            buffer.resize(size_t(needed));
        out = buffer.data();
        return true;
    };
    for (const QStringList &row : rows) {
        bool first = true;
        for (const QString &value : row) {
            // Worst case: every character doubled, the quotes, ";", the row's CR LF.
            if (!reserve(2 * qsizetype(value.size()) + 5))
                return false;
            if (!first)
                *out++ = ';';
            first = false;
            *out++ = '"';
            for (const QChar ch : value) {
                const char16_t u = ch.unicode();
                if (u >= 0x80) {
                    *out++ = char(table[u]);
                } else if (u == '"') {
                    *out++ = '"';
                    *out++ = '"';
                } else if (u == '\n') {
                    *out++ = '\r';
                    *out++ = '\n';
                } else {
                    *out++ = char(u);
                }
            }
            *out++ = '"';
        }
        if (!reserve(2))
            return false;
        *out++ = '\r';
        *out++ = '\n';
    }
    return out == buffer.data() || flush(buffer.data(), out - buffer.data());
}

// On failure *systemError holds the errno value of the failed write (0 when the
// system told none): the device's own error text is the system's, not the user's.
bool writeRows(QIODevice &device, const QList<QStringList> &rows, int *systemError)
{
    return encodeRows(rows, [&device, systemError](const char *bytes, qsizetype size) {
        errno = 0;
        if (device.write(bytes, size) == size)
            return true;
        *systemError = errno;
        return false;
    });
}

// Why the file cannot be written at all, told before trying: a folder in its
// place, or a folder of it that is missing or is a file. Empty when none holds.
QString unwritableReason(const QString &path)
{
    const QFileInfo target(path);
    if (target.isDir())
        return tr("на этом месте находится папка");
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return tr("папки «%1» нет").arg(fileName(folder.absoluteFilePath()));
    if (!folder.isDir())
        return tr("«%1» — не папка, а файл").arg(fileName(folder.absoluteFilePath()));
    if (target.exists() && !target.isWritable())
        return tr("файл защищён от записи");
    return QString();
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
    if (QFileInfo(path).isDir())
        return fail(errorMessage, tr("Не удалось открыть файл «%1»: это папка.").arg(fileName(path)));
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
    const QString openFailed = tr("Не удалось открыть файл «%1» для записи: %2.");
    const QString writeFailed = tr("Не удалось записать файл «%1»: %2.");
    const QString reason = unwritableReason(path);
    if (!reason.isEmpty())
        return fail(errorMessage, openFailed.arg(fileName(path), reason));
    // Unbuffered: each chunk goes to the system at once, so a failure is seen
    // (and its errno taken) at the write that caused it.
    int systemError = 0;
    if (append) {
        QFile file(path);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            systemError = errno;
            return fail(errorMessage,
                        openFailed.arg(fileName(path), fileErrorText(systemError, file.error())));
        }
        if (!writeRows(file, rows, &systemError))
            return fail(errorMessage,
                        writeFailed.arg(fileName(path), fileErrorText(systemError, file.error())));
        return true;
    }
    // The new content goes to a temporary file that replaces the old one only
    // when complete, so a failure leaves the old file as it was.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        systemError = errno;
        return fail(errorMessage, openFailed.arg(fileName(path), fileErrorText(systemError, file.error())));
    }
    if (!writeRows(file, rows, &systemError)) {
        const QFileDevice::FileError error = file.error();
        file.cancelWriting();
        return fail(errorMessage, writeFailed.arg(fileName(path), fileErrorText(systemError, error)));
    }
    errno = 0;
    if (!file.commit()) {
        systemError = errno;
        return fail(errorMessage, writeFailed.arg(fileName(path), fileErrorText(systemError, file.error())));
    }
    return true;
}

bool findUnencodable(const QList<QStringList> &rows, int *row, int *column)
{
    const Cp1251 &tables = cp1251();
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &fields = rows.at(r);
        for (int c = 0; c < fields.size(); ++c) {
            for (const QChar ch : fields.at(c)) {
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
        encodeRows(rows, [&bytes](const char *chunk, qsizetype size) {
            bytes.append(chunk, int(size));
            return true;
        });
    }
    return bytes;
}
