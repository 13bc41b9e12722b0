/*
 * Stores a text in one of three forms and reads it back: bytes inside the value, bytes in a
 * counted block, or UTF-16 in a counted block. The constructors choose the form, and m_tag records
 * it for every later read, copy and comparison. Copies share a block by raising its count, moves
 * hand the reference over and empty the source, and the last release frees the block. An empty
 * text is all zeros, not inline and without a block, so code that touches the block must allow for
 * null.
 */
#include "core/table/compacttext.h"

#include "core/csv/cp1251.h"

#include <algorithm>
#include <new>

namespace {

// Marks the bytes that survive a trip to Unicode and back. A nonzero byte whose table entry is 0
// is not its own, as 0 belongs to byte 0.
struct OwnBytes
{
    bool own[256];

    OwnBytes()
    {
        const Cp1251 &table = cp1251();
        for (int b = 0; b < 256; ++b) {
            const char16_t u = table.toUnicode[b];
            own[b] = table.fromUnicode[u] == b && (u != 0 || b == 0);
        }
    }
};

const OwnBytes &ownBytes()
{
    static const OwnBytes table;
    return table;
}

} // namespace

CompactText::Block *CompactText::Block::create(qsizetype bytes, int references)
{
    // Header and characters share one allocation, which is why release calls the destructor by
    // hand and then frees the raw memory.
    void *memory = ::operator new(sizeof(Block) + size_t(bytes));
    auto *block = new (memory) Block;
    block->ref.storeRelaxed(references);
    block->capacity = quint32(bytes);
    return block;
}

void CompactText::Block::release(Block *block)
{
    // deref answers false when the count reaches zero, so only the last holder frees. Null is
    // accepted, as empty texts have no block.
    if (block && !block->ref.deref()) {
        block->~Block();
        ::operator delete(block);
    }
}

const char16_t *CompactText::byteTable()
{
    return cp1251().toUnicode;
}

bool CompactText::ownByte(uchar b)
{
    return ownBytes().own[b];
}

CompactText::CompactText(Block *block, quint32 offset, int size, bool wide) noexcept
{
    std::memcpy(m_bytes, &block, sizeof block);
    std::memcpy(m_bytes + sizeof block, &offset, sizeof offset);
    // The size is split into 24 low bits here and 6 high bits in the tag. For 70000 (0x11170) the
    // bytes are 0x70, 0x11 and 0x01, and the tag adds nothing; UTF-16 sets its top bit.
    m_bytes[12] = uchar(size);
    m_bytes[13] = uchar(size >> 8);
    m_bytes[14] = uchar(size >> 16);
    m_tag = quint8(((size >> 24) & sizeBits) | (wide ? wideFlag : 0));
}

void CompactText::setInline(const char *bytes, int size)
{
    // clear() drops no reference, so this is only for a value that holds no block. It also zeroes
    // the bytes the text does not fill.
    clear();
    if (size == 0)
        return; // the empty text has one form, all zeros
    std::memcpy(m_bytes, bytes, size_t(size));
    m_tag = quint8(inlineFlag | size);
}

CompactText::CompactText(QStringView text) : CompactText()
{
    // The cut comes before the choice of form, so only the characters that are kept decide whether
    // single bytes will do.
    const int n = int(qMin(text.size(), qsizetype(maxSize)));
    if (n == 0)
        return;
    const Cp1251 &table = cp1251();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    bool single = true;
    for (int i = 0; i < n && single; ++i)
        single = table.canEncode(units[i]);
    if (single && n <= inlineBytes) {
        char bytes[inlineBytes];
        for (int i = 0; i < n; ++i)
            bytes[i] = char(table.fromUnicode[units[i]]);
        setInline(bytes, n);
        return;
    }
    // Reached by long texts, and by short ones with a character outside the code page. The block
    // starts with one reference, which the temporary below takes and moves into this value.
    Block *b = Block::create(single ? n : 2 * qsizetype(n), 1);
    if (single) {
        auto *out = reinterpret_cast<uchar *>(b->chars());
        for (int i = 0; i < n; ++i)
            out[i] = table.fromUnicode[units[i]];
    } else {
        std::memcpy(b->chars(), units, 2 * size_t(n));
    }
    *this = CompactText(b, 0, n, !single);
}

CompactText::CompactText(QLatin1String text) : CompactText()
{
    // A short ASCII text (a row's default) is made without a QString.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii && text.size() <= inlineBytes)
        setInline(text.data(), text.size());
    else
        *this = CompactText(QString(text));
}

CompactText::CompactText(const CompactText &other) noexcept
{
    copyFrom(other);
    if (!isInline()) {
        if (Block *b = block())
            b->ref.ref();
    }
}

CompactText::CompactText(CompactText &&other) noexcept
{
    copyFrom(other);
    // The source must forget the block, or its destructor would drop the reference that moved
    // here.
    other.clear();
}

CompactText &CompactText::operator=(const CompactText &other) noexcept
{
    // The copy holds its own reference before the old block is released, so assigning a text to
    // itself is harmless.
    CompactText copy(other);
    return *this = std::move(copy);
}

CompactText &CompactText::operator=(CompactText &&other) noexcept
{
    // Without this test a self-move would release the block and then clear the text.
    if (this != &other) {
        release();
        copyFrom(other);
        other.clear();
    }
    return *this;
}

CompactText::~CompactText()
{
    release();
}

void CompactText::release()
{
    if (!isInline())
        Block::release(block());
}

QChar *CompactText::decodeInto(QChar *out) const
{
    const int n = size();
    // `out` must have room for size() characters. An empty text has no data pointer to read from.
    if (n == 0)
        return out;
    if (!isSingleByte()) {
        std::memcpy(static_cast<void *>(out), data(), 2 * size_t(n));
        return out + n;
    }
    const auto *bytes = reinterpret_cast<const uchar *>(data());
    const char16_t *table = byteTable();
    for (int i = 0; i < n; ++i)
        out[i] = QChar(table[bytes[i]]);
    return out + n;
}

QString CompactText::toString() const
{
    const int n = size();
    if (n == 0)
        return QString();
    QString text(n, Qt::Uninitialized);
    decodeInto(text.data());
    return text;
}

void CompactText::appendTo(QString &out) const
{
    const int from = out.size();
    out.resize(from + size());
    decodeInto(out.data() + from);
}

QStringView CompactText::view(QVarLengthArray<QChar, 256> &scratch) const
{
    const int n = size();
    // This view points into the block and lasts only while a text holds it; the other one lasts as
    // long as `scratch` is left alone.
    if (!isSingleByte())
        return QStringView(reinterpret_cast<const QChar *>(data()), n);
    scratch.resize(n);
    decodeInto(scratch.data());
    return QStringView(scratch.constData(), n);
}

bool operator==(const CompactText &a, const CompactText &b)
{
    // Either form is canonical: a text fitting in single bytes is never
    // held in UTF-16, so texts of different forms differ.
    if (a.m_tag != b.m_tag)
        return false;
    // Equal tags also mean equal inline sizes, since the tag holds the whole size of an inline
    // text.
    if (a.isInline())
        return std::memcmp(a.m_bytes, b.m_bytes, size_t(a.size())) == 0;
    const int n = a.sharedSize();
    if (n != b.sharedSize())
        return false;
    const char *x = a.data();
    const char *y = b.data();
    // Copies share their characters and need no comparing. Two empty texts end here as well, both
    // with null pointers.
    return x == y || std::memcmp(x, y, size_t(a.byteCount())) == 0;
}

bool operator==(const CompactText &a, QStringView b)
{
    const int n = a.size();
    if (b.size() != n)
        return false;
    if (n == 0)
        return true;
    if (!a.isSingleByte())
        return std::memcmp(a.data(), b.utf16(), 2 * size_t(n)) == 0;
    const auto *bytes = reinterpret_cast<const uchar *>(a.data());
    const char16_t *table = CompactText::byteTable();
    const char16_t *units = reinterpret_cast<const char16_t *>(b.utf16());
    for (int i = 0; i < n; ++i) {
        // The stored byte is decoded rather than the other text encoded, so a character without a
        // byte simply differs.
        if (table[bytes[i]] != units[i])
            return false;
    }
    return true;
}
static_assert(sizeof(CompactText) == 16, "a text is 16 bytes in a row");
