#include "core/p50/goods50stream.h"

#include "core/csv/cp1251.h"
#include "core/csv/csvreader.h"
#include "core/csv/csvsections.h"
#include "core/p50/goods50csv.h"
#include "core/table/compacttextbuilder.h"
#include "core/table/controlcharacters.h"

#include <QBuffer>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Section = IdKeyedImport<Commodity50Row>::Section;

// One field of a row: its value's bytes (inside the quotes of a quoted one).
struct Field
{
    const char *from;
    const char *to;
    bool doubled; // holds doubled quotes
};

// How a column's cells are taken, resolved once from the header.
struct Take
{
    enum Kind { Skip, Id, Name, Barcode, Price, Flags, Number } kind = Skip;
    int number = -1; // of a Number: which of the row's numbers
};

// The bytes of Windows-1251 a name is taken from as they are: each stands
// for a character of its own that is no control character.
struct NameBytes
{
    bool plain[256];

    NameBytes()
    {
        for (int b = 0; b < 256; ++b)
            plain[b] = CompactText::ownByte(uchar(b)) && !isControlCharacter(QChar(cp1251().toUnicode[b]));
    }
};

bool plainName(const Field &field)
{
    static const NameBytes bytes;
    for (const char *c = field.from; c < field.to; ++c) {
        if (!bytes.plain[uchar(*c)])
            return false;
    }
    return true;
}

// The usual reader's rows of some bytes, in the file's encoding.
bool readRows(const char *from, const char *to, bool utf8, QList<QStringList> &rows)
{
    QByteArray bytes = QByteArray::fromRawData(from, int(to - from));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    CsvReader reader(buffer, utf8);
    return reader.read(rows);
}

// The first '"' in [from, end), or null. Fields are short: a call of
// memchr for each would cost more than the search.
const char *findQuote(const char *from, const char *end)
{
#if defined(__SSE2__)
    const __m128i quotes = _mm_set1_epi8('"');
    for (; end - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quotes));
        if (hits != 0)
            return from + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; from < end; ++from) {
        if (*from == '"')
            return from;
    }
    return nullptr;
}

// The first byte in [from, end) that ends a value not quoted or that such a
// value must not hold: ";", a quote, a control character (line ends among
// them) or DEL; `end` when there is none.
const char *findPlainEnd(const char *from, const char *end)
{
#if defined(__SSE2__)
    const __m128i separator = _mm_set1_epi8(';');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i control = _mm_set1_epi8(0x1F);
    for (; end - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, separator), _mm_cmpeq_epi8(bytes, quote)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, del), _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control)));
        const int hits = _mm_movemask_epi8(stops);
        if (hits != 0)
            return from + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; from < end; ++from) {
        const auto c = uchar(*from);
        if (c == ';' || c == '"' || c == 0x7F || c < 0x20)
            return from;
    }
    return end;
}

// The fields of the row at `at` when it is written as the program or a
// spreadsheet writes it (see Goods50Stream), `next` past its line end;
// false for any other row.
bool scanRow(const char *at, const char *end, bool utf8, std::vector<Field> &fields, const char *&next)
{
    fields.clear();
    for (;;) {
        Field field{at, at, false};
        const char *stop = at;
        if (at < end && *at == '"') {
            field.from = at + 1;
            const char *from = field.from;
            for (;;) {
                const char *quote = findQuote(from, end);
                if (!quote)
                    return false;
                if (quote + 1 < end && quote[1] == '"') {
                    field.doubled = true;
                    from = quote + 2;
                    continue;
                }
                field.to = quote;
                stop = quote + 1;
                break;
            }
        } else {
            // A value without quotes, as a spreadsheet saves text: the spaces
            // around it are dropped, as the usual reader drops them. One with
            // a quote or a control character is left to that reader.
            // Most values neither start nor end with a byte of a space.
            const auto spaceByte = [](const char *c) { return *c == ' ' || uchar(*c) >= 0xA0; };
            if (at < end && spaceByte(at)) {
                field.from = reinterpret_cast<const char *>(CsvReader::skipSpaces(
                    reinterpret_cast<const uchar *>(at), reinterpret_cast<const uchar *>(end), utf8));
            }
            stop = findPlainEnd(field.from, end);
            if (stop < end && *stop != ';' && *stop != '\n' && *stop != '\r')
                return false;
            field.to = stop;
            if (stop > field.from && spaceByte(stop - 1)) {
                field.to = reinterpret_cast<const char *>(
                    CsvReader::trimSpaces(reinterpret_cast<const uchar *>(field.from),
                                          reinterpret_cast<const uchar *>(stop), utf8));
            }
        }
        fields.push_back(field);
        if (stop == end) {
            next = end;
            return true;
        }
        if (*stop == ';') {
            at = stop + 1;
            continue;
        }
        if (*stop == '\n') {
            next = stop + 1;
            return true;
        }
        if (*stop == '\r' && stop + 1 < end && stop[1] == '\n') {
            next = stop + 2;
            return true;
        }
        return false;
    }
}

QString decodeField(const Field &field, bool utf8)
{
    if (!field.doubled)
        return CsvReader::decode(field.from, field.to, utf8);
    QString value;
    const char *from = field.from;
    for (;;) {
        const auto *quote = static_cast<const char *>(std::memchr(from, '"', size_t(field.to - from)));
        if (!quote)
            return value + CsvReader::decode(from, field.to, utf8);
        value += CsvReader::decode(from, quote, utf8);
        value += QLatin1Char('"');
        from = quote + 2;
    }
}

// A cell as cellToLongLong reads it at once: 1 to 15 plain digits.
bool plainNumber(const Field &field, qint64 &value)
{
    const qsizetype length = field.to - field.from;
    if (field.doubled || length == 0 || length > 15)
        return false;
    value = 0;
    for (const char *c = field.from; c < field.to; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
    }
    return true;
}

// The row straight from its fields, as the import's setters take it; false
// when a cell needs their full rules (the row then goes through them).
bool takeFast(const std::vector<Field> &fields, const std::vector<Take> &takes, bool utf8,
              const IdKeyedImport<Commodity50Row> &import, CompactTextBuilder &texts, Section &section)
{
    Commodity50Row row = import.defaultRow;
    qint64 id = 0;
    for (size_t c = 0; c < takes.size(); ++c) {
        const Field &field = fields[c];
        qint64 value = 0;
        switch (takes[c].kind) {
        case Take::Skip:
            break;
        case Take::Id:
            if (!plainNumber(field, id))
                return false;
            break;
        case Take::Number:
            if (!plainNumber(field, value) || value > qint64(std::numeric_limits<quint32>::max()))
                return false;
            row.setNumber(takes[c].number, quint32(value));
            break;
        case Take::Flags:
            if (!plainNumber(field, value))
                return false;
            row.decodeFlags(value);
            break;
        case Take::Price: {
            if (!plainNumber(field, value))
                return false;
            const double price = double(value) / 100;
            if (!Commodity50Row::priceAllowed(price))
                return false;
            row.price = price;
            break;
        }
        case Take::Barcode: {
            if (field.doubled)
                return false;
            const char *from = field.from;
            while (from < field.to && *from == '0')
                ++from;
            if (field.to - from > Commodity50Row::maxBarcodeLength)
                return false;
            for (const char *c = from; c < field.to; ++c) {
                if (*c < '0' || *c > '9')
                    return false;
            }
            row.barcode = texts.addOwnBytes(from, int(field.to - from));
            break;
        }
        case Take::Name: {
            // A name of plain Windows-1251 bytes is taken without decoding.
            if (!utf8 && !field.doubled && plainName(field)) {
                row.name = texts.addOwnBytes(field.from, int(field.to - field.from));
                break;
            }
            const QString name = decodeField(field, utf8);
            if (hasControlCharacter(name))
                return false;
            row.name = texts.add(name);
            break;
        }
        }
    }
    if (id > import.maxId || import.checkRow)
        return false;
    section.place(id, std::move(row));
    return true;
}

QByteArray encodedTitle(const QString &title, bool utf8)
{
    if (utf8)
        return title.toUtf8();
    QByteArray bytes;
    for (const QChar ch : title)
        bytes.append(char(cp1251().fromUnicode[ch.unicode()]));
    return bytes;
}

// The start of the title's line and the line after it; false when there is
// none. The line holds the title, quoted or not (as the program or a
// spreadsheet writes it), and at most the ";" of a spreadsheet's empty
// cells after it.
bool findTitle(const char *begin, const char *end, const QByteArray &title, const char *&at,
               const char *&next)
{
    for (const char *from = begin; from < end;) {
        const auto *hit = static_cast<const char *>(
            memmem(from, size_t(end - from), title.constData(), size_t(title.size())));
        if (!hit)
            return false;
        from = hit + 1;
        const char *start = hit;
        const char *after = hit + title.size();
        if (start > begin && start[-1] == '"') {
            if (after >= end || *after != '"')
                continue;
            --start;
            ++after;
        }
        if (start != begin && start[-1] != '\n')
            continue;
        while (after < end && *after == ';')
            ++after;
        if (after < end && *after == '\n') {
            at = start;
            next = after + 1;
            return true;
        }
        if (end - after >= 2 && after[0] == '\r' && after[1] == '\n') {
            at = start;
            next = after + 2;
            return true;
        }
    }
    return false;
}

// The bytes of a file held a window at a time, so that a file of a million
// goods is never in memory whole: [begin(), end()) are the bytes read and
// not yet dropped.
class Window
{
public:
    Window(QIODevice &device, qsizetype bytes)
        : device(device), buffer(size_t(std::max<qsizetype>(bytes, 16)))
    {
    }

    const char *begin() const { return buffer.data(); }
    const char *end() const { return buffer.data() + used; }
    bool atEnd() const { return finished; }
    bool failed() const { return error; }

    // Drops the bytes before `from`, moves the rest to the start and reads on
    // after them. False when nothing more came: the file's end, or an error.
    bool more(const char *from)
    {
        const size_t kept = size_t(end() - from);
        std::memmove(buffer.data(), from, kept);
        used = kept;
        // What must be kept (a long row, the part before the section) has
        // room for as much again.
        if (buffer.size() - used < buffer.size() / 2)
            buffer.resize(buffer.size() * 2);
        const qint64 got = device.read(buffer.data() + used, qint64(buffer.size() - used));
        if (got <= 0) {
            finished = true;
            error = got < 0;
            return false;
        }
        used += size_t(got);
        return true;
    }

private:
    QIODevice &device;
    std::vector<char> buffer;
    size_t used = 0;
    bool finished = false;
    bool error = false;
};

bool readFile(QIODevice &device, const IdKeyedImport<Commodity50Row> &import, Goods50Stream::File &file,
              qsizetype windowBytes)
{
    // The usual reader holds the whole file in one QByteArray's reach.
    const qint64 size = device.size();
    if (device.isSequential() || size <= 0 || size >= std::numeric_limits<int>::max() ||
        import.titles.isEmpty() || !device.seek(0))
        return false;
    const bool utf8 = CsvReader::readsAsUtf8(device);
    if (!device.seek(0))
        return false;

    // The title's row must be the one the import finds, opening its section.
    // Everything up to the first data row stays in the window.
    const QString title = import.titles.first();
    const QByteArray encoded = encodedTitle(title, utf8);
    Window window(device, std::min<qsizetype>(windowBytes, size + 16));
    std::vector<Field> fields;
    const char *begin = nullptr;
    const char *titleAt = nullptr;
    const char *headerAt = nullptr;
    const char *dataAt = nullptr;
    for (window.more(window.begin());;) {
        begin = window.begin();
        const char *end = window.end();
        if (utf8 && end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
            begin += 3;
        if (findTitle(begin, end, encoded, titleAt, headerAt) &&
            scanRow(headerAt, end, utf8, fields, dataAt) && (dataAt < end || window.atEnd()))
            break;
        if (window.atEnd())
            return false;
        if (!window.more(window.begin()) && window.failed())
            return false;
    }
    QList<QStringList> before;
    QList<QStringList> &rows = file.rows;
    if (!readRows(begin, titleAt, utf8, before) || !readRows(begin, dataAt, utf8, rows))
        return false;
    const int titleRow = before.size();
    if (rows.size() != titleRow + 2 || rows.mid(0, titleRow) != before)
        return false;
    QList<QStringList> padded = rows;
    dropSpreadsheetPadding(padded);
    if (padded.at(titleRow) != QStringList{title} || (titleRow > 0 && !padded.at(titleRow - 1).isEmpty()) ||
        import.titleRow(padded) != titleRow)
        return false;
    const QStringList &header = padded.at(titleRow + 1);
    if (header.size() < 2)
        return false;

    std::vector<Take> takes(size_t(header.size()));
    const int idColumn = header.indexOf(QStringLiteral("Id"));
    for (int c = 0; c < header.size(); ++c) {
        if (c == idColumn) {
            takes[size_t(c)].kind = Take::Id;
            continue;
        }
        const Goods50Csv::ColumnKind kind = Goods50Csv::columnKind(header.at(c));
        static const Take::Kind kinds[] = {Take::Skip,  Take::Name,  Take::Barcode,
                                           Take::Price, Take::Flags, Take::Number};
        takes[size_t(c)] = {kinds[kind.kind], kind.number};
    }

    // Room for the rows the file has bytes for, judged by the lines in the
    // window: most are rows of the section.
    qint64 lines = std::count(dataAt, window.end(), '\n');
    if (!window.atEnd() && window.end() > dataAt)
        lines = lines * (window.end() - dataAt + (size - device.pos())) / (window.end() - dataAt) + 16;
    lines = std::min<qint64>(lines, import.maxId);
    Section section(import, title, header, false);
    section.result().found = true;
    section.reserve(int(lines) + 1);
    rows.reserve(rows.size() + int(lines) + 2);

    // One list for every goods row: the rows are the goods', not held twice.
    const QStringList placeholder{QStringLiteral("-"), QStringLiteral("-")};
    // The names go into a few large blocks, not one allocation a row.
    CompactTextBuilder texts;
    const char *at = dataAt;
    for (;;) {
        const char *next = nullptr;
        const bool scanned = at < window.end() && scanRow(at, window.end(), utf8, fields, next);
        // A row the window may cut short is scanned again with more of the file.
        if (!window.atEnd() && (!scanned || next == window.end())) {
            if (!window.more(at) && window.failed())
                return false;
            at = window.begin();
            continue;
        }
        if (at >= window.end())
            break;
        if (!scanned)
            return false;
        // An empty row or one of one field ends the section; it goes with the rest.
        const bool empty = std::all_of(fields.cbegin(), fields.cend(),
                                       [](const Field &field) { return field.from == field.to; });
        if (fields.size() == 1 || empty)
            break;
        if (fields.size() != takes.size())
            return false;
        if (!takeFast(fields, takes, utf8, import, texts, section)) {
            QStringList cells;
            cells.reserve(int(fields.size()));
            for (const Field &field : fields)
                cells.append(decodeField(field, utf8));
            section.take(cells, rows.size());
        }
        rows.append(placeholder);
        at = next;
    }
    // The rest of the file (the sections after the goods) goes to the usual reader.
    while (!window.atEnd()) {
        window.more(at);
        at = window.begin();
    }
    QList<QStringList> rest;
    if (window.failed() || !readRows(at, window.end(), utf8, rest))
        return false;
    rows.append(rest);
    dropSpreadsheetPadding(rows);
    file.goods = section.finish();
    return true;
}

} // namespace

bool Goods50Stream::read(QIODevice &device, const IdKeyedImport<Commodity50Row> &import, File &file,
                         qsizetype windowBytes)
{
    file = File();
    if (readFile(device, import, file, windowBytes))
        return true;
    file = File();
    return false;
}

bool Goods50Stream::read(const char *data, qsizetype size, const IdKeyedImport<Commodity50Row> &import,
                         File &file, qsizetype windowBytes)
{
    file = File();
    if (size <= 0 || size >= std::numeric_limits<int>::max())
        return false;
    QByteArray bytes = QByteArray::fromRawData(data, int(size));
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::ReadOnly) && read(buffer, import, file, windowBytes);
}
