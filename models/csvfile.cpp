#include "models/csvfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QVarLengthArray>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

constexpr uchar Quote = '"';
constexpr uchar Separator = ';';
constexpr qsizetype ChunkSize = 1 << 20;

QString tr(const char *text)
{
    return QCoreApplication::translate("CsvFile", text);
}

QString fileName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool fail(QString *errorMessage, const QString &message)
{
    if (errorMessage)
        *errorMessage = message;
    return false;
}

// Windows-1251 in both directions, built once from the toolkit's codec so that
// the file agrees with every other conversion of the program.
struct Cp1251
{
    char16_t toUnicode[256];
    // Byte of each UTF-16 unit; 0 marks a unit the code page lacks (U+0000 itself
    // is byte 0 and is told apart by its value).
    uchar fromUnicode[0x10000];

    Cp1251()
    {
        std::memset(fromUnicode, 0, sizeof fromUnicode);
        QTextCodec *codec = QTextCodec::codecForName("windows-1251");
        Q_ASSERT(codec);
        for (int b = 0; b < 256; ++b) {
            char16_t u = b < 0x80 ? char16_t(b) : char16_t(0xFFFD);
            if (b >= 0x80 && codec) {
                const char byte = char(b);
                const QString text = codec->toUnicode(&byte, 1);
                if (text.size() == 1)
                    u = text.at(0).unicode();
            }
            toUnicode[b] = u;
            if (u != 0 && u != 0xFFFD)
                fromUnicode[u] = uchar(b);
        }
    }

    bool canEncode(char16_t u) const { return fromUnicode[u] != 0 || u == 0; }
};

const Cp1251 &cp1251()
{
    static const Cp1251 tables;
    return tables;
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

// One pass over the file's bytes, read in chunks. A field is always parsed from
// one contiguous stretch of the buffer: when a field runs past the bytes read so
// far, the rest of the buffer moves to its front, more is read and the field is
// parsed again from its start.
class CsvReader
{
public:
    explicit CsvReader(QIODevice &device)
        : m_device(device), m_buffer(ChunkSize + Slack), m_table(cp1251().toUnicode), m_slots(CacheSize)
    {
    }

    // False when the device fails; rows then hold what was read before.
    bool read(QList<QStringList> &rows);

private:
    enum class End { Field, Row, File };
    enum class Parse { Done, NeedMore };
    static constexpr qsizetype Slack = 8;

    qsizetype capacity() const { return qsizetype(m_buffer.size()) - Slack; }
    bool fill();
    const uchar *data() const { return reinterpret_cast<const uchar *>(m_buffer.data()); }
    Parse parseField(QString &field, End &end);
    Parse parseQuoted(const uchar *from, QString &field, End &end);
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

bool CsvReader::read(QList<QStringList> &rows)
{
    rows.clear();
    QStringList row;
    bool inRow = false;
    int expectedFields = 1;
    for (;;) {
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
    return true;
}

CsvReader::Parse CsvReader::parseField(QString &field, End &end)
{
    const uchar *const bufferEnd = data() + m_end;
    const uchar *start = data() + m_pos;
    while (start < bufferEnd && isSpaceByte(*start))
        ++start;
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
    while (stop > start && isSpaceByte(stop[-1]))
        --stop;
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
            const uchar *next = after;
            while (next < bufferEnd && isSpaceByte(*next))
                ++next;
            if ((next == bufferEnd || (*next == '\r' && next + 1 == bufferEnd)) && !m_eof)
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

// Encodes rows chunk by chunk; flush(const char *, qsizetype) takes each chunk and
// answers false to stop.
template <typename Flush> bool encodeRows(const QList<QStringList> &rows, Flush flush)
{
    const uchar *const table = cp1251().fromUnicode;
    std::vector<char> buffer(ChunkSize);
    char *out = buffer.data();
    auto reserve = [&](qsizetype needed) {
        if (buffer.data() + buffer.size() - out >= needed)
            return true;
        if (!flush(buffer.data(), out - buffer.data()))
            return false;
        if (qsizetype(buffer.size()) < needed)
            buffer.resize(size_t(needed));
        out = buffer.data();
        return true;
    };
    for (const QStringList &row : rows) {
        bool first = true;
        for (const QString &value : row) {
            // Worst case: every character doubled, the quotes, ";", the row's CR LF.
            if (!reserve(2 * qsizetype(value.size()) + 5))
                return false;
            if (!first)
                *out++ = ';';
            first = false;
            *out++ = '"';
            for (const QChar ch : value) {
                const char16_t u = ch.unicode();
                if (u >= 0x80) {
                    *out++ = char(table[u]);
                } else if (u == '"') {
                    *out++ = '"';
                    *out++ = '"';
                } else if (u == '\n') {
                    *out++ = '\r';
                    *out++ = '\n';
                } else {
                    *out++ = char(u);
                }
            }
            *out++ = '"';
        }
        if (!reserve(2))
            return false;
        *out++ = '\r';
        *out++ = '\n';
    }
    return out == buffer.data() || flush(buffer.data(), out - buffer.data());
}

bool writeRows(QIODevice &device, const QList<QStringList> &rows)
{
    return encodeRows(
        rows, [&device](const char *bytes, qsizetype size) { return device.write(bytes, size) == size; });
}

} // namespace

bool readCsv(QIODevice &device, QList<QStringList> &rows)
{
    CsvReader reader(device);
    if (reader.read(rows))
        return true;
    rows.clear();
    return false;
}

QList<QStringList> readCsvFile(const QString &path)
{
    QList<QStringList> rows;
    tryReadCsvFile(path, rows);
    return rows;
}

bool tryReadCsvFile(const QString &path, QList<QStringList> &rows, QString *errorMessage)
{
    rows.clear();
    QFile file(path);
    if (QFileInfo(path).isDir())
        return fail(errorMessage, tr("Не удалось открыть файл «%1»: это папка.").arg(fileName(path)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(errorMessage,
                    tr("Не удалось открыть файл «%1»: %2").arg(fileName(path), file.errorString()));
    if (!readCsv(file, rows)) {
        return fail(errorMessage,
                    tr("Не удалось прочитать файл «%1»: %2").arg(fileName(path), file.errorString()));
    }
    return true;
}

bool writeCsvFile(const QString &path, const QList<QStringList> &rows, bool append, QString *errorMessage)
{
    if (path.isEmpty())
        return fail(errorMessage, tr("Не задано имя файла для записи."));
    int row = 0;
    int column = 0;
    if (findUnencodable(rows, &row, &column))
        return fail(errorMessage, tr("Файл «%1» не записан: в строке %2, столбце %3 есть символ, "
                                     "которого нет в кодировке Windows-1251.")
                                      .arg(fileName(path))
                                      .arg(row + 1)
                                      .arg(column + 1));
    const QString openFailed = tr("Не удалось открыть файл «%1» для записи: %2");
    const QString writeFailed = tr("Не удалось записать файл «%1»: %2");
    if (append) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(errorMessage, openFailed.arg(fileName(path), file.errorString()));
        if (!writeRows(file, rows) || !file.flush())
            return fail(errorMessage, writeFailed.arg(fileName(path), file.errorString()));
        return true;
    }
    // The new content goes to a temporary file that replaces the old one only
    // when complete, so a failure leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(errorMessage, openFailed.arg(fileName(path), file.errorString()));
    if (!writeRows(file, rows)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(errorMessage, writeFailed.arg(fileName(path), reason));
    }
    if (!file.commit())
        return fail(errorMessage, writeFailed.arg(fileName(path), file.errorString()));
    return true;
}

bool findUnencodable(const QList<QStringList> &rows, int *row, int *column)
{
    const Cp1251 &tables = cp1251();
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &fields = rows.at(r);
        for (int c = 0; c < fields.size(); ++c) {
            for (const QChar ch : fields.at(c)) {
                if (!tables.canEncode(ch.unicode())) {
                    if (row)
                        *row = r;
                    if (column)
                        *column = c;
                    return true;
                }
            }
        }
    }
    return false;
}

QByteArray encodeCsv(const QList<QStringList> &rows, bool *ok)
{
    const bool encodable = !findUnencodable(rows);
    if (ok)
        *ok = encodable;
    QByteArray bytes;
    if (encodable) {
        encodeRows(rows, [&bytes](const char *chunk, qsizetype size) {
            bytes.append(chunk, int(size));
            return true;
        });
    }
    return bytes;
}
