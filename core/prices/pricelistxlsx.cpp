/*
 * Turns one sheet of a workbook into rows of texts: each XML part is unpacked whole, then walked
 * once by a stream reader. Both entry points start with readWorkbook, which resolves the sheets to
 * archive members through the relationships and finds the shared strings part. readSheet loads
 * those strings before the sheet itself, as cells refer to them by index. The limits on cells and
 * rows are checked while parsing, so an oversized sheet stops early. Failures return false with a
 * message in *error.
 */
#include "core/prices/pricelistxlsx.h"

#include "core/prices/fileexcerpt.h"
#include "core/prices/pricelistlimits.h"
#include "core/prices/pricelistzip.h"
#include "core/prices/sheetnumber.h"

#include <QCoreApplication>
#include <QHash>
#include <QXmlStreamReader>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PriceListXlsx", text);
}

// A sheet as the workbook lists it; `path` is its archive member, empty when its relationship is
// not found.
struct SheetEntry
{
    QString name;
    QString path;
};

QString xmlError(const QString &part, const QXmlStreamReader &xml)
{
    return tr("часть «%1» книги повреждена (строка %2: %3)")
        .arg(fileExcerpt(part), QString::number(xml.lineNumber()), fileExcerpt(xml.errorString(), 100));
}

// A target of a relationship of a part in `folder` ("xl/"), as a member name.
QString memberPath(const QString &folder, const QString &target)
{
    // An absolute target counts from the archive's root, and member names carry no leading slash:
    // "/xl/a.xml" is "xl/a.xml".
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = (folder + target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList path;
    for (const QString &part : qAsConst(parts)) {
        if (part == QLatin1String("..")) {
            // With folder "xl/", "../custom/a.xml" becomes "custom/a.xml"; a ".." above the root
            // is dropped.
            if (!path.isEmpty())
                path.removeLast();
        } else if (part != QLatin1String(".")) {
            path << part;
        }
    }
    return path.join(QLatin1Char('/'));
}

// Relationship id -> member, with the type's last word ("worksheet", "sharedStrings").
struct Relation
{
    QString path;
    QString type;
};

bool readRelations(const PriceListZip &zip, const QString &name, const QString &folder,
                   QHash<QString, Relation> *relations, QString *error)
{
    QByteArray bytes;
    if (!zip.read(name, &bytes, error))
        return false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            const QString type = a.value(QLatin1String("Type")).toString();
            // Only the part of the type after its last slash is kept. Without a slash lastIndexOf
            // gives -1, so mid(0) keeps it whole. A repeated Id overwrites the earlier one.
            relations->insert(a.value(QLatin1String("Id")).toString(),
                              {memberPath(folder, a.value(QLatin1String("Target")).toString()),
                               type.mid(type.lastIndexOf(QLatin1Char('/')) + 1)});
        }
    }
    // atEnd() is also true after a parse error, so only this check tells a damaged part from a
    // finished one.
    if (xml.hasError()) {
        *error = xmlError(name, xml);
        return false;
    }
    return true;
}

bool readWorkbook(const PriceListZip &zip, QVector<SheetEntry> *sheets, QString *sharedStrings,
                  QString *error)
{
    const QString workbook = QStringLiteral("xl/workbook.xml");
    if (!zip.contains(workbook)) {
        *error = tr("это не книга Excel (.xlsx): в архиве нет листов");
        return false;
    }
    QHash<QString, Relation> relations;
    if (!readRelations(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/"), &relations,
                       error))
        return false;
    *sharedStrings = QStringLiteral("xl/sharedStrings.xml");
    // The usual path set above stays when no relationship names the shared strings.
    for (const Relation &relation : qAsConst(relations)) {
        if (relation.type == QLatin1String("sharedStrings"))
            *sharedStrings = relation.path;
    }
    QByteArray bytes;
    if (!zip.read(workbook, &bytes, error))
        return false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            const QXmlStreamAttributes a = xml.attributes();
            QString id;
            // The id is matched by its local name, since it is written with a namespace prefix
            // ("r:id") that the file is free to choose; "sheetId" does not match.
            for (const QXmlStreamAttribute &attribute : a) {
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
            }
            // A sheet whose id has no relationship is still listed, with an empty path, so that
            // positions here stay those of the names sheetNames returns.
            sheets->append({a.value(QLatin1String("name")).toString(), relations.value(id).path});
        }
    }
    if (xml.hasError()) {
        *error = xmlError(workbook, xml);
        return false;
    }
    if (sheets->isEmpty()) {
        *error = tr("в книге нет листов");
        return false;
    }
    return true;
}

// The text of an <si> or <is> element: its <t> pieces, without phonetic runs.
QString itemText(QXmlStreamReader &xml)
{
    // The reader must stand on the item's start element and is left on its end element, so the
    // caller's loop goes on after the item. The name is copied because the reader moves on.
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // Cut after each piece, so an item of many <t> pieces cannot grow far past the
                // limit.
                if (text.size() > PriceListLimits::maxCellLength)
                    text.truncate(PriceListLimits::maxCellLength);
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

bool readSharedStrings(const PriceListZip &zip, const QString &name, QStringList *strings, QString *error)
{
    // A workbook without shared strings is valid: the list stays empty.
    if (!zip.contains(name))
        return true;
    QByteArray bytes;
    if (!zip.read(name, &bytes, error))
        return false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
            if (strings->size() >= PriceListLimits::maxCells) {
                *error = tr("в книге слишком много строк текста");
                return false;
            }
            // Empty items are appended too: a cell names its string by position, and a skipped one
            // would shift all that follow.
            strings->append(itemText(xml));
        }
    }
    if (xml.hasError()) {
        *error = xmlError(name, xml);
        return false;
    }
    return true;
}

// "BC12" -> column 54 (from 0) and row 12; false for another text.
bool cellReference(QStringView ref, int *column, int *row)
{
    int i = 0;
    qint64 c = 0;
    // Letters are digits of base 26 from 1 to 26, without a zero: "BC" is 2 * 26 + 3 = 55, column
    // 54 from 0. The bound on c keeps it within an int; letters left over by it make the reference
    // fail below.
    while (i < ref.size() && ref.at(i) >= QLatin1Char('A') && ref.at(i) <= QLatin1Char('Z') && c < 1 << 20)
        c = c * 26 + (ref.at(i++).unicode() - 'A' + 1);
    qint64 r = 0;
    const int digitsFrom = i;
    while (i < ref.size() && ref.at(i).isDigit() && r < 1 << 30)
        r = r * 10 + ref.at(i++).digitValue();
    // At least one letter and one digit are needed, with nothing after them, so "12", "BC" and
    // "B2:C3" fail. The outputs are then left untouched, which readSheet relies on.
    if (c == 0 || i == digitsFrom || i != ref.size())
        return false;
    *column = int(c - 1);
    *row = int(r);
    return true;
}

} // namespace

// Indexes in `names` are the sheet numbers readSheet takes; `names` is replaced only on success.
bool PriceListXlsx::sheetNames(const PriceListZip &zip, QStringList *names, QString *error)
{
    QVector<SheetEntry> sheets;
    QString shared;
    if (!readWorkbook(zip, &sheets, &shared, error))
        return false;
    names->clear();
    for (const SheetEntry &sheet : qAsConst(sheets))
        names->append(sheet.name);
    return true;
}

// `out` is reset once the workbook, the strings and the sheet's part are read; a failure after
// that leaves the rows gathered so far in it.
bool PriceListXlsx::readSheet(const PriceListZip &zip, int sheet, PriceListSheet *out, QString *error)
{
    QVector<SheetEntry> sheets;
    QString sharedName;
    if (!readWorkbook(zip, &sheets, &sharedName, error))
        return false;
    if (sheet < 0 || sheet >= sheets.size()) {
        *error = tr("в книге нет листа № %1").arg(sheet + 1);
        return false;
    }
    QStringList shared;
    if (!readSharedStrings(zip, sharedName, &shared, error))
        return false;
    const QString part = sheets.at(sheet).path;
    QByteArray bytes;
    if (!zip.read(part, &bytes, error))
        return false;

    *out = PriceListSheet();
    out->name = sheets.at(sheet).name;
    QXmlStreamReader xml(bytes);
    QStringList row;
    int rowNumber = 0;
    bool rowHasText = false;
    qint64 cells = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row without a usable number follows the one before: after row 5 it is 6.
            rowNumber = ok ? r : rowNumber + 1;
            row.clear();
            rowHasText = false;
            // One before the first column, so that a first cell without a reference lands in
            // column 0.
            int column = -1;
            // The row's cells, up to its end.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("row"))
                    break;
                if (!xml.isStartElement() || xml.name() != QLatin1String("c"))
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                int refRow = 0;
                // A cell without a valid reference goes right after the previous one: after "C3"
                // (column 2) it takes column 3. Empty cells advance the column too, as this comes
                // before they are skipped.
                if (!cellReference(a.value(QLatin1String("r")), &column, &refRow))
                    ++column;
                const QString type = a.value(QLatin1String("t")).toString();
                QString value;
                bool inlineText = false;
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                        break;
                    if (!xml.isStartElement())
                        continue;
                    if (xml.name() == QLatin1String("v")) {
                        value = xml.readElementText(QXmlStreamReader::SkipChildElements);
                    } else if (xml.name() == QLatin1String("is")) {
                        value = itemText(xml);
                        inlineText = true;
                    }
                }
                if (type == QLatin1String("s")) {
                    bool isIndex = false;
                    const int index = value.toInt(&isIndex);
                    // An index outside the table gives an empty cell, not a failed import.
                    value = isIndex && index >= 0 && index < shared.size() ? shared.at(index) : QString();
                } else if (type == QLatin1String("n") || (type.isEmpty() && !inlineText)) {
                    // A cell without a type is a number, unless its text came from <is>: an inline
                    // "1E5" must not turn into "100000". Other types, such as formula strings and
                    // booleans, keep the stored text.
                    value = sheetNumberText(value);
                } else if (type == QLatin1String("e")) {
                    value.clear();
                }
                if (value.size() > PriceListLimits::maxCellLength)
                    value.truncate(PriceListLimits::maxCellLength);
                // Dropped before the count and the padding below, so formatted but empty cells
                // cost nothing, and a far column cannot stretch the row.
                if (column >= PriceListLimits::maxColumns || value.isEmpty())
                    continue;
                if (++cells > PriceListLimits::maxCells) {
                    *error = tr("на листе слишком много ячеек");
                    return false;
                }
                // The file may omit empty cells: with only A and D present, B and C are filled
                // with empty texts. A second cell for the same column replaces the first.
                while (row.size() <= column)
                    row.append(QString());
                row[column] = value;
                rowHasText = rowHasText || !value.trimmed().isEmpty();
            }
            // Rows with nothing but spaces are left out and do not count towards maxRows. `rows`
            // and `lines` grow together, so one index serves both.
            if (rowHasText) {
                if (out->rows.size() >= PriceListLimits::maxRows) {
                    *error = tr("на листе больше %1 строк").arg(PriceListLimits::maxRows);
                    return false;
                }
                for (QString &text : row)
                    text = text.trimmed();
                out->rows.append(row);
                out->lines.append(rowNumber);
            }
        }
    }
    // An error ends the inner loops as well, so one check here covers the row and cell levels.
    if (xml.hasError()) {
        *error = xmlError(part, xml);
        return false;
    }
    return true;
}
