#ifndef JSONSTREAM_H
#define JSONSTREAM_H

#include <QByteArray>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <string>
#include <vector>

class QIODevice;

// A pull parser over JSON text read from a device a chunk at a time, so that
// a large document need not be in memory as text or as a QJsonDocument tree.
// The caller walks the structure (objects, members, arrays, elements) and
// takes each value as it wants it: as a QJsonValue, as a string, or skipped.
// The document must be one object or array (as QJsonDocument wants), UTF-8,
// optionally after a byte order mark.
//
// The first error stops everything: every later call fails at once, and
// error() tells what went wrong and at which byte offset.
class JsonStream
{
public:
    enum class Kind { Object, Array, String, Number, Literal };

    explicit JsonStream(QIODevice *device, int chunkSize = 1 << 20);

    // The kind of the value that comes next, by its first character.
    bool peek(Kind *kind);

    // Consumes the '{' of an object; then nextMember() until it returns false.
    bool beginObject();
    // Reads the next member's key and its ':'; the value is to be read next.
    // False when the object ends (its '}' is consumed) or on an error.
    bool nextMember();
    // The key of the member nextMember() last read; valid until the next read.
    QStringView key() const;
    bool keyIs(const char *ascii) const;

    // Consumes the '[' of an array; then nextElement() until it returns false.
    bool beginArray();
    // True when a value follows (to be read next); false when the array ends
    // (its ']' is consumed) or on an error.
    bool nextElement();

    bool readValue(QJsonValue *value);
    // The next value when it is a string, or a number as a double; false
    // (and an error) for any other kind. Cheaper than a QJsonValue.
    bool readString(QString *text);
    bool readNumber(double *number);
    bool skipValue();

    // Bytes of the document consumed so far, and its whole size when the
    // device tells (0 when it does not).
    qint64 position() const { return base + (pos - begin); }
    qint64 size() const;

    // After the document's value: only whitespace may follow.
    bool finish();

    bool failed() const { return parseError != QJsonParseError::NoError || !readError.isEmpty(); }
    // A JSON fault and where it was found (the error offset in bytes from the start).
    QJsonParseError::ParseError error() const { return parseError; }
    qint64 errorOffset() const { return failedAt; }
    QString errorString() const;
    // The device failed to read; empty when it did not.
    QString deviceError() const { return readError; }

private:
    enum class Scope : char { ObjectStart, Object, ArrayStart, Array };

    int peekByte();
    bool refill();
    bool skipSpace();
    bool fail(QJsonParseError::ParseError error);
    bool enter(Scope scope);
    bool expectValue(QJsonParseError::ParseError atEnd);
    bool readStringInto(std::vector<char16_t> *text);
    bool readUtf8(std::vector<char16_t> *text, uchar first);
    bool readEscape(std::vector<char16_t> *text);
    bool scanNumber(bool *integral);
    bool readNumber(QJsonValue *value);
    bool readLiteral(QJsonValue *value);
    bool readContainer(QJsonValue *value, bool skip);

    QIODevice *device;
    QByteArray buffer;
    const char *begin = nullptr;
    const char *pos = nullptr;
    const char *end = nullptr;
    qint64 base = 0; // offset of the buffer's first byte
    bool atEof = false;
    bool started = false;
    std::vector<Scope> scopes;
    std::vector<char16_t> keyText;
    std::vector<char16_t> valueText;
    std::string numberText;
    QJsonParseError::ParseError parseError = QJsonParseError::NoError;
    qint64 failedAt = -1;
    QString readError;
};

// Appends text as a JSON string literal in UTF-8, quotes included. A lone
// surrogate becomes a \u escape so that it comes back as it was.
void appendJsonString(QByteArray *out, const QString &text);

#endif // JSONSTREAM_H
