/*
 * Reads sheets out of the content.xml of an OpenDocument spreadsheet with a streaming parser.
 * sheetNames() and readSheet() each unpack and walk the content on their own, and both count
 * tables in the same way, so a name's position is the index to ask for. Within a sheet, repeated
 * rows and cells are expanded, with the limits checked before memory is spent on them. Rows
 * without text are left out, but each kept row carries its number in the sheet. The helpers share
 * the reader's position, so each must leave it where its caller expects.
 */
#include "core/prices/pricelistods.h"

#include "core/prices/fileexcerpt.h"
#include "core/prices/pricelistlimits.h"
#include "core/prices/pricelistzip.h"
#include "core/prices/sheetnumber.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <climits>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PriceListOds", text);
}

// Elements are matched by namespace URI, because the prefix in front of a name is up to the
// program that wrote the file.
const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString contentPart = QStringLiteral("content.xml");

bool readContent(const PriceListZip &zip, QByteArray *bytes, QString *error)
{
    if (!zip.contains(contentPart)) {
        *error = tr("это не таблица OpenDocument (.ods): в архиве нет содержимого");
        return false;
    }
    return zip.read(contentPart, bytes, error);
}

QString xmlError(const QXmlStreamReader &xml)
{
    return tr("содержимое таблицы повреждено (строка %1: %2)")
        .arg(xml.lineNumber())
        .arg(fileExcerpt(xml.errorString(), 100));
}

bool isElement(const QXmlStreamReader &xml, const QString &ns, const char *name)
{
    return xml.namespaceUri() == ns && xml.name() == QLatin1String(name);
}

// A repeat count of an attribute: at least 1.
qint64 repeats(const QXmlStreamAttributes &attributes, const char *name)
{
    bool ok = false;
    const qint64 n = attributes.value(tableNs, QLatin1String(name)).toLongLong(&ok);
    return ok && n > 1 ? n : 1;
}

// The text of a cell's paragraphs, lines joined by a line break.
QString cellText(QXmlStreamReader &xml)
{
    QString text;
    int paragraphs = 0;
    int depth = 1;
    while (!xml.atEnd() && depth > 0) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (isElement(xml, textNs, "p") && paragraphs++ > 0)
                text += QLatin1Char('\n');
            else if (isElement(xml, textNs, "s")) {
                bool ok = false;
                const int n = xml.attributes().value(textNs, QLatin1String("c")).toInt(&ok);
                // A run of spaces is written as one element with a count. The count is capped
                // before the string is made, so a huge one cannot claim memory.
                text += QString(ok && n > 0 ? qMin(n, PriceListLimits::maxCellLength) : 1, QLatin1Char(' '));
            } else if (isElement(xml, textNs, "tab")) {
                text += QLatin1Char('\t');
            } else if (isElement(xml, textNs, "line-break")) {
                text += QLatin1Char('\n');
            } else if (xml.namespaceUri() == officeNs && xml.name() == QLatin1String("annotation")) {
                // A cell's note has paragraphs of its own that would mix with the value. Skipping
                // consumes the note's end tag, so the depth added for its start is taken back
                // here.
                xml.skipCurrentElement();
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters()) {
            text += xml.text();
        }
        if (text.size() > PriceListLimits::maxCellLength)
            text.truncate(PriceListLimits::maxCellLength);
    }
    return text;
}

} // namespace

bool PriceListOds::sheetNames(const PriceListZip &zip, QStringList *names, QString *error)
{
    QByteArray bytes;
    if (!readContent(zip, &bytes, error))
        return false;
    names->clear();
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && isElement(xml, tableNs, "table")) {
            names->append(xml.attributes().value(tableNs, QLatin1String("name")).toString());
            // Skipping the whole table keeps a table nested inside it from being counted as a
            // sheet; readSheet() skips in the same way, so the indexes agree.
            xml.skipCurrentElement();
        }
    }
    // A parse error also ends the loop, so it is checked first; otherwise a damaged file could be
    // reported as having no sheets.
    if (xml.hasError()) {
        *error = xmlError(xml);
        return false;
    }
    if (names->isEmpty()) {
        *error = tr("в таблице нет листов");
        return false;
    }
    return true;
}

bool PriceListOds::readSheet(const PriceListZip &zip, int sheet, PriceListSheet *out, QString *error)
{
    QByteArray bytes;
    if (!readContent(zip, &bytes, error))
        return false;
    *out = PriceListSheet();
    QXmlStreamReader xml(bytes);
    int index = -1;
    bool found = false;
    while (!xml.atEnd() && !found) {
        xml.readNext();
        if (!xml.isStartElement() || !isElement(xml, tableNs, "table"))
            continue;
        if (++index != sheet) {
            xml.skipCurrentElement();
            continue;
        }
        found = true;
        out->name = xml.attributes().value(tableNs, QLatin1String("name")).toString();
        qint64 rowNumber = 0;
        qint64 cells = 0;
        // Counts the table and the row groups open inside it. The end tag of a row is consumed by
        // the inner loop and does not change it.
        int depth = 1;
        while (!xml.atEnd() && depth > 0) {
            xml.readNext();
            if (xml.isEndElement()) {
                --depth;
                continue;
            }
            if (!xml.isStartElement())
                continue;
            if (!isElement(xml, tableNs, "table-row")) {
                // Header rows and row groups hold rows; anything else is skipped whole.
                if (isElement(xml, tableNs, "table-header-rows") ||
                    isElement(xml, tableNs, "table-row-group") || isElement(xml, tableNs, "table-rows"))
                    ++depth;
                else
                    xml.skipCurrentElement();
                continue;
            }
            const qint64 rowRepeats = repeats(xml.attributes(), "number-rows-repeated");
            QStringList row;
            qint64 column = 0;
            bool rowHasText = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && isElement(xml, tableNs, "table-row"))
                    break;
                if (!xml.isStartElement())
                    continue;
                // A covered cell lies under a merged one and still takes up its column; leaving it
                // out would shift the values after it to the left.
                const bool covered = isElement(xml, tableNs, "covered-table-cell");
                if (!covered && !isElement(xml, tableNs, "table-cell")) {
                    xml.skipCurrentElement();
                    continue;
                }
                // Copied before cellText() moves the reader on, after which the start tag's
                // attributes can no longer be asked for.
                const QXmlStreamAttributes a = xml.attributes();
                const qint64 cellRepeats = repeats(a, "number-columns-repeated");
                const QString type = a.value(officeNs, QLatin1String("value-type")).toString();
                // Called for every type, even where the text is replaced below, because it also
                // takes the reader to the end of the cell. For numbers the paragraphs hold the
                // text as displayed, while the value attribute holds the plain number: 20% is
                // stored as 0.2.
                QString value = cellText(xml);
                if (type == QLatin1String("float") || type == QLatin1String("currency") ||
                    type == QLatin1String("percentage"))
                    value = sheetNumberText(a.value(officeNs, QLatin1String("value")).toString());
                else if (type == QLatin1String("boolean"))
                    value = a.value(officeNs, QLatin1String("boolean-value")) == QLatin1String("true")
                                ? QStringLiteral("1")
                                : QStringLiteral("0");
                value = value.trimmed();
                if (!value.isEmpty()) {
                    for (qint64 r = 0; r < cellRepeats && column + r < PriceListLimits::maxColumns; ++r) {
                        // Each cell is charged for all repeats of its row before they are made. In
                        // a row repeated 1000000 times, the 21st cell with text brings the count
                        // to 21000000 and the sheet is refused.
                        if ((cells += rowRepeats) > PriceListLimits::maxCells) {
                            *error = tr("на листе слишком много ячеек");
                            return false;
                        }
                        // Pads the gap left by blank cells, so that an index in the row is the
                        // column in the sheet: text in columns 0 and 3 gives four entries. Blanks
                        // after the last text are not stored.
                        while (row.size() <= column + r)
                            row.append(QString());
                        row[int(column + r)] = value;
                    }
                    rowHasText = true;
                }
                // Blank cells move the column on without storing anything, so a long blank tail
                // costs nothing.
                column = qMin<qint64>(column + cellRepeats, PriceListLimits::maxColumns);
            }
            if (rowHasText) {
                if (out->rows.size() + rowRepeats > PriceListLimits::maxRows) {
                    *error = tr("на листе больше %1 строк").arg(PriceListLimits::maxRows);
                    return false;
                }
                for (qint64 r = 0; r < rowRepeats; ++r) {
                    out->rows.append(row);
                    out->lines.append(int(qMin<qint64>(rowNumber + r + 1, INT_MAX)));
                }
            }
            // Advanced for blank rows too, or the numbers of the rows after them would be too low.
            rowNumber += rowRepeats;
        }
    }
    // Tested before `found`, as damage ahead of the wanted sheet would otherwise be reported as a
    // missing sheet. On this failure `out` may already hold some rows.
    if (xml.hasError()) {
        *error = xmlError(xml);
        return false;
    }
    if (!found) {
        *error = tr("в таблице нет листа № %1").arg(sheet + 1);
        return false;
    }
    return true;
}
