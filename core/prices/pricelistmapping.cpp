/*
 * Decides which column of a price list feeds which goods column, and keeps that decision in the
 * settings. Header cells go through normalized() and then meaningOf(), whose word lists serve both
 * to find the header row and to match single columns. guess() builds a fresh mapping from these.
 * remember() and recall() store and restore one under a digest of the header, so both must be
 * given the same header texts. recall() overlays the stored values on the mapping it is called on,
 * which therefore should already hold the header row and the name column.
 */
#include "core/prices/pricelistmapping.h"

#include "core/prices/pricelistlimits.h"
#include "core/table/abstracttablemodel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSettings>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PriceListMapping", text);
}

const QString settingsGroup = QStringLiteral("priceLists");
// Mappings remembered before version 2 hold the fields the guess set by
// itself (the name among them), not only those the user chose.
constexpr int mappingVersion = 2;

// Compares the whole text, so short words such as «n» or «id» do not match inside longer ones;
// containsAny() is for word stems.
bool isAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text == QString::fromUtf8(word))
            return true;
    }
    return false;
}

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

// Known: a word of price lists that names no goods field (it still tells a header row).
enum class Meaning { None, Known, Barcode, Number, Name, Price, RetailPrice };

// What a normalized header names among the fields every goods table has.
Meaning meaningOf(const QString &h)
{
    if (h.isEmpty())
        return Meaning::None;
    if (isAny(h, {"шк", "ean", "ean13", "ean 13", "ean8", "barcode", "gtin", "bar code"}) ||
        containsAny(h, {"штрихкод", "штрих код", "штрих-код"}))
        return Meaning::Barcode;
    if (containsAny(h, {"цена", "стоимость"}) || isAny(h, {"price", "розница"})) {
        // Purchase and wholesale prices are the shop's costs, not its prices.
        if (containsAny(h, {"закуп", "опт", "вход", "себестоим", "поставщ"}))
            return Meaning::None;
        return containsAny(h, {"розн", "продаж"}) ? Meaning::RetailPrice : Meaning::Price;
    }
    if (isAny(h, {"наименование", "название", "товар", "номенклатура", "name", "наименование товара",
                  "название товара", "имя"}) ||
        h.startsWith(QStringLiteral("наименование")))
        return Meaning::Name;
    if (isAny(h, {"код", "код товара", "номер", "№", "n", "no", "plu", "id", "номер записи", "номер товара",
                  "код записи"}))
        return Meaning::Number;
    // A supplier's article is its own code, no record number of the device.
    if (h == QStringLiteral("№ п п") ||
        containsAny(h, {"артикул", "количество", "остаток", "группа", "категория", "единица", "ед изм",
                        "производитель", "бренд", "сумма"}))
        return Meaning::Known;
    return Meaning::None;
}

// Other words for the titles of the goods tables' other columns.
const QMap<QString, QStringList> &otherTitles()
{
    static const QMap<QString, QStringList> titles = {
        {QStringLiteral("номер отдела"), {QStringLiteral("отдел"), QStringLiteral("секция")}},
        {QStringLiteral("ставка налога"),
         {QStringLiteral("ндс"), QStringLiteral("ставка ндс"), QStringLiteral("налог")}},
        {QStringLiteral("номер поставщика"), {QStringLiteral("поставщик")}},
        {QStringLiteral("номер единиц измерения"),
         {QStringLiteral("единица измерения"), QStringLiteral("ед изм")}},
    };
    return titles;
}

// These words are stored in the settings and read back by recall(), so they must stay as they are
// and untranslated; keyName() gives the text for the user.
QString keyText(PriceListMapping::Key key)
{
    switch (key) {
    case PriceListMapping::Key::Number:
        return QStringLiteral("number");
    case PriceListMapping::Key::Name:
        return QStringLiteral("name");
    case PriceListMapping::Key::Barcode:
        break;
    }
    return QStringLiteral("barcode");
}

} // namespace

QString PriceListMapping::normalized(const QString &text)
{
    // Folding comes first, so that the capital «Ё» is already small when the loop looks for it.
    QString folded = text.toCaseFolded();
    for (QChar &ch : folded) {
        // «№» is neither a letter nor a digit, yet it is kept, because on its own it names the
        // number column. «Ед. изм.» becomes «ед изм»: the full stops turn into spaces, and
        // simplified() then trims and joins those.
        if (ch == QChar(0x0451))
            ch = QChar(0x0435);
        else if (!ch.isLetterOrNumber() && ch != QChar(0x2116))
            ch = QLatin1Char(' ');
    }
    return folded.simplified();
}

// The general words are tried first, then the titles of the goods table itself. A Known or None
// header still reaches the second step: «Единица измерения» is merely Known, but finds the column
// titled «Номер единиц измерения» through otherTitles().
int PriceListMapping::goodsColumnOf(const QString &header, const AbstractTableModel *goods, bool *number)
{
    if (number)
        *number = false;
    const QString h = normalized(header);
    const ViewDescription view = goods->viewDescription();
    switch (meaningOf(h)) {
    case Meaning::Barcode:
        return goods->barcodeColumn();
    case Meaning::Name:
        return view.nameColumn;
    case Meaning::Price:
    case Meaning::RetailPrice:
        return view.priceColumn;
    case Meaning::Number:
        if (number)
            *number = true;
        return -1;
    case Meaning::Known:
    case Meaning::None:
        break;
    }
    // Without this, a blank header would match a goods column whose own title is blank.
    if (h.isEmpty())
        return -1;
    for (int column = 0, n = goods->columnCount(); column < n; ++column) {
        const QString title = normalized(goods->headerData(column, Qt::Horizontal).toString());
        if (title == h || otherTitles().value(title).contains(h))
            return column;
    }
    return -1;
}

int PriceListMapping::findHeaderRow(const PriceListSheet &sheet)
{
    int best = -1;
    int bestScore = 0;
    for (int row = 0; row < sheet.rows.size() && row < PriceListLimits::headerSearchRows; ++row) {
        // Known words count as well, so a header is recognized even where few of its columns can
        // be mapped.
        int score = 0;
        for (const QString &cell : sheet.rows.at(row))
            score += meaningOf(normalized(cell)) != Meaning::None ? 1 : 0;
        // Strictly greater, so the earlier row wins a tie: scores of 0, 3 and 3 give row 1. A row
        // scoring 0 is never chosen.
        if (score > bestScore) {
            best = row;
            bestScore = score;
        }
    }
    return best;
}

QStringList PriceListMapping::headerOf(const PriceListSheet &sheet, int headerRow)
{
    // A header row of -1 gives an empty list, which remember() and recall() take as nothing to
    // store or look up.
    return headerRow >= 0 && headerRow < sheet.rows.size() ? sheet.rows.at(headerRow) : QStringList();
}

PriceListMapping PriceListMapping::guess(const PriceListSheet &sheet, const AbstractTableModel *goods)
{
    PriceListMapping mapping;
    mapping.headerRow = findHeaderRow(sheet);
    const QStringList header = headerOf(sheet, mapping.headerRow);
    const int priceColumn = goods->viewDescription().priceColumn;
    int barcodeAt = -1;
    int numberAt = -1;
    int nameAt = -1;
    bool retailPrice = false;
    for (int column = 0; column < header.size(); ++column) {
        bool number = false;
        const int goodsColumn = goodsColumnOf(header.at(column), goods, &number);
        if (number) {
            // Where several columns fit the number, the barcode or the name, the leftmost is kept.
            if (numberAt < 0)
                numberAt = column;
            continue;
        }
        // Past this test the goods column is at least 0, so a position of -1 in the goods table
        // cannot match in the comparisons below.
        if (goodsColumn < 0)
            continue;
        if (goodsColumn == goods->barcodeColumn() && barcodeAt < 0)
            barcodeAt = column;
        if (goodsColumn == goods->viewDescription().nameColumn && nameAt < 0)
            nameAt = column;
        // A retail price wins over a plain «Цена» next to it.
        if (goodsColumn == priceColumn) {
            // With «Цена» in column 1 and «Розничная цена» in column 2, column 2 replaces column
            // 1; in the reverse order the plain price is passed over. Of two prices of the same
            // sort the first stays.
            const bool retail = meaningOf(normalized(header.at(column))) == Meaning::RetailPrice;
            if (mapping.fields.contains(priceColumn) && (retailPrice || !retail))
                continue;
            retailPrice = retail;
            mapping.fields.insert(goodsColumn, column);
        }
    }
    mapping.nameColumn = nameAt;
    // The barcode is preferred as key, then the record number, then the name. If the header offers
    // none of them, keyColumn stays -1.
    if (barcodeAt >= 0) {
        mapping.key = Key::Barcode;
        mapping.keyColumn = barcodeAt;
    } else if (numberAt >= 0) {
        mapping.key = Key::Number;
        mapping.keyColumn = numberAt;
    } else if (nameAt >= 0) {
        mapping.key = Key::Name;
        mapping.keyColumn = nameAt;
    }
    return mapping;
}

// The separator cannot occur inside a normalized cell, so «a b» in one cell and «a», «b» in two
// give different keys. The hex digest is short and has no slash, which QSettings would take for a
// group. Changes of case or punctuation keep the key, while an added, removed or moved column
// changes it.
QString PriceListMapping::layoutKey(const QStringList &header)
{
    QStringList cells;
    for (const QString &cell : header)
        cells << normalized(cell);
    const QByteArray digest =
        QCryptographicHash::hash(cells.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

void PriceListMapping::remember(QSettings &settings, const QStringList &header,
                                const AbstractTableModel *goods) const
{
    if (header.isEmpty())
        return;
    // Stored by title and not by index, so that an entry still fits when the goods table orders
    // its columns differently.
    QVariantMap byTitle;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        byTitle.insert(goods->headerData(it.key(), Qt::Horizontal).toString(), it.value());
    QVariantMap entry;
    entry.insert(QStringLiteral("version"), mappingVersion);
    entry.insert(QStringLiteral("key"), keyText(key));
    entry.insert(QStringLiteral("keyColumn"), keyColumn);
    entry.insert(QStringLiteral("fields"), byTitle);
    entry.insert(QStringLiteral("markup"), markupPercent);
    entry.insert(QStringLiteral("round"), roundKopecks);
    settings.beginGroup(settingsGroup);
    settings.setValue(layoutKey(header), entry);
    settings.endGroup();
}

bool PriceListMapping::recall(QSettings &settings, const QStringList &header, int columnCount,
                              const AbstractTableModel *goods)
{
    if (header.isEmpty())
        return false;
    settings.beginGroup(settingsGroup);
    const QVariantMap entry = settings.value(layoutKey(header)).toMap();
    settings.endGroup();
    if (entry.isEmpty())
        return false;
    // Work is done on a copy that replaces *this only at the end, so a false return leaves the
    // mapping as it was. headerRow and nameColumn are not stored and keep their present values.
    PriceListMapping recalled = *this;
    const QString keyValue = entry.value(QStringLiteral("key")).toString();
    recalled.key = keyValue == QLatin1String("number") ? Key::Number
                   : keyValue == QLatin1String("name") ? Key::Name
                                                       : Key::Barcode;
    bool ok = false;
    recalled.keyColumn = entry.value(QStringLiteral("keyColumn")).toInt(&ok);
    // -1 is accepted, as a mapping may be remembered with no key column chosen.
    if (!ok || recalled.keyColumn < -1 || recalled.keyColumn >= columnCount)
        return false;
    recalled.fields.clear();
    const QVariantMap byTitle = entry.value(QStringLiteral("fields")).toMap();
    // An entry without a version reads as 0 and counts as old; from such an entry only the price
    // column is taken over.
    const bool chosen = entry.value(QStringLiteral("version")).toInt() >= mappingVersion;
    for (int column = 0, n = goods->columnCount(); column < n; ++column) {
        const QString title = goods->headerData(column, Qt::Horizontal).toString();
        if (!byTitle.contains(title) || (!chosen && column != goods->viewDescription().priceColumn))
            continue;
        const int fileColumn = byTitle.value(title).toInt(&ok);
        // A field that points outside the sheet is dropped alone; the others are still restored.
        if (ok && fileColumn >= 0 && fileColumn < columnCount)
            recalled.fields.insert(column, fileColumn);
    }
    const double markup = entry.value(QStringLiteral("markup")).toDouble(&ok);
    // A markup of -100 would bring every price to zero, so it is refused. A value out of bounds
    // keeps the present one and does not fail the recall, and the same goes for the rounding.
    if (ok && markup > -100 && markup <= 10000)
        recalled.markupPercent = markup;
    const int round = entry.value(QStringLiteral("round")).toInt(&ok);
    if (ok && (round == 1 || round == 10 || round == 100))
        recalled.roundKopecks = round;
    *this = recalled;
    return true;
}

QString PriceListMapping::columnTitle(const QStringList &header, int column)
{
    // simplified() puts a header that spans several lines on one. The number shown counts from 1,
    // so a blank column 0 is «Столбец 1».
    const QString text = column >= 0 && column < header.size() ? header.at(column).simplified() : QString();
    return text.isEmpty() ? tr("Столбец %1").arg(column + 1) : text;
}

QString PriceListMapping::keyName(Key key)
{
    switch (key) {
    case Key::Number:
        return tr("номер записи");
    case Key::Name:
        return tr("название");
    case Key::Barcode:
        break;
    }
    return tr("штрихкод");
}
