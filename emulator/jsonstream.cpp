/*
 * Parses JSON piece by piece from a QIODevice through one buffer, so a document need not fit in
 * memory, and writes strings in JSON form. Callers walk a container with beginObject and
 * nextMember, or beginArray and nextElement, and must read or skip each value before asking for
 * the next. A stack of scopes tells what may follow at each depth. The first fault is kept with
 * its position; after it the walking and reading calls answer false, so loops end by themselves
 * and failed() tells a fault from a normal end.
 */
#include "jsonstream.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace {

// As deep as QJsonDocument lets a document nest.
constexpr std::size_t nestingLimit = 1024;

// Just the four blanks JSON allows; std::isspace would also take vertical tab and form feed.
bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The cast relies on QChar being a single 16-bit unit, laid out like char16_t.
QString toQString(const std::vector<char16_t> &text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<int>(text.size()));
}

} // namespace

JsonStream::JsonStream(QIODevice *device, int chunkSize)
    : device(device), buffer(chunkSize, Qt::Uninitialized)
{
    scopes.reserve(16);
}

// QJsonParseError serves only for its wording. Its offset is an int, so a position past 2 GB is
// clamped.
QString JsonStream::errorString() const
{
    QJsonParseError error;
    error.error = parseError;
    error.offset = static_cast<int>(qMin<qint64>(failedAt, std::numeric_limits<int>::max()));
    return error.errorString();
}

// With 0 for a sequential device, reserveGoods in GoodsJson finds nothing left to read and
// reserves nothing.
qint64 JsonStream::size() const
{
    return device->isSequential() ? 0 : device->size();
}

// Replaces the whole buffer, so it may be called only when pos has reached end; unread bytes would
// be lost. Pointers into the old chunk must not be used afterwards.
bool JsonStream::refill()
{
    if (atEof)
        return false;
    // base sums the sizes of the chunks already dropped, which keeps positions counted from the
    // start of the input.
    base += end - begin;
    const qint64 read = device->read(buffer.data(), buffer.size());
    begin = pos = buffer.constData();
    end = begin + qMax<qint64>(read, 0);
    // An empty read counts as the end just as an error does, and atEof keeps the device from being
    // asked again. pos equals end here, so later peeks keep answering -1.
    if (read <= 0) {
        atEof = true;
        if (read < 0 && readError.isEmpty())
            readError = device->errorString();
        return false;
    }
    if (!started) {
        started = true;
        // A UTF-8 byte order mark is stepped over by moving pos alone; begin stays, so the next
        // refill still counts its three bytes in base.
        if (end - pos >= 3 && uchar(pos[0]) == 0xEF && uchar(pos[1]) == 0xBB && uchar(pos[2]) == 0xBF)
            pos += 3;
    }
    return true;
}

// The next byte as 0 to 255, not consumed, or -1 at the end of input. The uchar cast keeps bytes
// from 0x80 up from looking negative.
int JsonStream::peekByte()
{
    if (pos == end && !refill())
        return -1;
    return uchar(*pos);
}

// True means that *pos may be read; false means that the input ended.
bool JsonStream::skipSpace()
{
    for (;;) {
        while (pos < end && isSpace(uchar(*pos)))
            ++pos;
        if (pos < end)
            return true;
        if (!refill())
            return false;
    }
}

// Returns false in every case so that callers can write "return fail(...)". The position is taken
// at the moment of the call, so pos should still be at the offending byte.
bool JsonStream::fail(QJsonParseError::ParseError error)
{
    if (!failed()) {
        parseError = error;
        failedAt = position();
    }
    return false;
}

// Expects pos at the opening bracket and steps over it. With 1024 scopes open the next one is
// refused, which also bounds the recursion of readContainer.
bool JsonStream::enter(Scope scope)
{
    if (scopes.size() >= nestingLimit)
        return fail(QJsonParseError::DeepNesting);
    ++pos;
    scopes.push_back(scope);
    return true;
}

// Positions at the first character of a value, failing when none can start
// there. atEnd is the fault when the text ends first.
bool JsonStream::expectValue(QJsonParseError::ParseError atEnd)
{
    if (failed())
        return false;
    if (!skipSpace())
        return fail(atEnd);
    switch (*pos) {
    case '{':
    case '[':
    case '"':
    case '-':
    case 't':
    case 'f':
    case 'n':
        return true;
    // This is where a trailing comma in an array ends up: for "[1,]" nextElement takes the comma
    // and answers true, and the read that follows meets the bracket.
    case '}':
    case ']':
        return fail(QJsonParseError::MissingObject);
    default:
        return isDigit(uchar(*pos)) || fail(QJsonParseError::IllegalValue);
    }
}

// Tells the kind from the first character and consumes only the blanks before it, so the readers
// can call it again on the same value.
bool JsonStream::peek(Kind *kind)
{
    // If the text ends here, the innermost open container names the fault; outside any container
    // it stays IllegalValue.
    QJsonParseError::ParseError atEnd = QJsonParseError::IllegalValue;
    if (!scopes.empty())
        atEnd = scopes.back() == Scope::Array || scopes.back() == Scope::ArrayStart
                    ? QJsonParseError::UnterminatedArray
                    : QJsonParseError::UnterminatedObject;
    if (!expectValue(atEnd))
        return false;
    switch (*pos) {
    case '{':
        *kind = Kind::Object;
        break;
    case '[':
        *kind = Kind::Array;
        break;
    case '"':
        *kind = Kind::String;
        break;
    case 't':
    case 'f':
    case 'n':
        *kind = Kind::Literal;
        break;
    default:
        *kind = Kind::Number;
        break;
    }
    // A document is one object or array.
    if (scopes.empty() && *kind != Kind::Object && *kind != Kind::Array)
        return fail(QJsonParseError::IllegalValue);
    return true;
}

bool JsonStream::beginObject()
{
    Kind kind;
    if (!peek(&kind))
        return false;
    if (kind != Kind::Object)
        return fail(QJsonParseError::IllegalValue);
    // ObjectStart tells nextMember that no comma is due before the first key.
    return enter(Scope::ObjectStart);
}

// On true the key is in keyText and the stream stands after the colon, ready for the value. False
// is either the closing brace, with the scope popped, or a fault.
bool JsonStream::nextMember()
{
    if (failed())
        return false;
    Q_ASSERT(!scopes.empty());
    if (!skipSpace())
        return fail(QJsonParseError::UnterminatedObject);
    if (*pos == '}') {
        ++pos;
        scopes.pop_back();
        return false;
    }
    if (scopes.back() == Scope::Object) {
        if (*pos != ',')
            return fail(QJsonParseError::UnterminatedObject);
        ++pos;
        // After a comma a key must follow, so a brace is refused here, while the check above
        // accepts it after "{" or after a value.
        if (!skipSpace())
            return fail(QJsonParseError::UnterminatedObject);
        if (*pos == '}')
            return fail(QJsonParseError::MissingObject);
    }
    scopes.back() = Scope::Object;
    if (*pos != '"')
        return fail(QJsonParseError::UnterminatedObject);
    if (!readStringInto(&keyText))
        return false;
    if (!skipSpace())
        return fail(QJsonParseError::UnterminatedObject);
    if (*pos != ':')
        return fail(QJsonParseError::MissingNameSeparator);
    ++pos;
    return true;
}

// A view into keyText, which the next key read overwrites, be it of this object or of one nested
// in the value.
QStringView JsonStream::key() const
{
    return QStringView(keyText.data(), static_cast<qsizetype>(keyText.size()));
}

// Compares unit by unit without building a QString, as callers may try several names for each key.
bool JsonStream::keyIs(const char *ascii) const
{
    std::size_t i = 0;
    for (; ascii[i]; ++i) {
        if (i >= keyText.size() || keyText[i] != char16_t(uchar(ascii[i])))
            return false;
    }
    // Refuses a key that merely starts with the name: for "unit" against the key "units" the loop
    // ends with i at 4, but the key has 5 units.
    return i == keyText.size();
}

bool JsonStream::beginArray()
{
    Kind kind;
    if (!peek(&kind))
        return false;
    if (kind != Kind::Array)
        return fail(QJsonParseError::IllegalValue);
    return enter(Scope::ArrayStart);
}

// On true only the separator has been dealt with; the element itself is still to be read or
// skipped, and what stands there is checked by that read.
bool JsonStream::nextElement()
{
    if (failed())
        return false;
    Q_ASSERT(!scopes.empty());
    if (!skipSpace())
        return fail(QJsonParseError::UnterminatedArray);
    if (*pos == ']') {
        ++pos;
        scopes.pop_back();
        return false;
    }
    if (scopes.back() == Scope::Array) {
        if (*pos != ',')
            return fail(QJsonParseError::MissingValueSeparator);
        ++pos;
    }
    scopes.back() = Scope::Array;
    return true;
}

bool JsonStream::readValue(QJsonValue *value)
{
    Kind kind;
    if (!peek(&kind))
        return false;
    switch (kind) {
    case Kind::Object:
    case Kind::Array:
        return readContainer(value, false);
    case Kind::String:
        if (!readStringInto(&valueText))
            return false;
        *value = QJsonValue(toQString(valueText));
        return true;
    case Kind::Number:
        return readNumber(value);
    case Kind::Literal:
        return readLiteral(value);
    }
    return false;
}

// A value of another kind is a fault of the whole stream, not a mismatch to recover from, so
// callers unsure of the kind should peek first.
bool JsonStream::readString(QString *text)
{
    Kind kind;
    if (!peek(&kind))
        return false;
    if (kind != Kind::String)
        return fail(QJsonParseError::IllegalValue);
    if (!readStringInto(&valueText))
        return false;
    *text = toQString(valueText);
    return true;
}

// Goes through the same scanners as reading does, so bad escapes, numbers or nesting are found in
// skipped values too.
bool JsonStream::skipValue()
{
    Kind kind;
    if (!peek(&kind))
        return false;
    QJsonValue ignored;
    switch (kind) {
    case Kind::Object:
    case Kind::Array:
        return readContainer(&ignored, true);
    case Kind::String:
        return readStringInto(&valueText);
    case Kind::Number:
        return readNumber(&ignored);
    case Kind::Literal:
        return readLiteral(&ignored);
    }
    return false;
}

// An object or array as a QJsonValue, or only checked when skip is set.
bool JsonStream::readContainer(QJsonValue *value, bool skip)
{
    // Both callers have peeked, so pos is at the bracket and may be read.
    if (*pos == '{') {
        QJsonObject object;
        if (!beginObject())
            return false;
        while (nextMember()) {
            if (skip) {
                // The result can be dropped: after a fault the next nextMember answers false and
                // ends the loop.
                skipValue();
                continue;
            }
            // Copied before the value is read, because keys of a nested object overwrite keyText.
            // With a repeated key the last value wins, as insert replaces.
            const QString name = key().toString();
            QJsonValue member;
            if (readValue(&member))
                object.insert(name, member);
        }
        // After a fault value keeps what it held, so no half-read container is handed out.
        if (!skip && !failed())
            *value = object;
    } else {
        QJsonArray array;
        if (!beginArray())
            return false;
        while (nextElement()) {
            if (skip) {
                skipValue();
                continue;
            }
            QJsonValue element;
            if (readValue(&element))
                array.append(element);
        }
        if (!skip && !failed())
            *value = array;
    }
    return !failed();
}

// Reads from the opening quote to just past the closing one. Clearing the vector keeps its
// capacity, so one scratch buffer serves string after string.
bool JsonStream::readStringInto(std::vector<char16_t> *text)
{
    Q_ASSERT(pos < end && *pos == '"');
    ++pos;
    text->clear();
    for (;;) {
        if (pos == end && !refill())
            return fail(QJsonParseError::UnterminatedString);
        // Plain ASCII goes over in runs.
        const char *run = pos;
        while (run < end && *run != '"' && *run != '\\' && uchar(*run) < 0x80)
            ++run;
        // The run must be copied before the next refill overwrites the buffer. A string cut by the
        // chunk's end simply goes on in the next pass.
        text->insert(text->end(), pos, run);
        pos = run;
        if (pos == end)
            continue;
        const uchar c = uchar(*pos++);
        if (c == '"')
            return true;
        if (c == '\\') {
            if (!readEscape(text))
                return false;
            continue;
        }
        if (!readUtf8(text, c))
            return false;
    }
}

// One UTF-8 sequence whose first byte is taken, as one or two UTF-16 units.
bool JsonStream::readUtf8(std::vector<char16_t> *text, uchar first)
{
    // least is the smallest code that needs a sequence of this length. Example: for D0 96 the
    // first byte leaves 0x10, and 0x10 << 6 | 0x16 gives 0x416.
    int more = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        more = 1;
        code = first & 0x1F;
        least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        more = 2;
        code = first & 0x0F;
        least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        more = 3;
        code = first & 0x07;
        least = 0x10000;
    } else {
        // The caller has already stepped past this byte; going back makes the fault's position
        // point at it.
        --pos;
        return fail(QJsonParseError::IllegalUTF8String);
    }
    for (int i = 0; i < more; ++i) {
        // peekByte refills when needed, so a sequence may be split between two chunks.
        const int c = peekByte();
        if (c < 0)
            return fail(QJsonParseError::UnterminatedString);
        if ((c & 0xC0) != 0x80)
            return fail(QJsonParseError::IllegalUTF8String);
        code = (code << 6) | char32_t(c & 0x3F);
        ++pos;
    }
    // Refuses overlong forms (E0 80 AF gives 0x2F, below 0x800), codes past Unicode's end (F4 90
    // 80 80 gives 0x110000) and surrogates written as UTF-8 (ED A0 80 gives 0xD800).
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return fail(QJsonParseError::IllegalUTF8String);
    if (code >= 0x10000) {
        // For 0x1F600 the remainder is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower
        // ten, 0x200, give 0xDE00.
        text->push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
        text->push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
        text->push_back(char16_t(code));
    }
    return true;
}

// The escape after a backslash. \uXXXX gives one UTF-16 unit, so a
// surrogate pair written as two escapes comes together by itself.
bool JsonStream::readEscape(std::vector<char16_t> *text)
{
    const int c = peekByte();
    if (c < 0)
        return fail(QJsonParseError::UnterminatedString);
    char16_t unit = 0;
    switch (c) {
    case '"':
    case '\\':
    case '/':
        unit = char16_t(c);
        break;
    case 'b':
        unit = 0x08;
        break;
    case 'f':
        unit = 0x0C;
        break;
    case 'n':
        unit = 0x0A;
        break;
    case 'r':
        unit = 0x0D;
        break;
    case 't':
        unit = 0x09;
        break;
    case 'u':
        // pos passes the "u" and then each digit, so this case returns by itself instead of
        // reaching the shared step below.
        ++pos;
        for (int i = 0; i < 4; ++i) {
            const int h = peekByte();
            if (h < 0)
                return fail(QJsonParseError::UnterminatedString);
            if (hexValue(h) < 0)
                return fail(QJsonParseError::IllegalEscapeSequence);
            // Each digit shifts the earlier ones up by four bits: 0416 goes through 0, 4, 0x41 to
            // 0x416.
            unit = char16_t((unit << 4) | hexValue(h));
            ++pos;
        }
        text->push_back(unit);
        return true;
    default:
        return fail(QJsonParseError::IllegalEscapeSequence);
    }
    ++pos;
    text->push_back(unit);
    return true;
}

// number = [ "-" ] ( "0" / digit1-9 *digit ) [ "." 1*digit ] [ ( "e" / "E" ) [ "-" / "+" ] 1*digit ]
// Its text goes to numberText.
bool JsonStream::scanNumber(bool *integral)
{
    numberText.clear();
    *integral = true;
    // Stores the current byte and answers the next one, or -1 at the end of input, which is no
    // digit and so ends the number. Refilling is no problem, as the text is collected in
    // numberText.
    auto take = [this] {
        numberText.push_back(*pos++);
        return peekByte();
    };
    // Answers the first byte after the digits, or -2 when there was not even one, which has to
    // differ from the -1 of the input's end.
    auto digits = [&take](int c) {
        if (!isDigit(c))
            return -2;
        while (isDigit(c))
            c = take();
        return c;
    };
    int c = uchar(*pos);
    if (c == '-')
        c = take();
    // Nothing more is taken after a leading zero: "[012]" reads as 0, and the "1" then fails in
    // nextElement for want of a comma.
    if (c == '0')
        c = take();
    else if ((c = digits(c)) == -2)
        return fail(QJsonParseError::IllegalNumber);
    if (c == '.') {
        *integral = false;
        if ((c = digits(take())) == -2)
            return fail(QJsonParseError::IllegalNumber);
    }
    if (c == 'e' || c == 'E') {
        *integral = false;
        c = take();
        if (c == '-' || c == '+')
            c = take();
        if (digits(c) == -2)
            return fail(QJsonParseError::IllegalNumber);
    }
    return true;
}

namespace {

// Up to 18 digits cannot overflow: the common case, converted without an
// allocation.
bool smallInteger(const std::string &text, qint64 *value)
{
    // Needs the text of an integral number from scanNumber, which is never empty. The minus is
    // allowed for in the length: 19 characters with it, 18 without.
    const bool negative = text[0] == '-';
    if (text.size() > (negative ? 19u : 18u))
        return false;
    qint64 exact = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
        exact = exact * 10 + (text[i] - '0');
    *value = negative ? -exact : exact;
    return true;
}

} // namespace

// Expects pos at a number, as its callers have peeked, whereas the overload for double checks the
// kind itself.
bool JsonStream::readNumber(QJsonValue *value)
{
    bool integral = false;
    if (!scanNumber(&integral))
        return false;
    // Integers stay exact, as QJsonDocument keeps them.
    qint64 exact = 0;
    if (integral && smallInteger(numberText, &exact)) {
        *value = QJsonValue(exact);
        return true;
    }
    const QByteArray text(numberText.data(), static_cast<int>(numberText.size()));
    bool ok = false;
    // Nineteen digits may still fit: 9223372036854775807 is kept exactly, while
    // 9223372036854775808 fails here and goes on to become a double.
    if (integral) {
        exact = text.toLongLong(&ok);
        if (ok) {
            *value = QJsonValue(exact);
            return true;
        }
    }
    const double number = text.toDouble(&ok);
    if (!ok)
        return fail(QJsonParseError::IllegalNumber);
    *value = QJsonValue(number);
    return true;
}

// Integers beyond 2^53 may be rounded here: 9007199254740993 comes out as 9007199254740992. Where
// each digit matters, use readValue or a string.
bool JsonStream::readNumber(double *number)
{
    Kind kind;
    if (!peek(&kind))
        return false;
    if (kind != Kind::Number)
        return fail(QJsonParseError::IllegalValue);
    bool integral = false;
    if (!scanNumber(&integral))
        return false;
    qint64 exact = 0;
    if (integral && smallInteger(numberText, &exact)) {
        *number = double(exact);
        return true;
    }
    bool ok = false;
    *number = QByteArray(numberText.data(), static_cast<int>(numberText.size())).toDouble(&ok);
    return ok || fail(QJsonParseError::IllegalNumber);
}

bool JsonStream::readLiteral(QJsonValue *value)
{
    // Peeking let only t, f or n through, so the last choice is null by elimination; the loop then
    // checks every letter, across a chunk's end if need be.
    const char *text = *pos == 't' ? "true" : *pos == 'f' ? "false" : "null";
    for (const char *p = text; *p; ++p) {
        if (peekByte() != uchar(*p))
            return fail(QJsonParseError::IllegalValue);
        ++pos;
    }
    *value = text[0] == 't' ? QJsonValue(true) : text[0] == 'f' ? QJsonValue(false) : QJsonValue();
    return true;
}

// To be called once the outermost container has been closed; only blanks may follow it.
bool JsonStream::finish()
{
    if (failed())
        return false;
    Q_ASSERT(scopes.empty());
    if (skipSpace())
        return fail(QJsonParseError::GarbageAtEnd);
    // Asked once more because skipSpace may have gone to the device since the first check.
    return !failed();
}

// Appends text as a quoted JSON string in UTF-8. The reader above restores the same UTF-16 units,
// unpaired surrogates included.
void appendJsonString(QByteArray *out, const QString &text)
{
    auto escape = [out](char16_t unit) {
        static const char hex[] = "0123456789abcdef";
        const char bytes[] = {
            '\\', 'u', hex[unit >> 12], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF], hex[unit & 0xF]};
        out->append(bytes, 6);
    };
    out->append('"');
    const QChar *p = text.constData();
    const QChar *const stop = p + text.size();
    for (; p < stop; ++p) {
        const char16_t u = p->unicode();
        if (u < 0x80) {
            switch (u) {
            case '"':
                out->append("\\\"", 2);
                break;
            case '\\':
                out->append("\\\\", 2);
                break;
            case '\b':
                out->append("\\b", 2);
                break;
            case '\f':
                out->append("\\f", 2);
                break;
            case '\n':
                out->append("\\n", 2);
                break;
            case '\r':
                out->append("\\r", 2);
                break;
            case '\t':
                out->append("\\t", 2);
                break;
            default:
                if (u < 0x20)
                    escape(u);
                else
                    out->append(char(u));
            }
        } else if (u < 0x800) {
            // Two bytes hold 5 + 6 bits: 0x416 splits into 0x10 and 0x16 and becomes D0 96.
            const char bytes[] = {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
            out->append(bytes, 2);
        } else if (QChar::isHighSurrogate(u) && p + 1 < stop && QChar::isLowSurrogate(p[1].unicode())) {
            const char32_t code = QChar::surrogateToUcs4(u, p[1].unicode());
            const char bytes[] = {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)),
                                  char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
            out->append(bytes, 4);
            // The low half has been written with the high one; without this step the loop would
            // meet it again as an unpaired surrogate.
            ++p;
        } else if (QChar::isSurrogate(u)) {
            escape(u); // UTF-8 has no form for it
        } else {
            // Three bytes hold 4 + 6 + 6 bits: 0x2116 becomes E2 84 96. Surrogates were dealt with
            // above, so none gets here.
            const char bytes[] = {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)),
                                  char(0x80 | (u & 0x3F))};
            out->append(bytes, 3);
        }
    }
    out->append('"');
}
