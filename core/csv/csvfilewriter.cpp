/*
 * Turns rows of text into quoted CSV bytes and passes them to a file in chunks. open() has to
 * succeed first: while `file` is null, write() and commit() just answer false. write() of rows
 * runs encode(), which fills one buffer through encodeValue() and hands it to the byte overload of
 * write() whenever the next value might not fit. commit() ends the work and drops `file`, so a
 * further write() needs another open().
 */
#include "core/csv/csvfilewriter.h"

#include "core/csv/cp1251.h"
#include "core/csv/fileerrortext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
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

// Why the file cannot be written at all, told before trying: a folder in its
// place, or a folder of it that is missing or is a file. Empty when none holds.
QString unwritableReason(const QString &path)
{
    const QFileInfo target(path);
    if (target.isDir())
        return tr("на этом месте находится папка");
    // The absolute path gives a bare file name a folder to check too: the current one.
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return tr("папки «%1» нет").arg(fileName(folder.absoluteFilePath()));
    if (!folder.isDir())
        return tr("«%1» — не папка, а файл").arg(fileName(folder.absoluteFilePath()));
    // A file yet to be created is not writable to QFileInfo either, so only an existing one is
    // refused here.
    if (target.exists() && !target.isWritable())
        return tr("файл защищён от записи");
    return QString();
}

} // namespace

CsvFileWriter::CsvFileWriter(const QString &path, bool append) : path(path), append(append) {}

CsvFileWriter::~CsvFileWriter()
{
    // After a successful commit() `file` is null, the cast gives null and nothing is cancelled.
    if (auto *save = dynamic_cast<QSaveFile *>(file.get()))
        save->cancelWriting();
}

bool CsvFileWriter::open()
{
    const QString openFailed = tr("Не удалось открыть файл «%1» для записи: %2.");
    if (path.isEmpty()) {
        message = tr("Не задано имя файла для записи.");
        return false;
    }
    const QString reason = unwritableReason(path);
    if (!reason.isEmpty()) {
        message = openFailed.arg(fileName(path), reason);
        return false;
    }
    // Unbuffered: each chunk goes to the system at once, so a failure is seen
    // (and its errno taken) at the write that caused it.
    if (append)
        file = std::make_unique<QFile>(path);
    else
        file = std::make_unique<QSaveFile>(path);
    // Cleared so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (!file->open(append ? mode | QIODevice::Append : mode)) {
        // Copied at once, since the calls that build the message may change errno.
        const int systemError = errno;
        message = openFailed.arg(fileName(path), fileErrorText(systemError, file->error()));
        file.reset();
        return false;
    }
    return true;
}

bool CsvFileWriter::fail(const QString &text, int systemError, QFileDevice::FileError error)
{
    message = text.arg(fileName(path), fileErrorText(systemError, error));
    return false;
}

bool CsvFileWriter::write(const char *bytes, qsizetype size)
{
    if (!file)
        return false;
    errno = 0;
    // A short write counts as a failure too.
    if (file->write(bytes, size) == size)
        return true;
    return fail(tr("Не удалось записать файл «%1»: %2."), errno, file->error());
}

bool CsvFileWriter::write(const QList<QStringList> &rows)
{
    return encode(rows, [this](const char *bytes, qsizetype size) { return write(bytes, size); });
}

bool CsvFileWriter::commit()
{
    if (!file)
        return false;
    auto *save = dynamic_cast<QSaveFile *>(file.get());
    errno = 0;
    // Appended bytes are already in the file, as it is unbuffered; only a QSaveFile has a
    // replacement to make here.
    if (save ? save->commit() : file->flush()) {
        file.reset();
        return true;
    }
    return fail(tr("Не удалось записать файл «%1»: %2."), errno, file->error());
}

char *CsvFileWriter::encodeValue(char *out, QStringView value, const uchar *table)
{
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
    return out;
}

char *CsvFileWriter::encodeBytes(char *out, const char *bytes, qsizetype size)
{
    *out++ = '"';
    for (const char *end = bytes + size; bytes < end; ++bytes) {
        // A quote gets its twin here and itself from the shared line below: a"b becomes "a""b".
        if (*bytes == '"') {
            *out++ = '"';
        } else if (*bytes == '\n') {
            *out++ = '\r';
        }
        *out++ = *bytes;
    }
    *out++ = '"';
    return out;
}

char *CsvFileWriter::encodeNumber(char *out, qint64 value)
{
    *out++ = '"';
    quint64 magnitude = quint64(value);
    if (value < 0) {
        *out++ = '-';
        // Negated as unsigned, because the lowest qint64 has no positive counterpart: its
        // magnitude 9223372036854775808 fits only quint64.
        magnitude = 0 - magnitude;
    }
    char digits[20];
    int n = 0;
    // Digits come out lowest first (305 gives 5, 0, 3) and are copied backwards; the test at the
    // end lets zero keep its one digit.
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0)
        *out++ = digits[--n];
    *out++ = '"';
    return out;
}

bool CsvFileWriter::encode(const QList<QStringList> &rows,
                           const std::function<bool(const char *, qsizetype)> &flush)
{
    const uchar *const table = cp1251().fromUnicode;
    // A short table gets a buffer of its worst-case size rather than a whole
    // chunk, which would cost more to fill than the encoding itself.
    qsizetype bound = 0;
    // Stops counting at a full chunk, so a long table is not walked twice. One row of "ab" and "c"
    // gives 2 + 9 + 7 = 18, raised to 64 below.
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
        // Flushed before any resize, which may move the buffer and leave `out` dangling. When the
        // very first value exceeds the buffer, flush gets zero bytes and must accept that.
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
            out = encodeValue(out, value, table);
        }
        // Matters for a row without values, which reserved nothing above; after a value its own
        // five spare bytes already cover CR LF.
        if (!reserve(2))
            return false;
        *out++ = '\r';
        *out++ = '\n';
    }
    // With no rows at all flush is never called and the result is true.
    return out == buffer.data() || flush(buffer.data(), out - buffer.data());
}
