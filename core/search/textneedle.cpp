/*
 * Tells whether a text occurs in other texts regardless of letter case. The constructor folds the
 * sought text once through the table from CellSearch, and foundIn folds the other text's units as
 * it compares them, so no folded copy is made per search. A text holding surrogates takes Qt's own
 * search instead.
 */
#include "core/search/textneedle.h"

#include "core/search/cellsearch.h"

#include <array>

namespace {
using FoldTable = std::array<ushort, 0x10000>;
} // namespace

TextNeedle::TextNeedle(const QString &text) : m_text(text)
{
    const FoldTable &fold = CellSearch::caseFoldTable();
    m_folded.reserve(text.size());
    for (const QChar c : text) {
        m_wide = m_wide || c.isSurrogate();
        m_folded.append(fold[c.unicode()]);
    }
}

bool TextNeedle::foundIn(QStringView haystack) const
{
    if (m_wide)
        return haystack.contains(m_text, Qt::CaseInsensitive);
    const int needle = m_folded.size();
    if (needle == 0)
        return true;
    // The last start at which the needle still fits: 5 units against a needle of 3 give 2, so
    // starts 0 to 2 are tried and units[at + i] stays in range; 3 against 5 give -2, no match.
    const qsizetype last = haystack.size() - needle;
    if (last < 0)
        return false;
    const FoldTable &fold = CellSearch::caseFoldTable();
    const ushort *units = reinterpret_cast<const ushort *>(haystack.data());
    const ushort *folded = m_folded.constData();
    const ushort first = folded[0];
    for (qsizetype at = 0; at <= last; ++at) {
        if (fold[units[at]] != first)
            continue;
        int i = 1;
        while (i < needle && fold[units[at + i]] == folded[i])
            ++i;
        if (i == needle)
            return true;
    }
    return false;
}
