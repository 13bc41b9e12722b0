#include "core/p25/commodity25csv.h"

#include "core/csv/csvsections.h"
#include "core/p25/commodity25record.h"
#include "core/table/controlcharacters.h"
#include "driver/exception.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>

#include <iterator>

namespace {

using R = Commodity25Record;

constexpr qint64 NotInUse = 0xFF;
// Lines a problem text names before it gives only their number.
constexpr int LinesNamed = 10;

QString trc(const char *text)
{
    return QCoreApplication::translate("Korvel25ModelCommodities", text);
}

// "3, 5, 8" or "3, 5, … (всего: 40)".
QString lineList(const QVector<int> &lines)
{
    QStringList named;
    for (int i = 0; i < lines.size() && i < LinesNamed; ++i)
        named << QString::number(lines.at(i));
    QString text = named.join(QStringLiteral(", "));
    if (lines.size() > LinesNamed)
        text += trc(", … (всего: %1)").arg(lines.size());
    return text;
}

// How a file column's cell stands for the row.
enum class Cell {
    Name,    // the name, kept as the device will hold it
    Barcode, // decimal digits, kept without leading zeros
    Flags,   // bit 0 asks for the price, bit 7 marks a record not in use
    Number   // a whole number of 0..max in `field`
};

struct FileColumn
{
    const char *name;
    Cell cell;
    qint64 Commodity25Row::*field;
    qint64 max;
};

// The file's columns after "Id", in the file's order.
const FileColumn fileColumns[] = {
    {"Название", Cell::Name, nullptr, 0},
    {"Штрихкод", Cell::Barcode, nullptr, 0},
    {"Цена", Cell::Number, &Commodity25Row::kopecks, R::MaxKopecks},
    {"Система налогообложения", Cell::Number, &Commodity25Row::taxSystem, 0xFF},
    {"Номер налога", Cell::Number, &Commodity25Row::taxNumber, 0xFF},
    {"Секция", Cell::Number, &Commodity25Row::department, 0xFF},
    {"Флаги", Cell::Flags, nullptr, 0xFF},
    {"Ед. изм.", Cell::Number, &Commodity25Row::unitNumber, 0xFF},
    {"Предмет расчета", Cell::Number, &Commodity25Row::paymentSubject, 0xFF},
    {"Способ расчета", Cell::Number, &Commodity25Row::paymentMethod, 0xFF},
    {"Поставщик", Cell::Number, &Commodity25Row::supplierNumber, 0xFF},
    // Only in a file of records with the marking type.
    {"Признак маркировки", Cell::Number, &Commodity25Row::marking, R::MaxMarking},
};
constexpr int markingColumn = int(std::size(fileColumns)) - 1;
// Per header cell: its file column, or one of these.
constexpr int IdCell = -1;
constexpr int OtherCell = -2;

QString encode(const Commodity25Row &row, const FileColumn &column)
{
    switch (column.cell) {
    case Cell::Name:
        return row.name;
    case Cell::Barcode:
        return row.barcode;
    case Cell::Flags:
        return QString::number(!row.used ? NotInUse : (row.askPrice ? 1 : 0));
    case Cell::Number:
        break;
    }
    return QString::number(row.*column.field);
}

const FileColumn *fileColumn(const QString &name)
{
    for (const FileColumn &column : fileColumns) {
        if (name == QString::fromUtf8(column.name))
            return &column;
    }
    return nullptr;
}

Exception badCell(const QString &name, int line, const QString &cell)
{
    return Exception(
        trc("Неверный формат поля \"%1\" строки %2 - <%3>").arg(name, QString::number(line), cell));
}

// The row's Id; below 1 when the row is to be dropped. Any run of digits is
// a number, however long: one past the table is refused like one far past
// it, never taken for an unreadable cell.
int takeId(const QString &cell, int line)
{
    static const QRegularExpression positive(QStringLiteral("^\\s*\\+?\\d+\\s*$"));
    static const QRegularExpression negative(QStringLiteral("^\\s*-\\d+\\s*$"));
    if (negative.match(cell).hasMatch())
        return 0;
    if (!positive.match(cell).hasMatch())
        throw badCell(QStringLiteral("Id"), line, cell);
    bool ok = false;
    const qint64 value = cell.trimmed().toLongLong(&ok, 10);
    if (!ok || value > R::RecordCount)
        throw Exception(trc("Значение поля \"Id\" строки %1 больше числа записей таблицы "
                            "товаров (%2) - <%3>")
                            .arg(line)
                            .arg(R::RecordCount)
                            .arg(cell));
    return static_cast<int>(value);
}

// A decimal integer within 0..max; the record has no room for more.
qint64 number(const QString &cell, qint64 max, const QString &name, int line)
{
    bool ok = false;
    const qint64 value = cell.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > max)
        throw badCell(name, line, cell);
    return value;
}

} // namespace

void Commodity25Csv::write(QList<QStringList> &csv, const QVector<Commodity25Row> &rows, bool withMarking,
                           const std::function<void()> &step)
{
    const int columns = withMarking ? markingColumn + 1 : markingColumn;
    csv.clear();
    csv.append({QStringLiteral("Таблица товаров. %1").arg(QStringLiteral("1.1"))});
    QStringList header{QStringLiteral("Id")};
    for (int c = 0; c < columns; ++c)
        header.append(QString::fromUtf8(fileColumns[c].name));
    csv.append(header);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).gap) {
            step();
            continue;
        }
        QStringList cells{QString::number(i + 1)};
        for (int c = 0; c < columns; ++c)
            cells.append(encode(rows.at(i), fileColumns[c]));
        csv.append(cells);
        step();
    }
}

struct Commodity25Csv::Reading
{
    QStringList header;
    QVector<int> columns; // per header cell: an index into fileColumns, IdCell or OtherCell
    QMap<int, Commodity25Row> byId;
    QVector<int> cutLines;     // lines whose name was cut to the field
    QVector<int> changedLines; // lines whose name lost characters the code page lacks
};

Commodity25Csv::Section Commodity25Csv::read(const QList<QStringList> &file,
                                             const std::function<void()> &step)
{
    Section section;
    // Title and header first; a file without them holds nothing for this
    // table, nor does one that starts with another table's section.
    if (file.size() < 2 || file.at(0).isEmpty())
        return section;
    const QString &title = file.at(0).first();
    if (!title.startsWith(QStringLiteral("Таблица товаров.")) && csvSectionTitles().contains(title))
        return section;
    section.found = true;
    Reading reading;
    reading.header = file.at(1);
    section.header = reading.header;
    for (const QString &name : qAsConst(reading.header)) {
        const FileColumn *column = fileColumn(name);
        reading.columns.append(column                        ? int(column - fileColumns)
                               : name == QLatin1String("Id") ? IdCell
                                                             : OtherCell);
    }
    const int width = reading.header.size();
    section.marking = reading.columns.contains(markingColumn);

    // Data rows run up to an empty row or the next section's title (one field).
    for (int i = 2; i < file.size() && !file.at(i).isEmpty() && (file.at(i).size() > 1 || width == 1); ++i) {
        const QStringList &cells = file.at(i);
        const int line = i + 1;
        // A row the table cannot take is left out and listed; the rows
        // around it go in.
        if (cells.size() != width) {
            section.badLines << trc("В строке %1 недостаточно параметров (ожидается %2, найдено %3)")
                                    .arg(line)
                                    .arg(width)
                                    .arg(cells.size());
            continue;
        }
        try {
            takeRow(cells, line, reading);
            ++section.taken;
        } catch (const Exception &e) {
            section.badLines << e.message();
        }
    }
    finish(section, reading, step);
    return section;
}

void Commodity25Csv::takeRow(const QStringList &cells, int line, Reading &reading)
{
    Commodity25Row row;
    int id = 0;
    for (int c = 0; c < cells.size(); ++c) {
        const int k = reading.columns.at(c);
        const QString &cell = cells.at(c);
        if (k == IdCell) {
            id = takeId(cell, line);
            continue;
        }
        if (k == OtherCell)
            continue;
        const FileColumn &column = fileColumns[k];
        const QString &name = reading.header.at(c);
        switch (column.cell) {
        case Cell::Name:
            // The device would cut the name at a NUL; the cell is not
            // echoed, since it cannot be shown.
            if (hasControlCharacter(cell))
                throw Exception(trc("Неверный формат поля \"%1\" строки %2: нужен текст %3")
                                    .arg(name, QString::number(line), controlCharacterRule()));
            // Kept as the device will hold it, so the grid shows what a
            // write sends; the open says which names changed.
            row.name = R::storedName(cell);
            if (R::nameIsCut(cell))
                reading.cutLines << line;
            if (R::codePageChanges(cell))
                reading.changedLines << line;
            break;
        case Cell::Barcode:
            if (!R::isDigits(cell))
                throw badCell(name, line, cell);
            row.barcode = cell;
            row.barcode.remove(QRegularExpression(QStringLiteral("^0*")));
            break;
        case Cell::Flags: {
            // Bit 7 marks a record not in use: 255 here, 128 and 129 in
            // files saved from a 5.0 device.
            const qint64 flags = number(cell, column.max, name, line);
            row.used = (flags & 0x80) == 0;
            row.askPrice = row.used && (flags & 0x01) != 0;
            break;
        }
        case Cell::Number:
            row.*column.field = number(cell, column.max, name, line);
            break;
        }
    }
    if (id >= 1)
        reading.byId.insert(id, row);
}

void Commodity25Csv::finish(Section &section, const Reading &reading, const std::function<void()> &step)
{
    const QMap<int, Commodity25Row> &byId = reading.byId;
    const QVector<int> &cutLines = reading.cutLines;
    const QVector<int> &changedLines = reading.changedLines;
    const int last = byId.isEmpty() ? 0 : byId.lastKey();
    section.rows.reserve(last);
    Commodity25Row gap;
    gap.gap = true;
    for (int id = 1; id <= last; ++id) {
        section.rows.append(byId.value(id, gap));
        step();
    }

    QStringList problems;
    if (!cutLines.isEmpty())
        problems << trc("Название товара длиннее %1 символов обрезано до %1 (строки файла: %2).")
                        .arg(R::NameSize)
                        .arg(lineList(cutLines));
    if (!changedLines.isEmpty())
        problems << trc("В названиях товаров заменены или удалены символы, которых нет в кодовой странице "
                        "ККТ: кавычки «» записываются как \", остальные символы не сохраняются "
                        "(строки файла: %1). В таблице показаны названия в том виде, в котором их "
                        "запишет ККТ.")
                        .arg(lineList(changedLines));
    if (!section.badLines.isEmpty())
        problems << badLinesText(
            leftOutHeading(QStringLiteral("Таблица товаров. 1.1"), section.badLines.size()),
            section.badLines);
    section.problem = problems.join(QLatin1Char('\n'));
}

OverReadColumns<Commodity25Row> Commodity25Csv::overReadColumns()
{
    OverReadColumns<Commodity25Row> columns;
    for (const FileColumn &column : fileColumns)
        columns.names << QString::fromUtf8(column.name);
    columns.text = [](const Commodity25Row &row, int c) { return encode(row, fileColumns[c]); };
    columns.copy = [](Commodity25Row &to, const Commodity25Row &from, int c) {
        const FileColumn &column = fileColumns[c];
        switch (column.cell) {
        case Cell::Name:
            to.name = from.name;
            break;
        case Cell::Barcode:
            to.barcode = from.barcode;
            break;
        case Cell::Flags:
            to.used = from.used;
            to.askPrice = from.askPrice;
            break;
        case Cell::Number:
            to.*column.field = from.*column.field;
            break;
        }
    };
    columns.gap = [](const Commodity25Row &row) { return row.gap; };
    return columns;
}
