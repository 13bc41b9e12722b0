/*
 * Turns goods rows into the cells of a CSV section and takes such cells back into rows. The table
 * fileColumns drives both ways: the header, the cell texts, the encoded bytes, the import's
 * setters and the over-read columns all walk it, so they agree on names and order. An entry either
 * points at one of the row's whole numbers, which are handled alike, or brings functions of its
 * own, and its `take` pointer then also tells which special column it is. A setter that refuses a
 * cell returns false and leaves the row unchanged.
 */
#include "core/p50/goods50csv.h"

#include "core/csv/cp1251.h"
#include "core/csv/csvfilewriter.h"
#include "core/table/controlcharacters.h"

#include <QCoreApplication>
#include <QVarLengthArray>

#include <limits>

namespace {

// The context is the one the grid's column titles are marked with, so these texts are translated
// along with them.
QString tr(const char *text)
{
    return QCoreApplication::translate("Korvel50ModelCommodities", text);
}

// "5.1" gives the title that is written; import() accepts the "1.1" title besides.
QString sectionTitle(const char *version)
{
    return QStringLiteral("Таблица товаров. %1").arg(QLatin1String(version));
}

bool takeName(Commodity50Row &row, const QString &cell)
{
    // Control characters are the one thing refused here; the length is not tested.
    if (hasControlCharacter(cell))
        return false;
    row.name = cell;
    return true;
}

// A spreadsheet's "4,60785E+12" must not reach the grid as a barcode.
bool takeBarcode(Commodity50Row &row, const QString &cell)
{
    // Leading zeros go before the rule is applied, so "0004607" is kept as "4607" and the limit of
    // 20 digits counts what remains. A cell of zeros alone becomes an empty text, and
    // barcodeAllowed() decides on that.
    int zeros = 0;
    while (zeros < cell.size() && cell.at(zeros) == QLatin1Char('0'))
        ++zeros;
    const QString barcode = cell.mid(zeros);
    if (!Commodity50Row::barcodeAllowed(barcode))
        return false;
    row.barcode = barcode;
    return true;
}

// Kopecks; "nan", "inf", a negative or a too large price is refused.
bool takePrice(Commodity50Row &row, const QString &cell)
{
    bool ok = false;
    // The file holds kopecks and the row rubles: "12345" becomes 123.45 before the range test,
    // which is in rubles.
    const double price = cellToDouble(cell, &ok) / 100;
    if (!ok || !Commodity50Row::priceAllowed(price))
        return false;
    row.price = price;
    return true;
}

// One cell sets two fields of the row, `used` and `askPrice`: 129 is 128 + 1, a record not in use
// that asks for its price.
bool takeFlags(Commodity50Row &row, const QString &cell)
{
    bool ok = false;
    const qint64 flags = cellToLongLong(cell, &ok);
    if (ok)
        row.decodeFlags(flags);
    return ok;
}

// An import setter for one integer field: a number the field cannot hold
// (negative, or beyond 32 bits) is refused like any unreadable cell.
IdKeyedImport<Commodity50Row>::Setter intSetter(int number)
{
    return [number](Commodity50Row &row, const QString &cell) {
        bool ok = false;
        const qint64 value = cellToLongLong(cell, &ok);
        // Tested before the cast, which would wrap: 4294967296 would turn into 0. The field's own
        // rule is not applied, so an agent number of 20 is taken and agentNumberValid() is then
        // false for the row.
        if (!ok || value < 0 || value > qint64(std::numeric_limits<quint32>::max()))
            return false;
        row.setNumber(number, quint32(value));
        return true;
    };
}

// One column of the section after "Id": the row's whole number `number`
// (-1: none), or a cell of its own made by `encode` and taken by `take`.
struct FileColumn
{
    const char *name;
    // Tested with >= 0 wherever it is used, since 0 is a real number, TaxSystem.
    int number;
    // Null in the entries that have a number, so `number` must be looked at before this is called.
    QString (*encode)(const Commodity50Row &row);
    // Doubles as the column's identity. A new special column needs its own branch in encode(),
    // columnKind() and overReadColumns(): without one, encode() leaves its cell empty and the
    // other two treat it as the flags.
    bool (*take)(Commodity50Row &row, const QString &cell);
};

using R = Commodity50Row;

// In the file's order.
const FileColumn fileColumns[] = {
    {"Название", -1, [](const Commodity50Row &row) { return row.name.toString(); }, takeName},
    {"Штрихкод", -1, [](const Commodity50Row &row) { return row.barcode.toString(); }, takeBarcode},
    {"Цена", -1, [](const Commodity50Row &row) { return QString::number(row.priceKopecks()); }, takePrice},
    {"Система налогообложения", R::TaxSystem, nullptr, nullptr},
    {"Номер налога", R::TaxNumber, nullptr, nullptr},
    {"Секция", R::Department, nullptr, nullptr},
    {"Предмет расчета", R::PaymentSubject, nullptr, nullptr},
    {"Способ расчета", R::PaymentMethod, nullptr, nullptr},
    {"Поставщик", R::SupplierNumber, nullptr, nullptr},
    {"Ед. изм.", R::UnitNumber, nullptr, nullptr},
    {"Признак маркировки", R::Marking, nullptr, nullptr},
    {"Флаги", -1, [](const Commodity50Row &row) { return QString::number(row.encodedFlags()); }, takeFlags},
    {"Планируемый статус маркированного товара", R::PlannedStatus, nullptr, nullptr},
    {"Мера количества предмета расчета", R::QuantityMeasure, nullptr, nullptr},
    {"Числитель дробной части предмета расчета", R::FractionNumerator, nullptr, nullptr},
    {"Знаменатель дробной части предмета расчета", R::FractionDenominator, nullptr, nullptr},
    {"Номер агента", R::AgentNumber, nullptr, nullptr},
};

} // namespace

QString Goods50Csv::title()
{
    return sectionTitle("5.1");
}

QStringList Goods50Csv::header()
{
    QStringList header{QStringLiteral("Id")};
    for (const FileColumn &column : fileColumns)
        header.append(QString::fromUtf8(column.name));
    return header;
}

QStringList Goods50Csv::cells(int id, const Commodity50Row &row)
{
    QStringList cells{QString::number(id)};
    // Follows the same table as header(), so each cell stands under its title, with the Id ahead
    // of both.
    for (const FileColumn &column : fileColumns)
        cells.append(column.number >= 0 ? QString::number(row.number(column.number)) : column.encode(row));
    return cells;
}

// Writes the cells as bytes straight from the row. On null, the start of the row may already be at
// `out`, so the caller must go by the returned pointer and drop what was written.
char *Goods50Csv::encode(char *out, int id, const Commodity50Row &row)
{
    const Cp1251 &tables = cp1251();
    // Room for decoding a text; a name of the full 128 characters fits without a heap allocation.
    QVarLengthArray<QChar, 256> scratch;
    const auto text = [&](const CompactText &field) -> bool {
        // A text held in single bytes is Windows-1251 already.
        if (const char *bytes = field.windows1251()) {
            out = CsvFileWriter::encodeBytes(out, bytes, field.size());
            return true;
        }
        const QStringView value = field.view(scratch);
        // The whole text is tested before any of it is written, so a refused text adds nothing at
        // `out`.
        for (const QChar ch : value) {
            if (!tables.canEncode(ch.unicode()))
                return false;
        }
        out = CsvFileWriter::encodeValue(out, value, tables.fromUnicode);
        return true;
    };
    out = CsvFileWriter::encodeNumber(out, id);
    for (const FileColumn &column : fileColumns) {
        *out++ = ';';
        // text() writes the cell while the condition is being tested. When it succeeds the
        // condition is false and control runs on through the later tests, none of which match that
        // column, so nothing is written twice.
        if (column.number >= 0)
            out = CsvFileWriter::encodeNumber(out, qint64(row.number(column.number)));
        else if (column.take == takeName && !text(row.name))
            return nullptr;
        else if (column.take == takeBarcode && !text(row.barcode))
            return nullptr;
        else if (column.take == takePrice)
            out = CsvFileWriter::encodeNumber(out, row.priceKopecks());
        else if (column.take == takeFlags)
            out = CsvFileWriter::encodeNumber(out, row.encodedFlags());
    }
    *out++ = '\r';
    *out++ = '\n';
    // Points just past the line feed; no NUL is added.
    return out;
}

qsizetype Goods50Csv::encodedBound(const Commodity50Row &row)
{
    // The extra one is the Id, which is not in fileColumns.
    const qsizetype columns = qsizetype(sizeof fileColumns / sizeof *fileColumns) + 1;
    // A text can double when each of its characters is a quote. 23 bytes a column cover a
    // separator, two quotes and the 20 characters of the longest 64-bit number; the last 2 are CR
    // LF. With 18 columns, a name of 10 and a barcode of 13 characters, that is 46 + 414 + 2 =
    // 462.
    return 2 * (qsizetype(row.name.size()) + qsizetype(row.barcode.size())) + 23 * columns + 2;
}

Goods50Csv::ColumnKind Goods50Csv::columnKind(const QString &header)
{
    for (const FileColumn &column : fileColumns) {
        // The match is exact, letter case included.
        if (header != QString::fromUtf8(column.name))
            continue;
        if (column.number >= 0)
            return {ColumnKind::Number, column.number};
        if (column.take == takeName)
            return {ColumnKind::Name, -1};
        if (column.take == takeBarcode)
            return {ColumnKind::Barcode, -1};
        if (column.take == takePrice)
            return {ColumnKind::Price, -1};
        // The flags are what remains once the other special columns are ruled out.
        return {ColumnKind::Flags, -1};
    }
    // Ignored with number -1; "Id" ends here too, as it has no entry in the table.
    return {};
}

IdKeyedImport<Commodity50Row> Goods50Csv::import(int maxId)
{
    IdKeyedImport<Commodity50Row> import;
    import.titles = QStringList{title(), sectionTitle("1.1")};
    import.maxId = maxId;
    // A record number the file skips is a place the device holds empty.
    Commodity50Row gap;
    // A new row has 0 here and would pass for a real record; 255 is what makes placeholderRow()
    // true for it.
    gap.setNumber(Commodity50Row::DeviceFlags, Commodity50Row::emptyRecordFlags);
    import.gapRow = gap;
    // Setters are found by header text, so renaming an entry changes which file columns are taken.
    // The format hints below repeat three of these names and must be changed with them.
    for (const FileColumn &column : fileColumns) {
        import.columns.insert(QString::fromUtf8(column.name),
                              column.number >= 0 ? intSetter(column.number)
                                                 : IdKeyedImport<Commodity50Row>::Setter(column.take));
    }
    import.formats.insert(QStringLiteral("Название"), tr("текст %1").arg(controlCharacterRule()));
    import.formats.insert(
        QStringLiteral("Штрихкод"),
        tr("только цифры, без пробелов, не более %1").arg(Commodity50Row::maxBarcodeLength));
    import.formats.insert(QStringLiteral("Цена"),
                          tr("цена в копейках, от 0 до %1").arg(Commodity50Row::maxKopecks));
    return import;
}

// The index `c` in these functions counts fileColumns from 0, without the Id: 0 is the name and 2
// the price. It is not checked, so it must be a valid index into `names`.
OverReadColumns<Commodity50Row> Goods50Csv::overReadColumns()
{
    OverReadColumns<Commodity50Row> columns;
    for (const FileColumn &column : fileColumns)
        columns.names << QString::fromUtf8(column.name);
    columns.text = [](const Commodity50Row &row, int c) {
        const FileColumn &column = fileColumns[c];
        return column.number >= 0 ? QString::number(row.number(column.number)) : column.encode(row);
    };
    // Copies the values themselves, not their texts, so no setter's test is run again.
    columns.copy = [](Commodity50Row &to, const Commodity50Row &from, int c) {
        const FileColumn &column = fileColumns[c];
        if (column.number >= 0) {
            // Going through number() and setNumber() carries a value wider than a byte as well.
            to.setNumber(column.number, from.number(column.number));
        } else if (column.take == takeName) {
            to.name = from.name;
        } else if (column.take == takeBarcode) {
            to.barcode = from.barcode;
        } else if (column.take == takePrice) {
            // The double is copied whole, with any part below a kopeck that the cell's text would
            // drop.
            to.price = from.price;
        } else {
            // The flags cell stands for both fields, so they move together; the device's last read
            // flags stay as they are.
            to.used = from.used;
            to.askPrice = from.askPrice;
        }
    };
    // A record number the file skips is left to the goods table's rule.
    columns.gap = [](const Commodity50Row &row) { return placeholderRow(row); };
    // The record is no longer the empty one the device held.
    columns.edited = [](Commodity50Row &row) { row.setNumber(Commodity50Row::DeviceFlags, 0); };
    // After `edited` has run, placeholderRow() is false for the row, so it no longer counts as a
    // gap.
    return columns;
}
