#ifndef CSVREADER_H
#define CSVREADER_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <vector>

class QIODevice;

// One pass over the file's bytes, read in chunks. A field is always parsed from
// one contiguous stretch of the buffer: when a field runs past the bytes read so
// far, the rest of the buffer moves to its front, more is read and the field is
// parsed again from its start.
//
// The file is Windows-1251 unless it is UTF-8, as most editors save it today:
// it starts with a byte order mark, or the bytes from its first non-ASCII byte
// on (64 of them, or all up to the end of the file) are well-formed UTF-8, as
// Windows-1251 Cyrillic text practically never is. Before that byte the file is
// ASCII, which both read alike; separators, quotes and line breaks are ASCII
// bytes in both, so fields are found by bytes either way.
class CsvReader
{
public:
    explicit CsvReader(QIODevice &device);
    // Reads the device in the given encoding, without a byte order mark: a
    // stretch of a file whose encoding is known.
    CsvReader(QIODevice &device, bool utf8);

    // Whether a reader takes the device's bytes as UTF-8 (reads the device).
    static bool readsAsUtf8(QIODevice &device);
    // A value's bytes as the reader decodes them: a line break becomes one LF.
    static QString decode(const char *from, const char *to, bool utf8);
    // The spaces around a value that is not quoted, which the reader drops
    // (U+0020 and U+00A0): past those at `from`, and the end of the bytes
    // before `to` without those that end them.
    static const uchar *skipSpaces(const uchar *from, const uchar *to, bool utf8);
    static const uchar *trimSpaces(const uchar *from, const uchar *to, bool utf8);

    // False when the device fails; rows then hold what was read before.
    bool read(QList<QStringList> &rows);

private:
    enum class End { Field, Row, File };
    enum class Parse { Done, NeedMore };
    static constexpr qsizetype ChunkSize = 1 << 20;
    static constexpr qsizetype MinChunkSize = 1 << 12;
    // A pipe or socket gives at most this much a read anyway.
    static constexpr qsizetype SequentialChunkSize = 1 << 16;
    static constexpr qsizetype Slack = 8;

    qsizetype capacity() const { return qsizetype(m_buffer.size()) - Slack; }
    bool fill();
    void detectEncoding();
    const uchar *data() const { return reinterpret_cast<const uchar *>(m_buffer.data()); }
    Parse parseField(QString &field, End &end);
    Parse parseQuoted(const uchar *from, QString &field, End &end);
    const uchar *skipSpaces(const uchar *from, const uchar *to) const
    {
        return skipSpaces(from, to, m_encoding == Encoding::Utf8);
    }
    const uchar *trimSpaces(const uchar *from, const uchar *to) const
    {
        return trimSpaces(from, to, m_encoding == Encoding::Utf8);
    }
    QString makeField(const uchar *from, const uchar *to);
    QString makeUnquoted(const uchar *from, const uchar *to);
    QString decodeNew(const uchar *from, const uchar *to) const;
    int decodeInto(QChar *out, const uchar *from, const uchar *to) const;
    QString joinPieces() const;

    QIODevice &m_device;
    std::vector<char> m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_eof = false;
    enum class Encoding { Undecided, Cp1251, Utf8 };
    Encoding m_encoding = Encoding::Undecided;
    bool m_markChecked = false;
    bool m_awaitingEncoding = false;
    // Single bytes to UTF-16: Windows-1251, or ASCII only once the file is UTF-8.
    const char16_t *m_table;

    // A quoted value split by runs of quotes: each piece of bytes is followed by
    // the number of quotes the run stands for.
    struct Piece
    {
        const uchar *from;
        const uchar *to;
        int quotes;
    };
    QVarLengthArray<Piece, 16> m_pieces;

    // Short values repeat in almost every row ("0", "1", prices, codes): each is
    // decoded once and shared. Direct-mapped by the bytes. A value takes a slot
    // only when it comes again while it is the slot's candidate, so values seen
    // once (ids) pass by without cost, and a slot that keeps hitting is not given
    // up to a newcomer.
    static constexpr int CacheBits = 13;
    static constexpr int CacheSize = 1 << CacheBits;
    struct Slot
    {
        quint64 key = 0;
        quint64 candidate = 0;
        QString value;
        qint16 length = -1;
        qint16 candidateLength = -1;
        int hits = 0;
    };
    std::vector<Slot> m_slots;
    static constexpr int CacheAfter = 512;
    int m_uncachedLookups = 0;
    struct ColumnStats
    {
        int lookups = 0;
        int hits = 0;
        uint skipped = 0;
    };
    static constexpr int TrackedColumns = 64;
    ColumnStats m_columnStats[TrackedColumns];
    ColumnStats m_otherColumns;
    int m_column = 0;
    QString m_single[256];
    const QString m_empty = QString(QLatin1String(""));
};

#endif // CSVREADER_H
