#ifndef PRICELISTZIP_H
#define PRICELISTZIP_H

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <memory>

class QuaZip;

// The members of a spreadsheet's zip archive, read from the archive's bytes
// in memory. A member is never unpacked past PriceListLimits::maxMemberBytes,
// whatever its header says: a zip bomb ends with a message, not with the
// memory spent.
class PriceListZip
{
public:
    explicit PriceListZip(const QByteArray &bytes);
    ~PriceListZip();
    PriceListZip(const PriceListZip &) = delete;
    PriceListZip &operator=(const PriceListZip &) = delete;

    // False when the bytes are no zip archive.
    bool isOpen() const { return m_open; }
    bool contains(const QString &name) const;
    // The unpacked member; false with `error` (Russian) when it is missing,
    // damaged or too large.
    bool read(const QString &name, QByteArray *data, QString *error) const;

private:
    QByteArray m_bytes;
    mutable QBuffer m_buffer;
    std::unique_ptr<QuaZip> m_zip;
    bool m_open = false;
};

#endif // PRICELISTZIP_H
