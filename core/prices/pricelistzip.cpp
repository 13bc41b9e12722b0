/*
 * Unpacks single members of a zip archive held in memory. The constructor opens the archive once;
 * contains and read then share its current-member position, so read selects its member itself and
 * does not depend on an earlier contains. A failed read leaves `data` empty and a message in
 * *error.
 */
#include "core/prices/pricelistzip.h"

#include "core/prices/fileexcerpt.h"
#include "core/prices/pricelistlimits.h"

#include <QCoreApplication>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PriceListZip", text);
}

} // namespace

// The buffer reads from m_bytes, the object's own copy, and m_zip reads from the buffer, so the
// members must stay declared in this order.
PriceListZip::PriceListZip(const QByteArray &bytes) : m_bytes(bytes), m_buffer(&m_bytes)
{
    m_buffer.open(QIODevice::ReadOnly);
    m_zip = std::make_unique<QuaZip>(&m_buffer);
    m_open = m_zip->open(QuaZip::mdUnzip);
}

PriceListZip::~PriceListZip()
{
    if (m_open)
        m_zip->close();
}

bool PriceListZip::contains(const QString &name) const
{
    return m_open && m_zip->setCurrentFile(name);
}

bool PriceListZip::read(const QString &name, QByteArray *data, QString *error) const
{
    data->clear();
    if (!m_open || !m_zip->setCurrentFile(name)) {
        *error = tr("в архиве нет части «%1»").arg(fileExcerpt(name));
        return false;
    }
    QuaZipFileInfo64 info;
    if (!m_zip->getCurrentFileInfo(&info)) {
        *error = tr("часть «%1» архива повреждена").arg(fileExcerpt(name));
        return false;
    }
    const qint64 limit = PriceListLimits::maxMemberBytes;
    // A member that admits to being too large is refused before anything is unpacked.
    if (info.uncompressedSize > quint64(limit)) {
        *error = tr("часть «%1» архива распаковывается в %2 МБ, больше допустимых %3 МБ")
                     .arg(fileExcerpt(name), QString::number(info.uncompressedSize / (1024 * 1024)),
                          QString::number(limit / (1024 * 1024)));
        return false;
    }
    QuaZipFile file(m_zip.get());
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            tr("часть «%1» архива не открывается (архив повреждён или зашифрован)").arg(fileExcerpt(name));
        return false;
    }
    // The header's size may lie: what is unpacked is counted, not trusted.
    data->reserve(int(qMin<quint64>(info.uncompressedSize, quint64(limit))));
    constexpr qint64 chunk = 1 << 16;
    for (;;) {
        // One byte past the limit may be asked for: a member of exactly `limit` bytes passes,
        // while a longer one shows itself by that extra byte. `room` thus stays at least 1.
        const qint64 room = limit + 1 - data->size();
        const QByteArray piece = file.read(qMin(chunk, room));
        if (piece.isEmpty())
            break;
        data->append(piece);
        if (data->size() > limit) {
            data->clear();
            *error = tr("часть «%1» архива распаковывается больше чем в %2 МБ")
                         .arg(fileExcerpt(name), QString::number(limit / (1024 * 1024)));
            return false;
        }
    }
    // An empty piece means either the end or an error. The code is taken before close() replaces
    // it with its own result, which is where a checksum mismatch shows.
    const bool failed = file.getZipError() != UNZ_OK;
    file.close();
    if (failed || file.getZipError() != UNZ_OK) {
        data->clear();
        *error = tr("часть «%1» архива повреждена").arg(fileExcerpt(name));
        return false;
    }
    return true;
}
