#include "core/p25/commodity25csv.h"

#include "core/csv/csvsections.h"
#include "core/p25/commodity25record.h"
#include "core/table/controlcharacters.h"
#include "driver/exception.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>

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

} // namespace

void Commodity25Csv::write(QList<QStringList> &csv, const QVector<Commodity25Row> &rows, bool withMarking,
                           const std::function<void()> &step)
{
    csv.clear();
    csv.append({QStringLiteral("Таблица товаров. %1").arg(QStringLiteral("1.1"))});
    QStringList header{QStringLiteral("Id"),
                       QStringLiteral("Название"),
                       QStringLiteral("Штрихкод"),
                       QStringLiteral("Цена"),
                       QStringLiteral("Система налогообложения"),
                       QStringLiteral("Номер налога"),
                       QStringLiteral("Секция"),
                       QStringLiteral("Флаги"),
                       QStringLiteral("Ед. изм."),
                       QStringLiteral("Предмет расчета"),
                       QStringLiteral("Способ расчета"),
                       QStringLiteral("Поставщик")};
    if (withMarking)
        header.append(QStringLiteral("Признак маркировки"));
    csv.append(header);
    for (int i = 0; i < rows.size(); ++i) {
        const Commodity25Row &row = rows.at(i);
        QStringList cells{QString::number(i + 1),
                          row.name,
                          row.barcode,
                          QString::number(row.kopecks),
                          QString::number(row.taxSystem),
                          QString::number(row.taxNumber),
                          QString::number(row.department),
                          QString::number(!row.used ? NotInUse : (row.askPrice ? 1 : 0)),
                          QString::number(row.unitNumber),
                          QString::number(row.paymentSubject),
                          QString::number(row.paymentMethod),
                          QString::number(row.supplierNumber)};
        if (withMarking)
            cells.append(QString::number(row.marking));
        csv.append(cells);
        step();
    }
}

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
    const QStringList &header = file.at(1);
    section.marking = header.contains(QStringLiteral("Признак маркировки"));

    QMap<int, Commodity25Row> byId;
    QVector<int> cutLines;
    QVector<int> changedLines;
    // Data rows run up to an empty row or the next section's title (one field).
    for (int i = 2; i < file.size() && !file.at(i).isEmpty() && (file.at(i).size() > 1 || header.size() == 1);
         ++i) {
        const QStringList &cells = file.at(i);
        const int line = i + 1;
        // A row the table cannot take is left out and listed; the rows
        // around it go in.
        if (cells.size() != header.size()) {
            section.badLines << trc("В строке %1 недостаточно параметров (ожидается %2, найдено %3)")
                                    .arg(line)
                                    .arg(header.size())
                                    .arg(cells.size());
            continue;
        }
        try {
            takeRow(cells, header, line, byId, cutLines, changedLines);
            ++section.taken;
        } catch (const Exception &e) {
            section.badLines << e.message();
        }
    }
    finish(section, byId, cutLines, changedLines, step);
    return section;
}

void Commodity25Csv::takeRow(const QStringList &cells, const QStringList &header, int line,
                             QMap<int, Commodity25Row> &byId, QVector<int> &cutLines,
                             QVector<int> &changedLines)
{
    static const QRegularExpression positive(QStringLiteral("^\\s*\\+?\\d+\\s*$"));
    static const QRegularExpression negative(QStringLiteral("^\\s*-\\d+\\s*$"));
    {
        Commodity25Row row;
        int id = 0;
        for (int c = 0; c < header.size(); ++c) {
            const QString &name = header.at(c);
            const QString &cell = cells.at(c);
            const auto badCell = [&] {
                return Exception(trc("Неверный формат поля \"%1\" строки %2 - <%3>")
                                     .arg(name, QString::number(line), cell));
            };
            // A decimal integer within 0..max; the record has no room for more.
            const auto number = [&](qint64 max) {
                bool ok = false;
                const qint64 value = cell.toLongLong(&ok, 10);
                if (!ok || value < 0 || value > max)
                    throw badCell();
                return value;
            };

            if (name == QLatin1String("Id")) {
                // Any run of digits is a number, however long: one past the
                // table is refused like one far past it, never taken for an
                // unreadable cell.
                if (negative.match(cell).hasMatch()) {
                    id = 0; // below 1: dropped
                } else if (!positive.match(cell).hasMatch()) {
                    throw badCell();
                } else {
                    bool ok = false;
                    const qint64 value = cell.trimmed().toLongLong(&ok, 10);
                    if (!ok || value > R::RecordCount)
                        throw Exception(trc("Значение поля \"Id\" строки %1 больше числа записей таблицы "
                                            "товаров (%2) - <%3>")
                                            .arg(line)
                                            .arg(R::RecordCount)
                                            .arg(cell));
                    id = static_cast<int>(value);
                }
            } else if (name == QStringLiteral("Название")) {
                // The device would cut the name at a NUL; the cell is not
                // echoed, since it cannot be shown.
                if (hasControlCharacter(cell))
                    throw Exception(trc("Неверный формат поля \"%1\" строки %2: нужен текст %3")
                                        .arg(name, QString::number(line), controlCharacterRule()));
                // Kept as the device will hold it, so the grid shows what a
                // write sends; the open says which names changed.
                row.name = R::storedName(cell);
                if (R::nameIsCut(cell))
                    cutLines << line;
                if (R::codePageChanges(cell))
                    changedLines << line;
            } else if (name == QStringLiteral("Штрихкод")) {
                if (!R::isDigits(cell))
                    throw badCell();
                row.barcode = cell;
                row.barcode.remove(QRegularExpression(QStringLiteral("^0*")));
            } else if (name == QStringLiteral("Цена")) {
                row.kopecks = number(R::MaxKopecks);
            } else if (name == QStringLiteral("Система налогообложения")) {
                row.taxSystem = number(0xFF);
            } else if (name == QStringLiteral("Номер налога")) {
                row.taxNumber = number(0xFF);
            } else if (name == QStringLiteral("Секция")) {
                row.department = number(0xFF);
            } else if (name == QStringLiteral("Флаги")) {
                // Bit 7 marks a record not in use: 255 here, 128 and 129 in
                // files saved from a 5.0 device.
                const qint64 flags = number(0xFF);
                row.used = (flags & 0x80) == 0;
                row.askPrice = row.used && (flags & 0x01) != 0;
            } else if (name == QStringLiteral("Предмет расчета")) {
                row.paymentSubject = number(0xFF);
            } else if (name == QStringLiteral("Способ расчета")) {
                row.paymentMethod = number(0xFF);
            } else if (name == QStringLiteral("Поставщик")) {
                row.supplierNumber = number(0xFF);
            } else if (name == QStringLiteral("Ед. изм.")) {
                row.unitNumber = number(0xFF);
            } else if (name == QStringLiteral("Признак маркировки")) {
                row.marking = number(R::MaxMarking);
            }
        }
        if (id >= 1)
            byId.insert(id, row);
    }
}

void Commodity25Csv::finish(Section &section, const QMap<int, Commodity25Row> &byId,
                            const QVector<int> &cutLines, const QVector<int> &changedLines,
                            const std::function<void()> &step)
{
    const int last = byId.isEmpty() ? 0 : byId.lastKey();
    section.rows.reserve(last);
    for (int id = 1; id <= last; ++id) {
        section.rows.append(byId.value(id, Commodity25Row()));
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
