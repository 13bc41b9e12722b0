#include "core/csv/csvreader.h"

#include "core/csv/cp1251.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr uchar Quote = '"';
constexpr uchar Separator = ';';

// Single bytes of a UTF-8 file: ASCII as is, any other byte (never a character
// by itself) the replacement character.
const char16_t *utf8SingleBytes()
{
    static const struct Table
    {
        char16_t units[256];
        Table()
        {
            for (int b = 0; b < 256; ++b)
                units[b] = b < 0x80 ? char16_t(b) : char16_t(QChar::ReplacementCharacter);
        }
    } table;
    return table.units;
}

// Length of the well-formed UTF-8 sequence of two to four bytes at `from`; 0 when
// the bytes there are none. *cut tells a sequence well-formed as far as `to` that
// runs past it.
int utf8SequenceLength(const uchar *from, const uchar *to, bool *cut)
{
    *cut = false;
    const uchar lead = *from;
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, no surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // No overlong forms, nothing past U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (from + i == to) {
            *cut = true;
            return 0;
        }
        const uchar c = from[i];
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
            return 0;
    }
    return length;
}

// Whether the bytes are well-formed UTF-8; a sequence cut by `to` counts as
// well-formed unless the bytes are `complete`.
bool wellFormedUtf8(const uchar *from, const uchar *to, bool complete)
{
    while (from < to) {
        if (*from < 0x80) {
            ++from;
            continue;
        }
        bool cut = false;
        const int length = utf8SequenceLength(from, to, &cut);
        if (length == 0)
            return cut && !complete;
        from += length;
    }
    return true;
}

// Decodes UTF-8 as decodeInto does Windows-1251: a line break inside a value
// becomes one LF; a byte that begins no well-formed sequence becomes the
// replacement character. Never gives more characters than bytes.
int decodeUtf8Into(QChar *out, const uchar *from, const uchar *to)
{
    QChar *const start = out;
    while (from < to) {
        const uchar c = *from;
        if (c < 0x80) {
            ++from;
            if (Q_UNLIKELY(c == '\r') && from < to && *from == '\n')
                continue;
            *out++ = QChar(c);
            continue;
        }
        bool cut = false;
        const int length = utf8SequenceLength(from, to, &cut);
        if (length == 0) {
            *out++ = QChar(QChar::ReplacementCharacter);
            ++from;
            continue;
        }
        uint code = c & (0x7Fu >> length);
        for (int i = 1; i < length; ++i)
            code = (code << 6) | (from[i] & 0x3Fu);
        from += length;
        if (QChar::requiresSurrogates(code)) {
            *out++ = QChar(QChar::highSurrogate(code));
            *out++ = QChar(QChar::lowSurrogate(code));
        } else {
            *out++ = QChar(char16_t(code));
        }
    }
    return int(out - start);
}

// Decimal numbers 0 to 255, the values of most code and flag columns, as static
// strings: a static string is shared without reference counting, which would
// otherwise cost an atomic operation for almost every field.
const QString *smallNumbers()
{
#define N(number) QStringLiteral(#number)
    static const QString strings[] = {
        N(0),   N(1),   N(2),   N(3),   N(4),   N(5),   N(6),   N(7),   N(8),   N(9),   N(10),  N(11),
        N(12),  N(13),  N(14),  N(15),  N(16),  N(17),  N(18),  N(19),  N(20),  N(21),  N(22),  N(23),
        N(24),  N(25),  N(26),  N(27),  N(28),  N(29),  N(30),  N(31),  N(32),  N(33),  N(34),  N(35),
        N(36),  N(37),  N(38),  N(39),  N(40),  N(41),  N(42),  N(43),  N(44),  N(45),  N(46),  N(47),
        N(48),  N(49),  N(50),  N(51),  N(52),  N(53),  N(54),  N(55),  N(56),  N(57),  N(58),  N(59),
        N(60),  N(61),  N(62),  N(63),  N(64),  N(65),  N(66),  N(67),  N(68),  N(69),  N(70),  N(71),
        N(72),  N(73),  N(74),  N(75),  N(76),  N(77),  N(78),  N(79),  N(80),  N(81),  N(82),  N(83),
        N(84),  N(85),  N(86),  N(87),  N(88),  N(89),  N(90),  N(91),  N(92),  N(93),  N(94),  N(95),
        N(96),  N(97),  N(98),  N(99),  N(100), N(101), N(102), N(103), N(104), N(105), N(106), N(107),
        N(108), N(109), N(110), N(111), N(112), N(113), N(114), N(115), N(116), N(117), N(118), N(119),
        N(120), N(121), N(122), N(123), N(124), N(125), N(126), N(127), N(128), N(129), N(130), N(131),
        N(132), N(133), N(134), N(135), N(136), N(137), N(138), N(139), N(140), N(141), N(142), N(143),
        N(144), N(145), N(146), N(147), N(148), N(149), N(150), N(151), N(152), N(153), N(154), N(155),
        N(156), N(157), N(158), N(159), N(160), N(161), N(162), N(163), N(164), N(165), N(166), N(167),
        N(168), N(169), N(170), N(171), N(172), N(173), N(174), N(175), N(176), N(177), N(178), N(179),
        N(180), N(181), N(182), N(183), N(184), N(185), N(186), N(187), N(188), N(189), N(190), N(191),
        N(192), N(193), N(194), N(195), N(196), N(197), N(198), N(199), N(200), N(201), N(202), N(203),
        N(204), N(205), N(206), N(207), N(208), N(209), N(210), N(211), N(212), N(213), N(214), N(215),
        N(216), N(217), N(218), N(219), N(220), N(221), N(222), N(223), N(224), N(225), N(226), N(227),
        N(228), N(229), N(230), N(231), N(232), N(233), N(234), N(235), N(236), N(237), N(238), N(239),
        N(240), N(241), N(242), N(243), N(244), N(245), N(246), N(247), N(248), N(249), N(250), N(251),
        N(252), N(253), N(254), N(255)};
#undef N
    return strings;
}

inline bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

// The only space separators (Unicode Zs) the code page holds: U+0020 and U+00A0.
inline bool isSpaceByte(uchar c)
{
    return c == 0x20 || c == 0xA0;
}

// In UTF-8 U+00A0 takes two bytes, and byte 0xA0 alone ends many a letter ("Р").
constexpr uchar Utf8NoBreakLead = 0xC2;
constexpr uchar Utf8NoBreakTrail = 0xA0;

} // namespace

CsvReader::CsvReader(QIODevice &device) : m_device(device), m_table(cp1251().toUnicode)
{
    // A small file gets a buffer of its size (plus the byte that tells the end),
    // not a whole chunk: short files are read often (previews, tests, fuzzing)
    // and filling a megabyte for each costs more than reading them.
    qsizetype size = SequentialChunkSize;
    if (!device.isSequential())
        size = qBound<qsizetype>(MinChunkSize, qsizetype(device.size() - device.pos()) + 1, ChunkSize);
    m_buffer.resize(size_t(size + Slack));
}

CsvReader::CsvReader(QIODevice &device, bool utf8) : CsvReader(device)
{
    m_markChecked = true;
    m_encoding = utf8 ? Encoding::Utf8 : Encoding::Cp1251;
    if (utf8)
        m_table = utf8SingleBytes();
}

bool CsvReader::readsAsUtf8(QIODevice &device)
{
    CsvReader reader(device);
    while (reader.m_encoding == Encoding::Undecided && !reader.m_eof) {
        if (!reader.fill())
            return false;
    }
    return reader.m_encoding == Encoding::Utf8;
}

QString CsvReader::decode(const char *from, const char *to, bool utf8)
{
    const auto *begin = reinterpret_cast<const uchar *>(from);
    const auto *end = reinterpret_cast<const uchar *>(to);
    QString value(int(end - begin), Qt::Uninitialized);
    int length = 0;
    if (utf8) {
        length = decodeUtf8Into(value.data(), begin, end);
    } else {
        const char16_t *table = cp1251().toUnicode;
        QChar *out = value.data();
        for (const uchar *c = begin; c < end; ++c) {
            if (Q_UNLIKELY(*c == '\r') && c + 1 < end && c[1] == '\n')
                continue;
            *out++ = QChar(table[*c]);
        }
        length = int(out - value.constData());
    }
    if (length != value.size())
        value.resize(length);
    return value;
}

bool CsvReader::read(QList<QStringList> &rows)
{
    rows.clear();
    QStringList row;
    bool inRow = false;
    int expectedFields = 1;
    for (;;) {
        if (m_awaitingEncoding) {
            if (!fill())
                return false;
            continue;
        }
        if (!inRow) {
            // Two bytes tell an empty line ending in CR LF.
            if (m_end - m_pos < 2 && !m_eof) {
                if (!fill())
                    return false;
                continue;
            }
            if (m_pos == m_end)
                break;
            const uchar c = data()[m_pos];
            if (c == '\n' || (c == '\r' && (m_pos + 1 == m_end || data()[m_pos + 1] == '\n'))) {
                rows.append(QStringList());
                m_pos = qMin(m_pos + (c == '\r' ? 2 : 1), m_end);
                continue;
            }
        }
        QString field;
        End end;
        m_column = row.size();
        if (parseField(field, end) == Parse::NeedMore) {
            if (!fill())
                return false;
            continue;
        }
        if (!inRow) {
            // Rows of a section are alike: size the list once, as the last row was.
            row.reserve(expectedFields);
            inRow = true;
        }
        row.append(QString());
        row.last().swap(field);
        if (end == End::Field)
            continue;
        expectedFields = row.size();
        rows.append(QStringList());
        rows.last().swap(row);
        inRow = false;
        if (end == End::File)
            break;
    }
    return true;
}

bool CsvReader::fill()
{
    const qsizetype kept = m_end - m_pos;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, size_t(kept));
        m_pos = 0;
        m_end = kept;
    }
    if (m_end == capacity())
        m_buffer.resize(size_t(2 * capacity() + Slack)); // one field longer than the buffer
    const qint64 got = m_device.read(m_buffer.data() + m_end, capacity() - m_end);
    if (got < 0)
        return false;
    if (got == 0)
        m_eof = true;
    m_end += got;
    if (m_encoding == Encoding::Undecided)
        detectEncoding();
    return true;
}

// Until the encoding is known, the buffer holds ASCII only as far as parsing
// goes: bytes that are not ASCII wait (m_awaitingEncoding) until there are enough
// of them to judge.
void CsvReader::detectEncoding()
{
    const uchar *from = data() + m_pos;
    const uchar *const to = data() + m_end;
    m_awaitingEncoding = false;
    if (!m_markChecked) {
        static const uchar mark[] = {0xEF, 0xBB, 0xBF};
        const qsizetype have = qMin<qsizetype>(to - from, 3);
        const bool markSoFar = std::memcmp(from, mark, size_t(have)) == 0;
        if (markSoFar && have < 3 && !m_eof) {
            m_awaitingEncoding = have > 0;
            return;
        }
        m_markChecked = true;
        if (markSoFar && have == 3) {
            m_pos += 3;
            m_encoding = Encoding::Utf8;
            m_table = utf8SingleBytes();
            return;
        }
    }
    from = std::find_if(from, to, [](uchar c) { return c >= 0x80; });
    if (from == to)
        return;
    // Windows-1251 Cyrillic breaks the rules of UTF-8 within a few letters; a
    // stretch that keeps them is UTF-8. The stretch judged runs from the first
    // byte past ASCII over at least 64 bytes and at least 16 bytes past ASCII
    // (or to the end): the file must read the same whatever sizes its reads
    // have, and the same once written again, whose added quotes may push a
    // letter out of a stretch of bytes alone.
    constexpr qsizetype EnoughBytes = 64;
    constexpr int EnoughLetterBytes = 16;
    const uchar *stretchEnd = nullptr;
    int letterBytes = 0;
    for (const uchar *at = from; at < to; ++at) {
        if (*at >= 0x80 && ++letterBytes == EnoughLetterBytes) {
            stretchEnd = qMax(at + 1, from + EnoughBytes);
            break;
        }
    }
    const bool allRead = !stretchEnd || stretchEnd >= to;
    if (!wellFormedUtf8(from, allRead ? to : stretchEnd, m_eof && allRead)) {
        m_encoding = Encoding::Cp1251;
    } else if (m_eof || (stretchEnd && stretchEnd <= to)) {
        m_encoding = Encoding::Utf8;
        m_table = utf8SingleBytes();
    } else {
        m_awaitingEncoding = true;
    }
}

CsvReader::Parse CsvReader::parseField(QString &field, End &end)
{
    const uchar *const bufferEnd = data() + m_end;
    const uchar *start = data() + m_pos;
    start = skipSpaces(start, bufferEnd);
    if (start == bufferEnd && !m_eof)
        return Parse::NeedMore;
    if (start < bufferEnd && *start == Quote)
        return parseQuoted(start + 1, field, end);

    const uchar *stop = start;
    while (stop < bufferEnd && *stop != Separator && *stop != '\n')
        ++stop;
    if (stop == bufferEnd && !m_eof)
        return Parse::NeedMore;
    if (stop == bufferEnd) {
        end = End::File;
        m_pos = m_end;
    } else {
        end = *stop == Separator ? End::Field : End::Row;
        m_pos = stop + 1 - data();
    }
    if (end != End::Field && stop > start && stop[-1] == '\r')
        --stop;
    stop = trimSpaces(start, stop);
    if (stop > start && stop[-1] == Quote)
        --stop;
    field = makeUnquoted(start, stop);
    return Parse::Done;
}

// A quoted field ends at an odd-length run of quotes followed (after spaces) by
// ";", the end of the line or the end of the file. Any other run belongs to the
// value: doubled quotes become one, an odd one stays.
CsvReader::Parse CsvReader::parseQuoted(const uchar *from, QString &field, End &end)
{
    const uchar *const bufferEnd = data() + m_end;
    const uchar *piece = from;
    m_pieces.clear();
    for (;;) {
        const auto *run = static_cast<const uchar *>(std::memchr(piece, Quote, size_t(bufferEnd - piece)));
        if (!run) {
            if (!m_eof)
                return Parse::NeedMore;
            // A quote left open runs to the end of the file; the file's last line
            // break ends the line, with no further line to join.
            const uchar *stop = bufferEnd;
            if (stop > piece && stop[-1] == '\n') {
                --stop;
                if (stop > piece && stop[-1] == '\r')
                    --stop;
            }
            m_pieces.append({piece, stop, 0});
            field = joinPieces();
            end = End::File;
            m_pos = m_end;
            return Parse::Done;
        }
        const uchar *after = run + 1;
        while (after < bufferEnd && *after == Quote)
            ++after;
        if (after == bufferEnd && !m_eof)
            return Parse::NeedMore;
        const int runLength = int(after - run);
        if (runLength % 2 == 1) {
            const uchar *next = skipSpaces(after, bufferEnd);
            if ((next == bufferEnd ||
                 ((*next == '\r' || *next == Utf8NoBreakLead) && next + 1 == bufferEnd)) &&
                !m_eof)
                return Parse::NeedMore;
            bool closes = true;
            if (next == bufferEnd) {
                end = End::File;
            } else if (*next == Separator || *next == '\n') {
                end = *next == Separator ? End::Field : End::Row;
                ++next;
            } else if (*next == '\r' && (next + 1 == bufferEnd || next[1] == '\n')) {
                end = End::Row;
                next = qMin(next + 2, bufferEnd);
            } else {
                closes = false;
            }
            if (closes) {
                if (m_pieces.isEmpty() && runLength == 1) {
                    field = makeField(piece, run);
                } else {
                    m_pieces.append({piece, run, (runLength - 1) / 2});
                    field = joinPieces();
                }
                m_pos = next - data();
                return Parse::Done;
            }
        }
        m_pieces.append({piece, run, (runLength + 1) / 2});
        piece = after;
    }
}

const uchar *CsvReader::skipSpaces(const uchar *from, const uchar *to, bool utf8)
{
    if (!utf8) {
        while (from < to && isSpaceByte(*from))
            ++from;
        return from;
    }
    for (;;) {
        if (from < to && *from == ' ')
            ++from;
        else if (to - from >= 2 && from[0] == Utf8NoBreakLead && from[1] == Utf8NoBreakTrail)
            from += 2;
        else
            return from;
    }
}

const uchar *CsvReader::trimSpaces(const uchar *from, const uchar *to, bool utf8)
{
    if (!utf8) {
        while (to > from && isSpaceByte(to[-1]))
            --to;
        return to;
    }
    for (;;) {
        if (to > from && to[-1] == ' ')
            --to;
        else if (to - from >= 2 && to[-2] == Utf8NoBreakLead && to[-1] == Utf8NoBreakTrail)
            to -= 2;
        else
            return to;
    }
}

QString CsvReader::makeField(const uchar *from, const uchar *to)
{
    const qsizetype length = to - from;
    if (length == 0)
        return m_empty;
    if (length <= 3 && isDigit(from[0]) && (length == 1 || from[0] != '0')) {
        int number = from[0] - '0';
        qsizetype i = 1;
        for (; i < length && isDigit(from[i]); ++i)
            number = number * 10 + (from[i] - '0');
        if (i == length && number <= 255)
            return smallNumbers()[number];
    }
    if (length == 1) {
        QString &single = m_single[*from];
        if (single.isNull())
            single = QString(QChar(m_table[*from]));
        return single;
    }
    if (length > 8)
        return decodeNew(from, to);

    // A column whose values hardly repeat (ids) skips the cache, all but every
    // 64th value, which tells when the column starts repeating.
    ColumnStats *stats = m_column < TrackedColumns ? &m_columnStats[m_column] : &m_otherColumns;
    if (stats->lookups >= 1024 && stats->hits * 8 < stats->lookups && ++stats->skipped % 64 != 0)
        return decodeNew(from, to);
    if (++stats->lookups >= 4096) {
        stats->lookups /= 2;
        stats->hits /= 2;
    }

    // The buffer has slack after its end, so eight bytes can always be loaded; the
    // field's own bytes are the low ones.
    const quint64 key = qFromLittleEndian<quint64>(from) & (~quint64(0) >> (64 - 8 * length));
    if (m_slots.empty()) {
        // A short file is done before a cache would pay for its slots.
        if (++m_uncachedLookups < CacheAfter)
            return decodeNew(from, to);
        m_slots.resize(CacheSize);
    }
    Slot &slot = m_slots[size_t(((key + quint64(length)) * 0x9E3779B97F4A7C15ull) >> (64 - CacheBits))];
    if (slot.length == length && slot.key == key) {
        ++stats->hits;
        if (slot.hits < (1 << 20))
            ++slot.hits;
        return slot.value;
    }
    QString value = decodeNew(from, to);
    if (slot.hits > 0) {
        --slot.hits;
    } else if (slot.candidateLength == length && slot.candidate == key) {
        slot.key = key;
        slot.length = qint16(length);
        slot.hits = 1;
        slot.value = value;
    } else {
        slot.candidate = key;
        slot.candidateLength = qint16(length);
    }
    return value;
}

QString CsvReader::makeUnquoted(const uchar *from, const uchar *to)
{
    if (!std::memchr(from, Quote, size_t(to - from)))
        return makeField(from, to);
    // Lone quotes stay, doubled ones become one.
    if (m_encoding == Encoding::Utf8) {
        QByteArray bytes;
        bytes.reserve(int(to - from));
        for (const uchar *c = from; c < to; ++c) {
            bytes.append(char(*c));
            if (*c == Quote && c + 1 < to && c[1] == Quote)
                ++c;
        }
        const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
        return decodeNew(begin, begin + bytes.size());
    }
    QString value(int(to - from), Qt::Uninitialized);
    QChar *out = value.data();
    for (const uchar *c = from; c < to; ++c) {
        *out++ = QChar(m_table[*c]);
        if (*c == Quote && c + 1 < to && c[1] == Quote)
            ++c;
    }
    value.resize(int(out - value.constData()));
    return value;
}

QString CsvReader::decodeNew(const uchar *from, const uchar *to) const
{
    const int length = int(to - from);
    QString value(length, Qt::Uninitialized);
    const int decoded = decodeInto(value.data(), from, to);
    if (decoded != length)
        value.resize(decoded);
    return value;
}

// A line break inside a value becomes one LF.
int CsvReader::decodeInto(QChar *out, const uchar *from, const uchar *to) const
{
    if (m_encoding == Encoding::Utf8)
        return decodeUtf8Into(out, from, to);
    QChar *const start = out;
    while (from < to) {
        const uchar c = *from++;
        if (Q_UNLIKELY(c == '\r') && from < to && *from == '\n')
            continue;
        *out++ = QChar(m_table[c]);
    }
    return int(out - start);
}

QString CsvReader::joinPieces() const
{
    qsizetype length = 0;
    for (const Piece &piece : m_pieces)
        length += (piece.to - piece.from) + piece.quotes;
    if (length == 0)
        return m_empty;
    QString value(int(length), Qt::Uninitialized);
    QChar *out = value.data();
    for (const Piece &piece : m_pieces) {
        out += decodeInto(out, piece.from, piece.to);
        for (int i = 0; i < piece.quotes; ++i)
            *out++ = QLatin1Char('"');
    }
    // Line breaks inside took one character less than their bytes.
    if (out - value.constData() != length)
        value.resize(int(out - value.constData()));
    return value;
}
