#include "models/cellsearch.h"

#include <QLocale>

#include <algorithm>

namespace {

// Case folded, with "ё" as "е": the two are one letter to most readers.
inline ushort foldedUnit(QChar c)
{
    const ushort folded = c.toCaseFolded().unicode();
    return folded == 0x0451 ? 0x0435 : folded;
}

// Eight case-folded code units of a text from an offset, packed so that
// comparing the numbers compares the units in order; 0 past the end.
struct TextKey
{
    quint64 group;
    quint64 chunk[2];
    int row;
};
constexpr int chunkUnits = 8;

void fillChunk(TextKey &key, QStringView text, int offset)
{
    key.chunk[0] = key.chunk[1] = 0;
    for (int i = 0; i < chunkUnits && offset + i < text.size(); ++i)
        key.chunk[i / 4] |= quint64(foldedUnit(text.at(offset + i))) << (48 - 16 * (i % 4));
}

bool sameKey(const TextKey &a, const TextKey &b)
{
    return a.group == b.group && a.chunk[0] == b.chunk[0] && a.chunk[1] == b.chunk[1];
}

bool lessKey(const TextKey &a, const TextKey &b)
{
    if (a.group != b.group)
        return a.group < b.group;
    if (a.chunk[0] != b.chunk[0])
        return a.chunk[0] < b.chunk[0];
    return a.chunk[1] < b.chunk[1];
}

void sortLevel(TextKey *begin, TextKey *end, int offset, const std::function<QStringView(int)> &text,
               bool descending)
{
    bool allSame = true;
    for (TextKey *key = begin; key != end; ++key) {
        fillChunk(*key, text(key->row), offset);
        allSame = allSame && sameKey(*key, *begin);
    }
    // Rows that share a long beginning need no sort until they part.
    if (allSame) {
        if (end - begin > 1 && (begin->chunk[1] & 0xffff) != 0)
            sortLevel(begin, end, offset + chunkUnits, text, descending);
        return;
    }
    if (descending)
        std::stable_sort(begin, end, [](const TextKey &a, const TextKey &b) { return lessKey(b, a); });
    else
        std::stable_sort(begin, end, lessKey);
    // Rows equal so far whose texts go on past this chunk: by the next one.
    for (TextKey *run = begin; run != end;) {
        TextKey *next = run + 1;
        while (next != end && sameKey(*next, *run))
            ++next;
        if (next - run > 1 && (run->chunk[1] & 0xffff) != 0)
            sortLevel(run, next, offset + chunkUnits, text, descending);
        run = next;
    }
}

} // namespace

namespace CellSearch {

void sortByKeys(QVector<int> &rows, const std::function<qint64(int)> &key, Qt::SortOrder order)
{
    struct Keyed
    {
        qint64 key;
        int row;
    };
    QVector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const int row : qAsConst(rows))
        keyed.append({key(row), row});
    if (order == Qt::AscendingOrder)
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    else
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed &a, const Keyed &b) { return b.key < a.key; });
    for (int i = 0; i < keyed.size(); ++i)
        rows[i] = keyed.at(i).row;
}

void sortByTexts(QVector<int> &rows, const std::function<QStringView(int)> &text,
                 const std::function<quint64(int)> &group, Qt::SortOrder order)
{
    QVector<TextKey> keys;
    keys.reserve(rows.size());
    for (const int row : qAsConst(rows))
        keys.append({group ? group(row) : 0, {0, 0}, row});
    sortLevel(keys.begin(), keys.end(), 0, text, order == Qt::DescendingOrder);
    for (int i = 0; i < keys.size(); ++i)
        rows[i] = keys.at(i).row;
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
    const int common = qMin(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (int i = 0; i < common; ++i) {
        if (x[i] == y[i])
            continue;
        const ushort fx = foldedUnit(x[i]);
        const ushort fy = foldedUnit(y[i]);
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
