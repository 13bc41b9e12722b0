#ifndef MEMORYSTREAM_H
#define MEMORYSTREAM_H

#include <QString>

#include <cstdio>
#include <cstdlib>

// A FILE that writes into memory, for code that prints to stdout or stderr.
class MemoryStream
{
public:
    MemoryStream() : stream(open_memstream(&buffer, &size)) {}
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;
    ~MemoryStream()
    {
        std::fclose(stream);
        std::free(buffer);
    }

    FILE *file() const { return stream; }
    // Everything written so far, read as UTF-8.
    QString text()
    {
        std::fflush(stream);
        return QString::fromUtf8(buffer, int(size));
    }

private:
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream;
};

#endif // MEMORYSTREAM_H
