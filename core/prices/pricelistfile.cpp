/*
 * Loads a price list from disk and routes it by its first bytes: a zip signature leads to the
 * workbook readers, the old Excel signature to a refusal, and the rest is decoded as text. read()
 * first has readBytes() pull the content into memory, then fills one Result step by step. A
 * workbook's sheet names are read before a sheet is, since the choice of sheet depends on how many
 * there are. Failures in read() end in one lambda that turns a short reason into the full sentence
 * for the user.
 */
#include "core/prices/pricelistfile.h"

#include "core/csv/fileerrortext.h"
#include "core/prices/pricelistlimits.h"
#include "core/prices/pricelistmapping.h"
#include "core/prices/pricelistods.h"
#include "core/prices/pricelistxlsx.h"
#include "core/prices/pricelistzip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PriceListFile", text);
}

// Gives a fragment with a small first letter and no full stop, as read() sets it after a colon and
// adds the stop itself.
QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr("это папка");
    if (S_ISFIFO(mode))
        return tr("это канал (FIFO), а не обычный файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("это устройство, а не обычный файл");
    if (S_ISSOCK(mode))
        return tr("это сокет, а не обычный файл");
    return tr("это не обычный файл");
}

// Whole mebibytes, rounded down: the limit of 134217728 bytes gives "128".
QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

// `bytes` is emptied at the start and again when a later step fails, so a false return leaves no
// half-read content with the caller.
bool PriceListFile::readBytes(const QString &path, QByteArray *bytes, QString *reason)
{
    bytes->clear();
    // Opened without waiting, then checked: a FIFO with no writer must not
    // hold the open, and /dev/zero must not be read for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = fileErrorText(errno, QFileDevice::OpenError);
        return false;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int systemError = errno;
        *reason = S_ISREG(status.st_mode) ? fileErrorText(systemError, QFileDevice::OpenError)
                                          : notRegular(status.st_mode);
        ::close(fd);
        return false;
    }
    const qint64 limit = PriceListLimits::maxFileBytes;
    if (status.st_size > limit) {
        ::close(fd);
        *reason = tr("файл больше %1 МБ").arg(megabytes(limit));
        return false;
    }
    // Once opened, the QFile owns the descriptor and closes it on leaving the function; the
    // returns above have to close it by hand.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = fileErrorText(0, file.error());
        return false;
    }
    // Cleared so that a read error is not explained by a code left over from an earlier call.
    errno = 0;
    // Read in pieces of the size the file had, as one read of the limit
    // would take its 128 MiB for every file; the size is checked again on
    // what was read, as the file may grow meanwhile.
    const qint64 piece = qMin<qint64>(status.st_size, limit) + 1;
    for (;;) {
        // The total may reach limit + 1 bytes and no more: that one extra byte is what shows the
        // file to be too large. A file of 1000 bytes is asked for in pieces of 1001, so the first
        // read normally takes it whole and the second, empty, ends the loop.
        const QByteArray got = file.read(qMin(piece, limit + 1 - bytes->size()));
        if (got.isEmpty())
            break;
        bytes->append(got);
        if (bytes->size() > limit)
            break;
    }
    if (file.error() != QFileDevice::NoError) {
        *reason = fileErrorText(errno, file.error());
        bytes->clear();
        return false;
    }
    if (bytes->size() > limit) {
        bytes->clear();
        *reason = tr("файл больше %1 МБ").arg(megabytes(limit));
        return false;
    }
    return true;
}

PriceListFile::Result PriceListFile::read(const QString &path, const Options &options)
{
    Result result;
    const QString shown = QDir::toNativeSeparators(path);
    // Drops the sheet but keeps what was already learnt, such as the kind and the sheet names.
    const auto fail = [&](const QString &reason) {
        result.ok = false;
        result.error = tr("Не удалось прочитать прайс-лист «%1»: %2.").arg(shown, reason);
        result.sheet = PriceListSheet();
        return result;
    };
    QByteArray bytes;
    QString reason;
    if (!readBytes(path, &bytes, &reason))
        return fail(reason);
    if (bytes.startsWith("\xD0\xCF\x11\xE0"))
        return fail(tr("файлы Excel 97–2003 (.xls) не читаются; сохраните его как .xlsx, .ods или CSV"));

    // The second signature is that of an archive with no members; it goes this way too, not to the
    // text reader.
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06")) {
        const PriceListZip zip(bytes);
        bytes.clear();
        if (!zip.isOpen())
            return fail(tr("архив повреждён"));
        const bool xlsx = zip.contains(QStringLiteral("xl/workbook.xml"));
        if (!xlsx && !zip.contains(QStringLiteral("content.xml")))
            return fail(tr("это архив, но не книга Excel (.xlsx) и не таблица OpenDocument (.ods)"));
        result.kind = xlsx ? Kind::Xlsx : Kind::Ods;
        const bool named = xlsx ? PriceListXlsx::sheetNames(zip, &result.sheetNames, &reason)
                                : PriceListOds::sheetNames(zip, &result.sheetNames, &reason);
        if (!named)
            return fail(reason);
        const auto readSheet = [&](int sheet) {
            result.sheetIndex = sheet;
            return xlsx ? PriceListXlsx::readSheet(zip, sheet, &result.sheet, &reason)
                        : PriceListOds::readSheet(zip, sheet, &result.sheet, &reason);
        };
        if (options.sheet >= 0) {
            // An index past the end reads the last sheet: 7 in a workbook of three becomes 2.
            if (!readSheet(qMin(options.sheet, int(result.sheetNames.size()) - 1)))
                return fail(reason);
        } else {
            // A title page or notes often come first.
            bool found = false;
            for (int sheet = 0; sheet < result.sheetNames.size() && !found; ++sheet) {
                if (!readSheet(sheet))
                    return fail(reason);
                found = PriceListMapping::findHeaderRow(result.sheet) >= 0;
            }
            // With no header anywhere, the loop leaves the last sheet in `result`, so the first
            // one has to be read again.
            if (!found && !readSheet(0))
                return fail(reason);
        }
        result.ok = true;
        return result;
    }

    result.kind = Kind::Text;
    result.encoding = options.encoding == PriceListCsv::Encoding::Auto ? PriceListCsv::detectEncoding(bytes)
                                                                       : options.encoding;
    const QString text = PriceListCsv::decode(bytes, result.encoding);
    bytes.clear();
    // A NUL has no place in CSV text; it marks binary data, or text in a two-byte encoding that
    // Encoding does not offer.
    if (text.contains(QChar(0)))
        return fail(tr("это не текстовый файл и не книга .xlsx или .ods"));
    result.separator = options.separator.isNull() ? PriceListCsv::detectSeparator(text) : options.separator;
    result.sheet = PriceListCsv::parse(text, result.separator);
    if (result.sheet.rows.size() >= PriceListLimits::maxRows)
        return fail(tr("в файле больше %1 строк").arg(PriceListLimits::maxRows));
    // The parser is declared to stop once it holds more than maxCells values, so the count here
    // tells a list cut short from a whole one.
    qint64 cells = 0;
    for (const QStringList &row : qAsConst(result.sheet.rows))
        cells += row.size();
    if (cells > PriceListLimits::maxCells)
        return fail(tr("в файле больше %1 ячеек").arg(PriceListLimits::maxCells));
    result.ok = true;
    return result;
}
