#include "core/p50/goods50search.h"

#include "core/p50/commodity50row.h"
#include "core/search/cellsearch.h"
#include "core/search/textneedle.h"
#include "core/table/freshmemory.h"

#include <QLocale>
#include <QSet>
#include <QVarLengthArray>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using M = Commodity50Columns;

constexpr quint64 bit(int column)
{
    return quint64(1) << column;
}

// Numbers below this are looked up in a table made once per search.
constexpr int smallNumbers = 1000;

// The price as the grid shows it (two decimals), written into `buffer`
// without an allocation when the price is whole kopecks, as prices are.
const char *priceText(double price, char (&buffer)[48], QByteArray &slow)
{
    const double kopecks = price * 100;
    if (std::isfinite(kopecks) && kopecks >= 0 && kopecks < 1e15 &&
        std::abs(kopecks - std::round(kopecks)) < 1e-6) {
        const qint64 whole = qint64(std::llround(kopecks));
        std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(whole / 100),
                      static_cast<long long>(whole % 100));
        return buffer;
    }
    slow = QString::number(price, 'f', 2).toLatin1();
    return slow.constData();
}

struct ListMatch
{
    int column;
    int number;
    GoodsCodes50::CodeList list; // a copy: the search may outlive the model
    QSet<qint64> codes;          // codes of the list whose text holds the text sought
    bool unknown;                // the text of codes the list lacks holds it
};

} // namespace

Goods50Search::Goods50Search(QVector<ListColumn> lists, QVector<NumberColumn> numbers, QString unknown)
    : m_lists(std::move(lists)), m_numbers(std::move(numbers)), m_unknown(std::move(unknown))
{
}

AbstractTableModel::RowMatcher Goods50Search::matcher(const QVector<Commodity50Row> &rows,
                                                      const QString &text) const
{
    // Only the columns the text can occur in are tested per row.
    QVector<ListMatch> lists;
    for (const ListColumn &list : m_lists) {
        ListMatch match{
            list.column, list.number, *list.list, {}, m_unknown.contains(text, Qt::CaseInsensitive)};
        for (auto it = list.list->cbegin(); it != list.list->cend(); ++it) {
            if (it->contains(text, Qt::CaseInsensitive))
                match.codes.insert(it.key());
        }
        if (!match.codes.isEmpty() || match.unknown)
            lists.append(match);
    }
    const bool numeric = CellSearch::couldBeNumberPart(text);
    QVector<bool> small;
    if (numeric) {
        small.resize(smallNumbers);
        for (int n = 0; n < smallNumbers; ++n)
            small[n] = QString::number(n).contains(text);
    }
    const QByteArray latin = text.toLatin1();
    const QLocale locale;
    const TextNeedle needle(text);
    return [rows, text, needle, lists, numbers = m_numbers, numeric, small, latin, locale](int r) -> quint64 {
        if (r < 0 || r >= rows.size())
            return 0;
        const Commodity50Row &row = rows.at(r);
        quint64 mask = 0;
        // Decoded into the stack, once per row: the matcher runs on two threads.
        QVarLengthArray<QChar, 256> scratch;
        if (needle.foundIn(row.name.view(scratch)))
            mask |= bit(M::Name);
        if (needle.foundIn(row.barcode.view(scratch)))
            mask |= bit(M::Barcode);
        for (const ListMatch &list : lists) {
            const qint64 code = row.number(list.number);
            if (list.codes.contains(code) || (list.unknown && !list.list.contains(code)))
                mask |= bit(list.column);
        }
        if (numeric) {
            char buffer[48];
            QByteArray slow;
            if (std::strstr(priceText(row.price, buffer, slow), latin.constData()))
                mask |= bit(M::Price);
            for (const NumberColumn &number : numbers) {
                const qint64 value = row.number(number.number);
                const bool found = value >= 0 && value < smallNumbers ? small.at(int(value))
                                                                      : locale.toString(value).contains(text);
                if (found)
                    mask |= bit(number.column);
            }
        }
        return mask;
    };
}

namespace {

// The texts of one column of the rows asked, decoded once into one buffer,
// for the sorts that compare texts (which read each row's text in place).
// A long list is decoded on two threads: writing the fresh memory is most
// of the work. Where each row's text is: by table row when most rows are
// asked, otherwise in a list by row (a filtered sort touches no memory for
// the rows it does not show).
class DecodedTexts
{
public:
    DecodedTexts(const QVector<Commodity50Row> &all, const QVector<int> &rows,
                 const CompactText Commodity50Row::*field)
        : m_dense(rows.size() >= all.size() / 4)
    {
        const int count = rows.size();
        if (m_dense) {
            m_byRow.reset(new Span[size_t(qMax(all.size(), 1))]);
            FreshMemory::populate(m_byRow.get(), qsizetype(sizeof(Span)) * all.size());
        } else
            m_list.reserve(size_t(count));
        qsizetype total = 0;
        for (const int row : rows) {
            const int size = (all.at(row).*field).size();
            if (m_dense)
                m_byRow[size_t(row)] = {total, size};
            else
                m_list.push_back({row, {total, size}});
            total += size;
        }
        // Not initialized: every character is written by its text.
        m_chars.reset(new char16_t[size_t(qMax(total, qsizetype(1)))]);
        FreshMemory::populate(m_chars.get(), 2 * total);
        const auto decode = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const qsizetype at = m_dense ? m_byRow[size_t(rows.at(i))].from : m_list[size_t(i)].span.from;
                (all.at(rows.at(i)).*field).decodeInto(reinterpret_cast<QChar *>(m_chars.get() + at));
            }
        };
        if (count < parallelRows) {
            decode(0, count);
        } else {
            QFuture<void> other = QtConcurrent::run([&] { decode(count / 2, count); });
            decode(0, count / 2);
            other.waitForFinished();
        }
        if (!m_dense)
            std::sort(m_list.begin(), m_list.end(),
                      [](const Entry &a, const Entry &b) { return a.row < b.row; });
    }

    QStringView at(int row) const
    {
        const Span &span = m_dense ? m_byRow[size_t(row)] : find(row);
        return QStringView(reinterpret_cast<const QChar *>(m_chars.get() + span.from), span.size);
    }

private:
    static constexpr int parallelRows = 65536;
    struct Span
    {
        qsizetype from;
        int size;
    };
    struct Entry
    {
        int row;
        Span span;
    };

    const Span &find(int row) const
    {
        return std::lower_bound(m_list.cbegin(), m_list.cend(), row,
                                [](const Entry &entry, int r) { return entry.row < r; })
            ->span;
    }

    bool m_dense;
    std::unique_ptr<Span[]> m_byRow; // dense: set for the rows asked only
    std::vector<Entry> m_list;       // otherwise
    std::unique_ptr<char16_t[]> m_chars;
};

// Barcodes of digits by the number they spell (by length without leading
// zeros, then digit by digit); anything else after them, as text. Numbers a
// 64-bit key holds are sorted by it; the rest by their texts.
void sortBarcodes(const QVector<Commodity50Row> &all, QVector<int> &rows, Qt::SortOrder order)
{
    constexpr int keyDigits = 18;
    QVector<int> numbers;
    QVector<int> texts;
    QVector<qint64> values;
    QVarLengthArray<QChar, 256> scratch;
    for (const int row : qAsConst(rows)) {
        const QStringView barcode = all.at(row).barcode.view(scratch);
        qint64 value = 0;
        int significant = 0;
        bool digits = !barcode.isEmpty();
        for (const QChar c : barcode) {
            if (c.unicode() < '0' || c.unicode() > '9') {
                digits = false;
                break;
            }
            if (significant > 0 || c != QLatin1Char('0'))
                ++significant;
            if (significant <= keyDigits)
                value = value * 10 + (c.unicode() - '0');
        }
        if (digits && significant <= keyDigits) {
            numbers.append(row);
            values.append(value);
        } else {
            texts.append(row);
        }
    }
    CellSearch::sortByKeys(numbers, values, order);
    // Only the barcodes sorted as texts are decoded for the sort.
    const DecodedTexts barcodes(all, texts, &Commodity50Row::barcode);
    const auto significantFrom = [&all, &barcodes](int row) {
        const QStringView barcode = barcodes.at(row);
        if (barcode.isEmpty() || !all.at(row).barcodeValid())
            return -1;
        int zeros = 0;
        while (zeros < barcode.size() - 1 && barcode.at(zeros) == QLatin1Char('0'))
            ++zeros;
        return zeros;
    };
    CellSearch::sortByTexts(
        texts,
        [&](int row) {
            const int from = significantFrom(row);
            const QStringView barcode = barcodes.at(row);
            return from < 0 ? barcode : barcode.mid(from);
        },
        [&](int row) {
            const int from = significantFrom(row);
            return from < 0 ? ~quint32(0) : quint32(barcodes.at(row).size() - from);
        },
        order);
    rows = order == Qt::AscendingOrder ? numbers + texts : texts + numbers;
}

// By the texts shown: each code's place among the list's texts; a code the
// list lacks after them all.
void sortByList(const QVector<Commodity50Row> &all, QVector<int> &rows, const Goods50Search::ListColumn &list,
                Qt::SortOrder order)
{
    QVector<qint64> codes = list.list->keys().toVector();
    std::stable_sort(codes.begin(), codes.end(), [&](qint64 a, qint64 b) {
        return CellSearch::compareTexts(list.list->value(a), list.list->value(b)) < 0;
    });
    QHash<qint64, int> rank;
    for (int i = 0; i < codes.size(); ++i)
        rank.insert(codes.at(i), i);
    const int number = list.number;
    const int unknown = codes.size();
    CellSearch::sortByKeys(
        rows, [&](int row) { return qint64(rank.value(all.at(row).number(number), unknown)); }, order);
}

} // namespace

void Goods50Search::sortRows(const QVector<Commodity50Row> &all, QVector<int> &rows, int column,
                             Qt::SortOrder order) const
{
    switch (column) {
    case M::Name: {
        const DecodedTexts names(all, rows, &Commodity50Row::name);
        CellSearch::sortByTexts(
            rows, [&names](int row) { return names.at(row); }, {}, order);
        return;
    }
    case M::Barcode:
        sortBarcodes(all, rows, order);
        return;
    case M::Price:
        CellSearch::sortByKeys(
            rows, [&all](int row) { return all.at(row).priceKopecks(); }, order);
        return;
    case M::AskPrice:
        CellSearch::sortByKeys(
            rows, [&all](int row) { return qint64(all.at(row).askPrice); }, order);
        return;
    case M::Used:
        CellSearch::sortByKeys(
            rows, [&all](int row) { return qint64(all.at(row).used); }, order);
        return;
    default:
        break;
    }
    for (const ListColumn &list : m_lists) {
        if (list.column == column) {
            sortByList(all, rows, list, order);
            return;
        }
    }
    for (const NumberColumn &number : m_numbers) {
        if (number.column == column) {
            const int which = number.number;
            CellSearch::sortByKeys(
                rows, [&all, which](int row) { return qint64(all.at(row).number(which)); }, order);
            return;
        }
    }
}
