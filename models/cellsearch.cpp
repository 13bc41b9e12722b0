#include "models/cellsearch.h"

#include <QLocale>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

using FoldTable = std::array<ushort, 0x10000>;

// A text's eight case-folded code units from an offset, packed so that
// comparing the numbers compares the units in order (0 past the end), and
// where the text is. Equal keys are ordered by their place in the rows
// given, which makes the sort stable without a merge sort's buffer of as
// many keys again.
struct TextKey
{
    quint64 chunk[2];
    const QChar *text;
    int size;
    int place;
};
static_assert(sizeof(TextKey) == 32, "a key per row: keep it small");
constexpr int chunkUnits = 8;
// Runs this long have their keys filled on two threads.
constexpr int parallelKeys = 65536;

// Case folded, with "ё" as "е": the two are one letter to most readers.
inline ushort foldedUnit(const FoldTable &fold, QChar c)
{
    const ushort folded = fold[c.unicode()];
    return folded == 0x0451 ? 0x0435 : folded;
}

void fillChunk(const FoldTable &fold, TextKey &key, int offset)
{
    key.chunk[0] = key.chunk[1] = 0;
    const int units = qMin(chunkUnits, key.size - offset);
    for (int i = 0; i < units; ++i)
        key.chunk[i / 4] |= quint64(foldedUnit(fold, key.text[offset + i])) << (48 - 16 * (i % 4));
}

bool sameKey(const TextKey &a, const TextKey &b)
{
    return a.chunk[0] == b.chunk[0] && a.chunk[1] == b.chunk[1];
}

// What filling the keys of a run found: whether they are all equal to the
// run's first, and how many code units all their texts share with it.
struct Filled
{
    bool allSame = true;
    int common = std::numeric_limits<int>::max();

    void add(const Filled &other)
    {
        allSame = allSame && other.allSame;
        common = qMin(common, other.common);
    }
};

Filled fillRange(TextKey *from, TextKey *to, const TextKey &first, int offset)
{
    const FoldTable &fold = CellSearch::caseFoldTable();
    Filled filled;
    for (TextKey *key = from; key != to; ++key) {
        fillChunk(fold, *key, offset);
        if (!filled.allSame)
            continue;
        filled.allSame = sameKey(*key, first);
        // The texts' common beginning, as they are (a lower bound of the
        // folded one): a run that agrees on it is next sorted past it.
        const int limit = qMin(filled.common, qMin(key->size, first.size));
        int same = offset;
        while (same < limit && key->text[same] == first.text[same])
            ++same;
        filled.common = same;
    }
    return filled;
}

// Fills the keys from `begin` on at `offset` (a long run on two threads:
// reading the texts, a cache miss per row, is most of the work).
Filled fill(TextKey *begin, TextKey *end, int offset)
{
    fillChunk(CellSearch::caseFoldTable(), *begin, offset);
    TextKey *const middle = end - begin >= parallelKeys ? begin + (end - begin) / 2 : end;
    QFuture<Filled> other;
    if (middle != end)
        other = QtConcurrent::run([=] { return fillRange(middle, end, *begin, offset); });
    Filled filled = fillRange(begin + 1, middle, *begin, offset);
    if (middle != end)
        filled.add(other.result());
    return filled;
}

void sortLevel(TextKey *begin, TextKey *end, int offset, bool descending)
{
    if (end - begin < 2)
        return;
    const Filled filled = fill(begin, end, offset);
    // Rows that share a long beginning need no sort until they part.
    if (filled.allSame) {
        if ((begin->chunk[1] & 0xffff) != 0)
            sortLevel(begin, end, qMax(offset + chunkUnits, filled.common), descending);
        return;
    }
    // Equal keys by their place both ways.
    if (descending)
        std::sort(begin, end, [](const TextKey &a, const TextKey &b) {
            if (a.chunk[0] != b.chunk[0])
                return a.chunk[0] > b.chunk[0];
            return a.chunk[1] != b.chunk[1] ? a.chunk[1] > b.chunk[1] : a.place < b.place;
        });
    else
        std::sort(begin, end, [](const TextKey &a, const TextKey &b) {
            if (a.chunk[0] != b.chunk[0])
                return a.chunk[0] < b.chunk[0];
            return a.chunk[1] != b.chunk[1] ? a.chunk[1] < b.chunk[1] : a.place < b.place;
        });
    // Rows equal so far whose texts go on past this chunk: by the next one.
    for (TextKey *run = begin; run != end;) {
        TextKey *next = run + 1;
        while (next != end && sameKey(*next, *run))
            ++next;
        if (next - run > 1 && (run->chunk[1] & 0xffff) != 0)
            sortLevel(run, next, offset + chunkUnits, descending);
        run = next;
    }
}

// Sorts rows[from, to) by their texts.
void sortRun(QVector<int> &rows, int from, int to, const std::function<QStringView(int)> &text,
             bool descending)
{
    QVector<TextKey> keys(to - from);
    // Where each text is: asked once, and the texts read from there on.
    const auto locate = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const QStringView shown = text(rows.at(from + i));
            keys[i] = {{0, 0}, shown.data(), int(shown.size()), i};
        }
    };
    const int half = keys.size() >= parallelKeys ? keys.size() / 2 : keys.size();
    keys.detach();
    QFuture<void> other;
    if (half < keys.size())
        other = QtConcurrent::run([&] { locate(half, keys.size()); });
    locate(0, half);
    other.waitForFinished();
    sortLevel(keys.begin(), keys.end(), 0, descending);
    // The places become rows before the rows are overwritten.
    for (TextKey &key : keys)
        key.place = rows.at(from + key.place);
    for (int i = 0; i < keys.size(); ++i)
        rows[from + i] = keys.at(i).place;
}

} // namespace

namespace CellSearch {

namespace {

// Stable by the place in the rows given between equal keys (no merge buffer).
struct Keyed
{
    qint64 key;
    int row;
    int place;
};

void sortKeyed(QVector<Keyed> &keyed, QVector<int> &rows, Qt::SortOrder order)
{
    if (order == Qt::AscendingOrder)
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            return a.key < b.key || (a.key == b.key && a.place < b.place);
        });
    else
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            return b.key < a.key || (a.key == b.key && a.place < b.place);
        });
    for (int i = 0; i < keyed.size(); ++i)
        rows[i] = keyed.at(i).row;
}

} // namespace

void sortByKeys(QVector<int> &rows, const std::function<qint64(int)> &key, Qt::SortOrder order)
{
    QVector<Keyed> keyed(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        keyed[i] = {key(rows.at(i)), rows.at(i), i};
    sortKeyed(keyed, rows, order);
}

void sortByKeys(QVector<int> &rows, const QVector<qint64> &keys, Qt::SortOrder order)
{
    QVector<Keyed> keyed(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        keyed[i] = {keys.at(i), rows.at(i), i};
    sortKeyed(keyed, rows, order);
}

void sortByTexts(QVector<int> &rows, const std::function<QStringView(int)> &text,
                 const std::function<quint32(int)> &group, Qt::SortOrder order)
{
    const bool descending = order == Qt::DescendingOrder;
    if (!group) {
        sortRun(rows, 0, rows.size(), text, descending);
        return;
    }
    // By the groups first, then each group by its texts.
    sortByKeys(
        rows, [&group](int row) { return qint64(group(row)); }, order);
    for (int from = 0; from < rows.size();) {
        const quint32 first = group(rows.at(from));
        int to = from + 1;
        while (to < rows.size() && group(rows.at(to)) == first)
            ++to;
        sortRun(rows, from, to, text, descending);
        from = to;
    }
}

const std::array<ushort, 0x10000> &caseFoldTable()
{
    static const FoldTable table = [] {
        FoldTable folded{};
        for (uint unit = 0; unit < 0x10000; ++unit) {
            const QChar c(static_cast<ushort>(unit));
            folded[unit] = c.isSurrogate() ? ushort(unit) : c.toCaseFolded().unicode();
        }
        return folded;
    }();
    return table;
}

QString displayedText(const QVariant &value)
{
    const QLocale locale;
    switch (value.userType()) {
    case QMetaType::Double:
        return locale.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return locale.toString(value.toFloat(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return locale.toString(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return locale.toString(value.toULongLong());
    default:
        return value.toString();
    }
}

int compareTexts(const QString &a, const QString &b)
{
    const FoldTable &fold = caseFoldTable();
    const int common = qMin(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (int i = 0; i < common; ++i) {
        if (x[i] == y[i])
            continue;
        const ushort fx = foldedUnit(fold, x[i]);
        const ushort fy = foldedUnit(fold, y[i]);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

bool couldBeNumberPart(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-') &&
            !c.isSpace())
            return false;
    }
    return true;
}

} // namespace CellSearch
