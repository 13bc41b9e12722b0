#include "shortreaddevice.h"

#include <algorithm>
#include <cstring>

ShortReadDevice::ShortReadDevice(const QByteArray &bytes, const QVector<int> &sizes)
    : bytes(bytes), sizes(sizes.isEmpty() ? QVector<int>{1} : sizes)
{
}

qint64 ShortReadDevice::bytesAvailable() const
{
    return bytes.size() - pos + QIODevice::bytesAvailable();
}

qint64 ShortReadDevice::readData(char *data, qint64 maxSize)
{
    const qint64 size = std::max(1, sizes.at(next));
    next = (next + 1) % sizes.size();
    const qint64 n = std::min({maxSize, size, qint64(bytes.size()) - pos});
    // No bytes only at the end: a reader takes an empty read as the end of input.
    if (n <= 0)
        return 0;
    std::memcpy(data, bytes.constData() + pos, size_t(n));
    pos += n;
    return n;
}

qint64 ShortReadDevice::writeData(const char *, qint64)
{
    return -1;
}
