/*
 * Packs the characters of many texts one after another into large blocks, so that most long texts
 * need no allocation of their own. Both ways in, UTF-16 and raw bytes, keep short texts inside the
 * value and ask place() for room for the rest, then write the characters there. The builder holds
 * one reference to the block it is filling and each text holds another, so texts outlive the
 * builder.
 */
#include "core/table/compacttextbuilder.h"

#include "core/csv/cp1251.h"
#include "core/table/freshmemory.h"

CompactTextBuilder::CompactTextBuilder(int blockSize) : m_blockSize(qMax(blockSize, 64)) {}

CompactTextBuilder::~CompactTextBuilder()
{
    CompactText::Block::release(m_block);
}

CompactText::Block *CompactTextBuilder::place(qsizetype bytes, int align, quint32 &offset)
{
    // The block being filled and m_used stay as they are, so later texts go on from there. The
    // text takes over the new block's only reference.
    if (bytes > m_blockSize / 4) {
        // A long text would leave much of a block unused: one of its own.
        ++m_blocks;
        offset = 0;
        return CompactText::Block::create(bytes, 1);
    }
    // UTF-16 must start at an even offset: with 17 bytes used it starts at 18, while single bytes
    // start at 17.
    quint32 at = (m_used + quint32(align - 1)) & ~quint32(align - 1);
    if (!m_block || at + quint64(bytes) > m_block->capacity) {
        // Drops only the builder's reference; the texts already placed keep the old block alive.
        CompactText::Block::release(m_block);
        m_block = CompactText::Block::create(m_blockSize, 1);
        // Filled whole: its pages come in one call, not a fault each.
        FreshMemory::populate(m_block->chars(), m_blockSize);
        ++m_blocks;
        at = 0;
    }
    m_used = at + quint32(bytes);
    // This reference is for the text about to be made, whose constructor does not add one.
    m_block->ref.ref();
    offset = at;
    return m_block;
}

CompactText CompactTextBuilder::add(QStringView text)
{
    const Cp1251 &table = cp1251();
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const int n = int(text.size());
    bool single = true;
    for (int i = 0; i < n && single; ++i)
        single = table.canEncode(units[i]);
    // The plain constructor deals with these: it keeps empty and short texts without a block and
    // cuts too long ones.
    if (n == 0 || (single && n <= CompactText::inlineBytes) || n > CompactText::maxSize)
        return CompactText(text);
    quint32 offset = 0;
    CompactText::Block *block = place(single ? n : 2 * qsizetype(n), single ? 1 : 2, offset);
    char *out = block->chars() + offset;
    if (single) {
        for (int i = 0; i < n; ++i)
            out[i] = char(table.fromUnicode[units[i]]);
    } else {
        std::memcpy(out, units, 2 * size_t(n));
    }
    return CompactText(block, offset, n, !single);
}

bool CompactTextBuilder::addCp1251(const char *bytes, int size, CompactText &out)
{
    // All bytes are checked before anything is stored, so `out` is unchanged on failure. A byte
    // that is not its own would break the rule that equal texts have equal bytes.
    for (int i = 0; i < size; ++i) {
        if (!CompactText::ownByte(uchar(bytes[i])))
            return false;
    }
    out = addOwnBytes(bytes, size);
    return true;
}

CompactText CompactTextBuilder::addOwnBytes(const char *bytes, int size)
{
    CompactText text;
    // The bytes are not checked here; the caller must know that each is its own.
    if (size <= CompactText::inlineBytes) {
        text.setInline(bytes, size);
        return text;
    }
    quint32 offset = 0;
    CompactText::Block *block = place(size, 1, offset);
    std::memcpy(block->chars() + offset, bytes, size_t(size));
    return CompactText(block, offset, size, false);
}
