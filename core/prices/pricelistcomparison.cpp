/*
 * Works out what a price list would do to the goods, in three passes. The list's rows are checked
 * by PriceCellCheck, given a key and searched for repeats; the goods' keys are indexed and free
 * places gathered; then each list row is looked up and ends as a change, no change, an unmatched
 * row or an addition. Values are compared as input texts, so Goods has to write a cell exactly as
 * PriceCellCheck would. The goods that no row mentioned are collected last.
 */
#include "core/prices/pricelistcomparison.h"

#include "core/prices/pricecellcheck.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/localenumber.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PriceListComparison", text);
}

// A valid list row, before it is matched.
struct FileRow
{
    int line;
    QString key;
    QString keyText;
    QString name;                            // the list's name of the good, mapped or not
    QVector<PriceListPreview::Field> fields; // column, input and shown text
};

// Both rows took their fields in the order of the same column map, so comparing by position is
// enough. An empty cell makes no field, so a row that fills one cell more differs.
bool sameValues(const FileRow &a, const FileRow &b)
{
    if (a.fields.size() != b.fields.size())
        return false;
    for (int i = 0; i < a.fields.size(); ++i) {
        if (a.fields.at(i).column != b.fields.at(i).column || a.fields.at(i).input != b.fields.at(i).input)
            return false;
    }
    return true;
}

// The goods table's side: the values as they stand, in the form the list's
// values are put in, so that equal means «nothing to change».
class Goods
{
public:
    // The description is kept by reference and must outlive this object; compute holds both as
    // locals, the description first.
    Goods(const AbstractTableModel *model, const ViewDescription &view) : m_model(model), m_view(view)
    {
        for (int column = 0, n = model->columnCount(); column < n; ++column)
            m_check.append(model->rowCount() > 0 &&
                           (model->flags(model->index(0, column)) & Qt::ItemIsUserCheckable));
    }

    // The text for the user's eyes, while input gives the text for comparing. The two differ for
    // prices, and for lists, where the input is the code.
    QString shown(int row, int column) const
    {
        const QModelIndex index = m_model->index(row, column);
        if (isCheck(column))
            return index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? tr("Да") : tr("Нет");
        // A price as the grid's cell shows it.
        if (kind(column) == CellEditor::Money)
            return LocaleNumber::price(index.data(Qt::EditRole).toDouble());
        return index.data(Qt::DisplayRole).toString();
    }
    QString input(int row, int column) const
    {
        const QModelIndex index = m_model->index(row, column);
        // These words have to equal the ones PriceCellCheck gives for a check box, though the two
        // are translated in separate contexts. If they differed, every check box in the list would
        // look like a change.
        if (isCheck(column))
            return shown(row, column);
        const QVariant value = index.data(Qt::EditRole);
        switch (kind(column)) {
        case CellEditor::Money:
            // Rounded to whole kopecks first: 19.99 * 100 is slightly under 1999 in binary and
            // would be cut to 19.98 without rounding.
            return PriceCellCheck::rublesText(qRound64(value.toDouble() * 100));
        case CellEditor::WholeNumber:
        case CellEditor::List:
            // A list column is compared by its code.
            return QString::number(value.toLongLong());
        default:
            return value.toString();
        }
    }
    QString text(int row, int column) const
    {
        // A column the table lacks (-1) reads as empty.
        return column >= 0 ? m_model->index(row, column).data(Qt::EditRole).toString() : QString();
    }
    // A column that is missing does not stand in the way. A barcode of zeros alone counts as none,
    // since its key is empty, and the price is tested in whole kopecks, not as an exact double.
    bool isFree(int row, int barcodeColumn, int nameColumn, int priceColumn) const
    {
        return (nameColumn < 0 || text(row, nameColumn).trimmed().isEmpty()) &&
               (barcodeColumn < 0 || PriceListComparison::barcodeKey(text(row, barcodeColumn)).isEmpty()) &&
               (priceColumn < 0 ||
                qRound64(m_model->index(row, priceColumn).data(Qt::EditRole).toDouble() * 100) == 0);
    }
    bool isCheck(int column) const { return m_check.value(column); }

private:
    CellEditor::Kind kind(int column) const
    {
        return column < m_view.editors.size() ? m_view.editors.at(column).kind : CellEditor::Default;
    }

    const AbstractTableModel *m_model;
    const ViewDescription &m_view;
    QVector<bool> m_check;
};

// The goods' keys, sorted by a 64-bit hash of each: a million of them take
// a tenth of the memory and time of a hash table of strings. A lookup checks
// the key of every row of its hash, so a collision finds nothing wrong.
class KeyIndex
{
public:
    using KeyOf = std::function<QString(int row)>;

    // Entries are only gathered here; finish has to run after the last of them and before rowsOf,
    // whose binary search needs them sorted.
    void add(const QString &key, int row) { m_entries.push_back({hashOf(key), row}); }
    void finish()
    {
        // The row breaks ties between equal hashes, which is what gives rowsOf its table order.
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
            return a.hash != b.hash ? a.hash < b.hash : a.row < b.row;
        });
    }
    // The rows whose key is `key`, in table order.
    QVector<int> rowsOf(const QString &key, const KeyOf &keyOf) const
    {
        QVector<int> rows;
        const quint64 hash = hashOf(key);
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                                   [](const Entry &e, quint64 h) { return e.hash < h; });
        for (; it != m_entries.end() && it->hash == hash; ++it) {
            // The index holds no keys, so the row's key is built again from the table. The goods
            // must not change between add and this call.
            if (keyOf(it->row) == key)
                rows.append(it->row);
        }
        return rows;
    }
    void reserve(int n) { m_entries.reserve(size_t(n)); }

private:
    struct Entry
    {
        quint64 hash;
        int row;
    };
    // FNV-1a over the UTF-16 units.
    static quint64 hashOf(const QString &key)
    {
        quint64 h = 14695981039346656037ULL;
        for (const QChar ch : key) {
            // The product wraps modulo 2^64, which is defined for unsigned numbers and is part of
            // the hash.
            h ^= ch.unicode();
            h *= 1099511628211ULL;
        }
        return h;
    }
    std::vector<Entry> m_entries;
};

} // namespace

QString PriceListComparison::barcodeKey(const QString &barcode)
{
    // «0460» and «460» get the same key, so a zero lost in a spreadsheet does not hide the good.
    // Zeros alone give an empty key, which the callers take as no barcode.
    int i = 0;
    while (i < barcode.size() && barcode.at(i) == QLatin1Char('0'))
        ++i;
    return barcode.mid(i);
}

QString PriceListComparison::nameKey(const QString &name)
{
    // Folding comes first, so a capital «Ё» is already small when the loop looks for it: « Ёж  Мёд
    // » becomes «еж мед».
    QString folded = name.toCaseFolded();
    for (QChar &ch : folded) {
        if (ch == QChar(0x0451))
            ch = QChar(0x0435);
    }
    return folded.simplified();
}

PriceListPreview PriceListComparison::compute(const AbstractTableModel *model, const PriceListSheet &sheet,
                                              const PriceListMapping &mapping, const Options &options)
{
    PriceListPreview preview;
    const ViewDescription view = model->viewDescription();
    const Goods goods(model, view);
    const PriceCellCheck check(model, view);
    const int barcodeColumn = model->barcodeColumn();
    const int nameColumn = view.nameColumn;
    const int priceColumn = view.priceColumn;
    const int goodsRows = model->rowCount();
    const QStringList header = PriceListMapping::headerOf(sheet, mapping.headerRow);
    const PriceListMapping::Key keyKind = mapping.key;
    // Without a key column no row can be found, so the preview stays empty.
    if (mapping.keyColumn < 0)
        return preview;
    // The key's own field is found by it, never set from the list.
    const int keyColumn = keyKind == PriceListMapping::Key::Barcode ? barcodeColumn
                          : keyKind == PriceListMapping::Key::Name  ? nameColumn
                                                                    : -1;
    QMap<int, int> fields = mapping.fields;
    // Keys match more loosely than texts do, so without this a good found by its barcode could
    // have «460» written over its «0460». With record numbers as keys there is no such column to
    // remove.
    fields.remove(keyColumn);
    if (fields.contains(nameColumn))
        preview.nameColumn = nameColumn;

    // The list's rows, checked, keyed, and their repeats found.
    QVector<FileRow> rows;
    // Maps a key to the index of its first row in `rows`.
    QHash<QString, int> firstOfKey;
    QHash<QString, int> repeatOfKey; // key -> index in preview.repeats
    // Runs parallel to `rows`: true when later rows gave the same key other values.
    QVector<bool> conflicted;
    const QString keyTitle = PriceListMapping::columnTitle(header, mapping.keyColumn);
    for (int r = mapping.headerRow + 1; r < sheet.rows.size(); ++r) {
        // The line in the file, for messages; it parts from the row's index where blank lines were
        // dropped or a value spans lines.
        const int line = sheet.lines.value(r, r + 1);
        FileRow row{line, QString(), sheet.cell(r, mapping.keyColumn).trimmed(), QString(), {}};
        bool bad = false;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            const QString raw = sheet.cell(r, it.value()).trimmed();
            // An empty cell says nothing about the good: its value stays and is not cleared.
            if (raw.isEmpty())
                continue;
            const PriceCellCheck::Value value =
                check.check(it.key(), raw, mapping.markupPercent, mapping.roundKopecks);
            // The loop goes on after a bad cell, so that each bad cell of the row is reported.
            if (!value.why.isEmpty()) {
                preview.bad.append({line, PriceListMapping::columnTitle(header, it.value()), raw, value.why});
                bad = true;
                continue;
            }
            // The old text stays empty here, because the good is not known until the row is
            // matched.
            row.fields.append({it.key(), QString(), value.shown, value.input});
        }
        // A heading of a group of goods («Молочные продукты»): no key, no price.
        const bool priceGiven = fields.contains(priceColumn)
                                    ? !sheet.cell(r, fields.value(priceColumn)).trimmed().isEmpty()
                                    : !row.fields.isEmpty() || bad;
        // Skipped before the counter, so headings do not count as rows of the list. When no price
        // column is chosen, any filled field makes the row a real one.
        if (row.keyText.isEmpty() && !priceGiven)
            continue;
        ++preview.fileRows;
        QString why;
        switch (keyKind) {
        case PriceListMapping::Key::Barcode:
            why = barcodeColumn >= 0 ? check.check(barcodeColumn, row.keyText).why : QString();
            row.key = barcodeKey(row.keyText);
            // A barcode such as «000» may pass the column's rule and still leave no key to search
            // by.
            if (why.isEmpty() && row.key.isEmpty())
                why = tr("штрихкод не указан");
            break;
        case PriceListMapping::Key::Number: {
            bool ok = false;
            const qint64 n = row.keyText.toLongLong(&ok);
            if (!ok || n < 1)
                why = row.keyText.isEmpty() ? tr("номер записи не указан")
                                            : tr("номер записи должен быть целым числом от 1");
            // Written back from the number, so that «007» and «7» are seen as the same record.
            row.key = QString::number(n);
            break;
        }
        case PriceListMapping::Key::Name:
            why = nameColumn >= 0 ? check.check(nameColumn, row.keyText).why : QString();
            row.key = nameKey(row.keyText);
            if (why.isEmpty() && row.key.isEmpty())
                why = tr("название не указано");
            break;
        }
        if (!why.isEmpty()) {
            preview.bad.append({line, keyTitle, row.keyText, why});
            continue;
        }
        // One bad cell keeps the whole row out, so a good is never half updated. The key was
        // checked first, so that its fault is reported too.
        if (bad)
            continue;
        if (row.fields.isEmpty()) {
            preview.bad.append({line, keyTitle, row.keyText, tr("в строке нет значений для переноса")});
            continue;
        }
        // The name serves to show an unmatched row. A name column that is known but not carried
        // over is still read for this.
        row.name = keyKind == PriceListMapping::Key::Name ? row.keyText
                   : fields.contains(nameColumn)          ? sheet.cell(r, fields.value(nameColumn)).trimmed()
                                                          : sheet.cell(r, mapping.nameColumn).simplified();
        const auto first = firstOfKey.constFind(row.key);
        if (first != firstOfKey.constEnd()) {
            // The same values twice do no harm; different ones leave the key out.
            const FileRow &earlier = rows.at(*first);
            auto repeat = repeatOfKey.find(row.key);
            if (repeat == repeatOfKey.end()) {
                if (sameValues(earlier, row))
                    continue;
                repeat = repeatOfKey.insert(row.key, preview.repeats.size());
                preview.repeats.append({row.keyText, {earlier.line}});
                // The first row stays in `rows` though its values will not be used: its goods must
                // still count as mentioned.
                conflicted[*first] = true;
            }
            preview.repeats[*repeat].lines.append(line);
            continue;
        }
        // The size before the append is the index the row is about to get.
        firstOfKey.insert(row.key, rows.size());
        rows.append(row);
        conflicted.append(false);
    }

    // The goods' keys; the free places, in table order.
    const KeyIndex::KeyOf goodsKey = [&](int row) {
        // The same folding as for the list's keys; a difference between the two sides would make
        // goods impossible to find.
        const QString text = goods.text(row, keyColumn);
        return keyKind == PriceListMapping::Key::Barcode ? barcodeKey(text) : nameKey(text);
    };
    KeyIndex index;
    QVector<int> freeRows;
    // Stays false throughout when the key is a record number, and the last loop then asks isFree
    // about each unmentioned row.
    QVector<bool> keyed(goodsRows, false);
    if (keyKind != PriceListMapping::Key::Number) {
        index.reserve(goodsRows);
        for (int row = 0; row < goodsRows; ++row) {
            const QString key = goodsKey(row);
            if (key.isEmpty()) {
                // A row without a key is not free by that alone: one with a price, or with another
                // identifying field, is a good this list cannot find.
                if (options.addNew && goods.isFree(row, barcodeColumn, nameColumn, priceColumn))
                    freeRows.append(row);
                continue;
            }
            keyed[row] = true;
            index.add(key, row);
        }
        index.finish();
    }

    // A new record is put in use unless the list says otherwise.
    int usedColumn = -1;
    for (int column = 0, n = model->columnCount(); column < n; ++column) {
        // The column is recognised by its translated heading, so the text here has to follow the
        // model's heading. If none fits, usedColumn stays -1 and new records get no such mark.
        if (goods.isCheck(column) &&
            model->headerData(column, Qt::Horizontal).toString() == tr("Использовать товар"))
            usedColumn = column;
    }

    // A list row put at a free place `g`: its key, its values, in use, and
    // where the free place holds what the device keeps for an empty record
    // (which it would refuse in a record in use), the value a cleared cell
    // of the column takes.
    const auto newRecord = [&](int g, const FileRow &row) {
        PriceListPreview::Change addition{g, row.line, row.keyText, {}};
        const auto add = [&](int column, const QString &shown, const QString &input) {
            // Only real differences are recorded, as for changes to existing goods.
            if (goods.input(g, column) != input)
                addition.fields.append({column, goods.shown(g, column), shown, input});
        };
        // The key goes in as the list wrote it, with leading zeros and letter case, not in its
        // folded form.
        if (keyColumn >= 0)
            add(keyColumn, row.keyText, row.keyText);
        bool usedGiven = false;
        for (const PriceListPreview::Field &field : row.fields) {
            add(field.column, field.newText, field.input);
            // Noted apart from the recorded fields: if the list says «Нет» and the place is
            // already off, nothing is recorded, and yet «Да» must not be put in.
            usedGiven = usedGiven || field.column == usedColumn;
        }
        if (usedColumn >= 0 && !usedGiven)
            add(usedColumn, tr("Да"), tr("Да"));
        for (int column = 0; column < view.editors.size(); ++column) {
            const CellEditor &editor = view.editors.at(column);
            // A list value equal to what the place holds is not among these fields. It passed the
            // column's check, though, so the range tests below leave it alone.
            const bool set =
                std::any_of(addition.fields.cbegin(), addition.fields.cend(),
                            [column](const PriceListPreview::Field &f) { return f.column == column; });
            if (set || goods.isCheck(column))
                continue;
            const qint64 now = goods.input(g, column).toLongLong();
            // The lowest code in the list replaces one it does not know. For whole numbers, a
            // place holding 0 where the minimum is 1 gets 1.
            if (editor.kind == CellEditor::List && !editor.items.isEmpty() && !editor.items.contains(now))
                add(column, editor.items.first(), QString::number(editor.items.firstKey()));
            else if (editor.kind == CellEditor::WholeNumber && (now < editor.minimum || now > editor.maximum))
                add(column, QString::number(editor.minimum), QString::number(editor.minimum));
        }
        return addition;
    };

    QVector<bool> mentioned(goodsRows, false);
    int nextFree = 0;
    // The text shown for a column of the list row, or an empty one if the row gave no value.
    const auto fieldText = [](const FileRow &row, int column) {
        for (const PriceListPreview::Field &field : row.fields) {
            if (field.column == column)
                return field.newText;
        }
        return QString();
    };
    // A new good is sold at once: it needs its name and its price, never
    // the empty ones of a free place.
    const auto missing = [&](const FileRow &row) {
        // With names as keys the key itself is the name, and an empty one was refused earlier.
        if (nameColumn >= 0 && keyKind != PriceListMapping::Key::Name && fieldText(row, nameColumn).isEmpty())
            return fields.contains(nameColumn)
                       ? tr("нет названия, а новому товару оно нужно")
                       : tr("не выбран столбец названия, а новому товару нужно название");
        if (priceColumn >= 0 && fieldText(row, priceColumn).isEmpty())
            return fields.contains(priceColumn) ? tr("нет цены, а новому товару она нужна")
                                                : tr("не выбран столбец цены, а новому товару нужна цена");
        return QString();
    };
    for (int i = 0; i < rows.size(); ++i) {
        const FileRow &row = rows.at(i);
        QVector<int> matches;
        if (keyKind == PriceListMapping::Key::Number) {
            const qint64 n = row.key.toLongLong();
            // Record numbers start at 1 and table rows at 0: number 7 is row 6. A number past the
            // table's end matches nothing.
            if (n >= 1 && n <= goodsRows)
                matches.append(int(n - 1));
        } else {
            matches = index.rowsOf(row.key, goodsKey);
        }
        // Done before conflicting rows are left out: the list does mention these goods, even if it
        // is unclear what it wants of them.
        for (int g : qAsConst(matches))
            mentioned[g] = true;
        if (conflicted.at(i))
            continue;
        // A record number the list gives to a free place: no good there
        // yet, a new one with «add new».
        int place = -1;
        if (keyKind == PriceListMapping::Key::Number && !matches.isEmpty() &&
            goods.isFree(matches.first(), barcodeColumn, nameColumn, priceColumn)) {
            // Clearing the matches sends the row down the path of unmatched ones, with its place
            // already chosen by the number.
            place = matches.first();
            matches.clear();
        }
        // Several goods may share a key, and each of them gets the list's values.
        for (int g : qAsConst(matches)) {
            PriceListPreview::Change change{g, row.line, row.keyText, {}};
            for (const PriceListPreview::Field &field : row.fields) {
                const QString now = goods.input(g, field.column);
                // Compared in input form, so a price is not taken for changed because of how it is
                // displayed.
                if (now != field.input)
                    change.fields.append(
                        {field.column, goods.shown(g, field.column), field.newText, field.input});
            }
            if (change.fields.isEmpty())
                preview.same.append({g, row.line, row.keyText});
            else
                preview.changes.append(change);
        }
        if (!matches.isEmpty())
            continue;
        // Entered as not added; the steps below fill in the reason or set the flag through the
        // reference, which holds as long as nothing more is appended.
        preview.unmatched.append({row.line, row.keyText, row.name, fieldText(row, priceColumn), false, {}});
        PriceListPreview::Unmatched &unmatched = preview.unmatched.last();
        // A number that lies outside the table names a record that does not exist, so there is
        // nowhere to put the row.
        if (!options.addNew || (keyKind == PriceListMapping::Key::Number && place < 0))
            continue;
        // Tested before a place is taken, so an incomplete row does not use up a free one.
        unmatched.why = missing(row);
        if (!unmatched.why.isEmpty()) {
            ++preview.incomplete;
            continue;
        }
        if (place < 0) {
            if (nextFree >= freeRows.size()) {
                ++preview.noRoom;
                unmatched.why = tr("нет свободного места в таблице товаров");
                continue;
            }
            // Moving on after each use keeps two new goods from landing on the same row. The
            // places were gathered in table order and are filled in that order.
            place = freeRows.at(nextFree++);
        }
        unmatched.added = true;
        preview.additions.append(newRecord(place, row));
    }

    // Goods the list says nothing about. Free places are left out, including those just given to
    // new goods, because the table itself is still unchanged.
    for (int row = 0; row < goodsRows; ++row) {
        if (mentioned.at(row))
            continue;
        // Only a row without a key may be a free place.
        if (keyed.at(row) || !goods.isFree(row, barcodeColumn, nameColumn, priceColumn))
            preview.unmentioned.append(row);
    }
    return preview;
}
