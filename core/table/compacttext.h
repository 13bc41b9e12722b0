#ifndef COMPACTTEXT_H
#define COMPACTTEXT_H

#include <QAtomicInt>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstring>

class CompactTextBuilder;

// A text of a table of up to a million rows, held in 16 bytes plus its
// characters: one byte a character when every character has a byte in
// Windows-1251 (the device's and the files' encoding), UTF-16 otherwise.
// Up to 15 such bytes (a barcode, a short name) live in the value itself;
// a longer text lives in a block of characters shared by many texts
// (CompactTextBuilder fills large ones) or in one of its own. A block is
// written once: no text's characters move or change while any text points
// at them, so copies of texts may be read on any thread.
//
// The form is canonical (single bytes whenever possible, inside the value
// when short), so two texts are equal exactly when their bytes are.
class CompactText
{
public:
    CompactText() noexcept { clear(); }
    // Implicit, as the QString fields it replaces took any text.
    CompactText(QStringView text);
    CompactText(const QString &text) : CompactText(QStringView(text)) {}
    CompactText(QLatin1String text);
    CompactText(const CompactText &other) noexcept;
    CompactText(CompactText &&other) noexcept;
    CompactText &operator=(const CompactText &other) noexcept;
    CompactText &operator=(CompactText &&other) noexcept;
    ~CompactText();

    int size() const { return isInline() ? m_tag & sizeBits : sharedSize(); }
    bool isEmpty() const { return size() == 0; }
    // One byte a character (Windows-1251) rather than UTF-16.
    bool isSingleByte() const { return (m_tag & wideFlag) == 0; }

    // The text's Windows-1251 bytes (size() of them) when it is held in
    // single bytes; null when it is held in UTF-16.
    const char *windows1251() const { return isSingleByte() ? data() : nullptr; }

    QString toString() const;
    void appendTo(QString &out) const;
    // Writes the size() characters to `out`; returns the end.
    QChar *decodeInto(QChar *out) const;
    // The text, decoded into `scratch` when it is held in single bytes.
    QStringView view(QVarLengthArray<QChar, 256> &scratch) const;

    // Whether `test` holds for any character (decoding none into memory).
    template <typename Test> bool anyOf(Test test) const
    {
        const int n = size();
        if (!isSingleByte()) {
            const auto *units = reinterpret_cast<const char16_t *>(data());
            for (int i = 0; i < n; ++i) {
                if (test(QChar(units[i])))
                    return true;
            }
            return false;
        }
        const auto *bytes = reinterpret_cast<const uchar *>(data());
        const char16_t *table = byteTable();
        for (int i = 0; i < n; ++i) {
            if (test(QChar(table[bytes[i]])))
                return true;
        }
        return false;
    }

    // Whether byte `b` of Windows-1251 stands for a character of its own
    // (one the code page maps back to the same byte).
    static bool ownByte(uchar b);

    friend bool operator==(const CompactText &a, const CompactText &b);
    friend bool operator!=(const CompactText &a, const CompactText &b) { return !(a == b); }
    friend bool operator==(const CompactText &a, QStringView b);
    friend bool operator!=(const CompactText &a, QStringView b) { return !(a == b); }
    friend bool operator==(const CompactText &a, const QString &b) { return a == QStringView(b); }
    friend bool operator!=(const CompactText &a, const QString &b) { return !(a == QStringView(b)); }

private:
    friend class CompactTextBuilder;

    // A block of characters with its reference count; the characters follow.
    struct Block
    {
        QAtomicInt ref;
        quint32 capacity;
        char *chars() { return reinterpret_cast<char *>(this + 1); }
        static Block *create(qsizetype bytes, int references);
        static void release(Block *block);
    };

    // The last byte: wideFlag, inlineFlag and the size's top six bits (a
    // text inside the value: its whole size). A text in a block: the
    // block's address, the offset of its characters (4 bytes) and the
    // size's low 24 bits (3 bytes) before it.
    static constexpr quint8 wideFlag = 0x80;
    static constexpr quint8 inlineFlag = 0x40;
    static constexpr quint8 sizeBits = 0x3F;
    static constexpr int inlineBytes = 15;
    // The most characters a text holds (a longer one is cut there).
    static constexpr int maxSize = (1 << 30) - 1;

    // A text in `block` (whose reference it takes over).
    CompactText(Block *block, quint32 offset, int size, bool wide) noexcept;
    void setInline(const char *bytes, int size);

    bool isInline() const { return (m_tag & inlineFlag) != 0; }
    Block *block() const
    {
        Block *b;
        std::memcpy(&b, m_bytes, sizeof b);
        return b;
    }
    quint32 offset() const
    {
        quint32 o;
        std::memcpy(&o, m_bytes + sizeof(Block *), sizeof o);
        return o;
    }
    int sharedSize() const
    {
        return int(uint(m_bytes[12]) | uint(m_bytes[13]) << 8 | uint(m_bytes[14]) << 16 |
                   uint(m_tag & sizeBits) << 24);
    }
    const char *data() const
    {
        if (isInline())
            return reinterpret_cast<const char *>(m_bytes);
        const Block *b = block();
        return b ? reinterpret_cast<const char *>(b + 1) + offset() : nullptr;
    }
    int byteCount() const { return isSingleByte() ? size() : 2 * size(); }
    static const char16_t *byteTable();
    void release();
    void clear()
    {
        std::memset(m_bytes, 0, sizeof m_bytes);
        m_tag = 0;
    }
    void copyFrom(const CompactText &other)
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        m_tag = other.m_tag;
    }

    alignas(8) uchar m_bytes[inlineBytes];
    quint8 m_tag;
};

Q_DECLARE_TYPEINFO(CompactText, Q_MOVABLE_TYPE);

#endif // COMPACTTEXT_H
