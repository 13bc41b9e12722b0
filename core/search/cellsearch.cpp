#include "core/search/cellsearch.h"

#include <QLocale>
#include <QVarLengthArray>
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

// Fills keys at `offset`, `prepare` each first (where its text is, on the
// first level).
template <typename Prepare>
Filled fillRange(TextKey *from, TextKey *to, const TextKey &first, int offset, const Prepare &prepare)
{
    const FoldTable &fold = CellSearch::caseFoldTable();
    Filled filled;
    for (TextKey *key = from; key != to; ++key) {
        prepare(*key);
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
template <typename Prepare> Filled fill(TextKey *begin, TextKey *end, int offset, const Prepare &prepare)
{
    prepare(*begin);
    fillChunk(CellSearch::caseFoldTable(), *begin, offset);
    TextKey *const middle = end - begin >= parallelKeys ? begin + (end - begin) / 2 : end;
    QFuture<Filled> other;
    if (middle != end)
        other = QtConcurrent::run([&] { return fillRange(middle, end, *begin, offset, prepare); });
    Filled filled = fillRange(begin + 1, middle, *begin, offset, prepare);
    if (middle != end)
        filled.add(other.result());
    return filled;
}

const auto located = [](TextKey &) {};

// Some of these keys' texts go on past the chunk at `offset` (a NUL in a
// text packs as the end does, so the sizes tell).
bool goOn(const TextKey *begin, const TextKey *end, int offset)
{
    return std::any_of(begin, end, [offset](const TextKey &key) { return key.size > offset + chunkUnits; });
}

// Equal texts keep the order of their places.
void sortByPlace(TextKey *begin, TextKey *end)
{
    const auto byPlace = [](const TextKey &a, const TextKey &b) { return a.place < b.place; };
    if (!std::is_sorted(begin, end, byPlace))
        std::sort(begin, end, byPlace);
}

// Orders keys of a few distinct values (the first characters of a long
// goods list: a few words) into their groups in place, with two passes
// instead of a sort of every key. False, nothing moved, for more values.
bool groupFewKeys(TextKey *begin, TextKey *end, bool descending)
{
    constexpr int maxValues = 64;
    QVarLengthArray<TextKey, maxValues> values;
    for (const TextKey *key = begin; key != end; ++key) {
        const auto found = std::find_if(values.cbegin(), values.cend(),
                                        [key](const TextKey &value) { return sameKey(value, *key); });
        if (found == values.cend()) {
            if (values.size() == maxValues)
                return false;
            values.append(*key);
        }
    }
    const auto before = [descending](const TextKey &a, const TextKey &b) {
        if (a.chunk[0] != b.chunk[0])
            return descending ? a.chunk[0] > b.chunk[0] : a.chunk[0] < b.chunk[0];
        return descending ? a.chunk[1] > b.chunk[1] : a.chunk[1] < b.chunk[1];
    };
    std::sort(values.begin(), values.end(), before);
    const auto groupOf = [&](const TextKey &key) {
        return int(std::lower_bound(values.cbegin(), values.cend(), key, before) - values.cbegin());
    };
    QVarLengthArray<qsizetype, maxValues> next(values.size());
    QVarLengthArray<qsizetype, maxValues> last(values.size());
    std::fill(next.begin(), next.end(), 0);
    for (const TextKey *key = begin; key != end; ++key)
        ++next[groupOf(*key)];
    qsizetype start = 0;
    for (int g = 0; g < values.size(); ++g) {
        last[g] = start + next[g];
        next[g] = start;
        start = last[g];
    }
    // Each key swapped straight into its group's next free place.
    for (int g = 0; g < values.size(); ++g) {
        while (next[g] < last[g]) {
            const int other = groupOf(begin[next[g]]);
            if (other == g)
                ++next[g];
            else
                std::swap(begin[next[g]], begin[next[other]++]);
        }
    }
    return true;
}

void sortFilled(TextKey *begin, TextKey *end, int offset, const Filled &filled, bool descending);

// Sorts keys by their texts from `offset` on, equal texts by their places.
void sortLevel(TextKey *begin, TextKey *end, int offset, bool descending)
{
    if (end - begin > 1)
        sortFilled(begin, end, offset, fill(begin, end, offset, located), descending);
}

// The same once the keys are filled at `offset`.
void sortFilled(TextKey *begin, TextKey *end, int offset, const Filled &filled, bool descending)
{
    // Rows that share a long beginning need no sort until they part.
    if (filled.allSame) {
        if (goOn(begin, end, offset))
            sortLevel(begin, end, qMax(offset + chunkUnits, filled.common), descending);
        else
            sortByPlace(begin, end);
        return;
    }
    if (!groupFewKeys(begin, end, descending)) {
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
    }
    // Rows equal so far whose texts go on past this chunk: by the next one.
    for (TextKey *run = begin; run != end;) {
        TextKey *next = run + 1;
        while (next != end && sameKey(*next, *run))
            ++next;
        if (goOn(run, next, offset))
            sortLevel(run, next, offset + chunkUnits, descending);
        else
            sortByPlace(run, next);
        run = next;
    }
}

// Sorts rows[from, to) by their texts.
void sortRun(QVector<int> &rows, int from, int to, const std::function<QStringView(int)> &text,
             bool descending)
{
    QVector<TextKey> keys(to - from);
    if (keys.size() < 2)
        return;
    for (int i = 0; i < keys.size(); ++i)
        keys[i].place = i;
    // Where each text is: asked once, and the texts read from there on.
    const auto locate = [&](TextKey &key) {
        const QStringView shown = text(rows.at(from + key.place));
        key.text = shown.data();
        key.size = int(shown.size());
    };
    sortFilled(keys.begin(), keys.end(), 0, fill(keys.begin(), keys.end(), 0, locate), descending);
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
