/*
 * Reads a CSV price list in three steps that callers chain: bytes become text, the separator is
 * guessed from the first lines, and the text is split into a sheet. Both the guess and the split
 * leave separators and line breaks inside quotes alone. Beside each row the sheet keeps the file
 * line where it began. Sizes are held to PriceListLimits while reading, so a huge file does not
 * fill the memory with cells.
 */
#include "core/prices/pricelistcsv.h"

#include "core/csv/cp1251.h"
#include "core/prices/pricelistlimits.h"

#include <QHash>
#include <QTextCodec>

#include <array>

namespace {

bool hasUtf8Mark(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

// Counts of each separator per line, quoted parts aside, over the first lines.
struct LineCounts
{
    std::array<int, 3> counts{};
};

const std::array<QChar, 3> candidates = {QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char(',')};

} // namespace

PriceListCsv::Encoding PriceListCsv::detectEncoding(const QByteArray &bytes)
{
    if (hasUtf8Mark(bytes))
        return Encoding::Utf8;
    QTextCodec::ConverterState state;
    // The decoding is done for its state alone. Russian text in the one-byte code page rarely
    // forms valid UTF-8, so an invalid sequence, or a character cut off at the end, points to that
    // code page. Plain ASCII passes as UTF-8 and reads the same either way.
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 ? Encoding::Utf8 : Encoding::Cp1251;
}

QString PriceListCsv::decode(const QByteArray &bytes, Encoding encoding)
{
    if (encoding == Encoding::Auto)
        encoding = detectEncoding(bytes);
    if (encoding == Encoding::Utf8) {
        const int skip = hasUtf8Mark(bytes) ? 3 : 0;
        return QString::fromUtf8(bytes.constData() + skip, bytes.size() - skip);
    }
    const Cp1251 &table = cp1251();
    // One byte makes one character, so the size is known ahead and the loop below fills all of it.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    // The cast to uchar matters: where char is signed, Cyrillic bytes are negative and would index
    // before the table.
    for (const char byte : bytes)
        *out++ = QChar(table.toUnicode[uchar(byte)]);
    return text;
}

QChar PriceListCsv::detectSeparator(const QString &text)
{
    constexpr int linesLooked = 30;
    QVector<LineCounts> lines;
    LineCounts current;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < text.size() && lines.size() < linesLooked; ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('"')) {
            // A doubled quote inside a value flips this twice and leaves it as it was.
            quoted = !quoted;
            any = true;
        } else if (!quoted && (ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))) {
            // Lines without content are not counted. This also absorbs the LF of a CRLF, which
            // ends a second, empty line.
            if (any)
                lines.append(current);
            current = LineCounts();
            any = false;
        } else if (!quoted) {
            for (size_t c = 0; c < candidates.size(); ++c) {
                if (ch == candidates[c])
                    ++current.counts[c];
            }
            any = any || !ch.isSpace();
        }
    }
    // The last line may have no line break after it.
    if (any)
        lines.append(current);

    QChar best = candidates[0];
    int bestScore = 0;
    for (size_t c = 0; c < candidates.size(); ++c) {
        // The number of values most lines have, and how many lines have it.
        QHash<int, int> byCount;
        for (const LineCounts &line : qAsConst(lines)) {
            // Lines without the separator give it no support, so a candidate absent from the text
            // scores 0.
            if (line.counts[c] > 0)
                ++byCount[line.counts[c]];
        }
        int score = 0;
        for (auto it = byCount.cbegin(); it != byCount.cend(); ++it)
            score = qMax(score, it.value());
        // A tie goes to the earlier candidate. Ten lines like «Хлеб;12,50» have one semicolon and
        // one comma each, both score 10, and the semicolon stays. With no candidate found at all
        // the answer is also the semicolon.
        if (score > bestScore) {
            best = candidates[c];
            bestScore = score;
        }
    }
    return best;
}

PriceListSheet PriceListCsv::parse(const QString &text, QChar separator)
{
    PriceListSheet sheet;
    QStringList record;
    QString field;
    bool quoted = false;    // inside quotes
    bool wasQuoted = false; // the field began with a quote
    bool fieldStarted = false;
    int line = 1;
    int recordLine = 1;
    qint64 cells = 0;
    const auto endField = [&] {
        // Columns past the limit are dropped while the reading goes on. Spaces are kept only in a
        // quoted value, where they were written on purpose.
        if (record.size() < PriceListLimits::maxColumns)
            record.append((wasQuoted ? field : field.trimmed()).left(PriceListLimits::maxCellLength));
        field.clear();
        wasQuoted = false;
        fieldStarted = false;
    };
    const auto endRecord = [&] {
        endField();
        // A record of blank values makes no row, but its lines still count, so later line numbers
        // stay right.
        bool empty = true;
        for (const QString &value : qAsConst(record)) {
            if (!value.trimmed().isEmpty()) {
                empty = false;
                break;
            }
        }
        if (!empty && sheet.rows.size() < PriceListLimits::maxRows) {
            // Rows and lines grow together: the same index in both is the same record.
            sheet.rows.append(record);
            sheet.lines.append(recordLine);
            cells += record.size();
        }
        record.clear();
    };
    const int n = text.size();
    // Past the cells a list may hold the rest is not read: the caller
    // refuses the list, and the cells would take gigabytes.
    for (int i = 0; i < n && cells <= PriceListLimits::maxCells; ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Two quotes stand for one: "a ""b""" is read as a "b".
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(ch);
                    ++i;
                } else {
                    // The field is not over yet: characters up to the separator are still added,
                    // so "a"b gives ab.
                    quoted = false;
                }
            } else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
                // A line break in a value is one LF, whatever the file's
                // lines end with, as in a spreadsheet's cell and the
                // program's own CSV reader.
                if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                ++line;
                field.append(QLatin1Char('\n'));
            } else {
                field.append(ch);
            }
            continue;
        }
        // Tested before the spaces are looked at, because the separator may be a tab.
        if (ch == separator) {
            endField();
        } else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            ++line;
            recordLine = line;
        } else if (ch == QLatin1Char('"') && !fieldStarted) {
            // A quote opens a quoted value only at the start of a field; in «Монитор 24"» it is an
            // ordinary character. Spaces before the opening quote are thrown away.
            quoted = true;
            wasQuoted = true;
            fieldStarted = true;
            field.clear();
        } else {
            // Leading spaces do not start the field, so a quote may still follow them, but they
            // are kept until endField trims.
            if (!ch.isSpace() || fieldStarted)
                fieldStarted = true;
            field.append(ch);
        }
    }
    // Takes in a last record without a line break, and one whose quote was never closed. Past the
    // cell limit the record at hand is cut short and is left out.
    if (cells <= PriceListLimits::maxCells && (fieldStarted || !field.isEmpty() || !record.isEmpty()))
        endRecord();
    return sheet;
}
