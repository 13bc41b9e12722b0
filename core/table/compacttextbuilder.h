#ifndef COMPACTTEXTBUILDER_H
#define COMPACTTEXTBUILDER_H

#include "core/table/compacttext.h"

// Makes many CompactTexts into few large blocks (a read from the device or a
// file's open makes a million names): a text goes to the end of the current
// block, a new block is started when it does not fit, and a text longer
// than a block gets one of its own. Texts inside the value take no block.
// The texts it made stay valid after the builder is gone. One thread at a
// time uses a builder; the texts it made may be copied and read on any.
class CompactTextBuilder
{
public:
    static constexpr int defaultBlockSize = 256 * 1024;

    explicit CompactTextBuilder(int blockSize = defaultBlockSize);
    ~CompactTextBuilder();
    CompactTextBuilder(const CompactTextBuilder &) = delete;
    CompactTextBuilder &operator=(const CompactTextBuilder &) = delete;

    CompactText add(QStringView text);
    // A text in Windows-1251 bytes, taken as they are when every byte stands
    // for a character of its own (CompactText::ownByte); false otherwise,
    // with `out` left as it was.
    bool addCp1251(const char *bytes, int size, CompactText &out);
    // The same for bytes the caller has checked (every one an ownByte): a
    // million names are not checked twice.
    CompactText addOwnBytes(const char *bytes, int size);

    // The blocks this builder has allocated.
    int blockCount() const { return m_blocks; }

private:
    // Room for `bytes` bytes aligned to `align`: the block (with a
    // reference for the text) and the offset in it.
    CompactText::Block *place(qsizetype bytes, int align, quint32 &offset);

    int m_blockSize;
    CompactText::Block *m_block = nullptr; // the one being filled; the builder holds a reference
    quint32 m_used = 0;
    int m_blocks = 0;
};

#endif // COMPACTTEXTBUILDER_H
