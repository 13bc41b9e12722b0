/*
 * Converts between rows of cells and tab-separated clipboard text. encode quotes just the cells
 * that need it; decode walks the text once, collecting characters into a cell, cells into a row
 * and rows into the result. An empty row and a row of one empty cell are both written as a bare
 * line break, and decode reads either back as one empty cell.
 */
#include "core/csv/tsvcodec.h"

namespace {

QString encodeCell(const QString &cell)
{
    const bool quoted = cell.contains(QLatin1Char('\t')) || cell.contains(QLatin1Char('\n')) ||
                        cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('"'));
    if (!quoted)
        return cell;
    QString text = cell;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString TsvCodec::encode(const QList<QStringList> &rows)
{
    QString text;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += QLatin1Char('\t');
            text += encodeCell(row.at(i));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

QList<QStringList> TsvCodec::decode(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool cellStarted = false;
    const int n = text.size();
    int i = 0;
    auto endCell = [&] {
        row.append(cell);
        cell.clear();
        cellStarted = false;
    };
    auto endRow = [&] {
        endCell();
        rows.append(row);
        row.clear();
    };
    while (i < n) {
        const QChar c = text.at(i);
        // Elsewhere in a cell a quote is an ordinary character: a"b stays as it is.
        if (c == QLatin1Char('"') && !cellStarted && cell.isEmpty()) {
            // A quoted cell: up to the quote not doubled.
            ++i;
            // Tabs and line breaks are plain text in here. Without a closing quote the cell runs
            // to the end of the text.
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text.at(i++);
            }
            // Marks even an empty quoted cell as begun, so "" at the end of the text still yields
            // a row. Characters after the closing quote are added to the same cell.
            cellStarted = true;
            continue;
        }
        if (c == QLatin1Char('\t')) {
            endCell();
            ++i;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            endRow();
            i += (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            // Nothing after the break: it ended the last row.
            if (i >= n)
                return rows;
        } else {
            cell += c;
            cellStarted = true;
            ++i;
        }
    }
    // Ends a last row that has no line break. A text ending in a tab still gets its last, empty
    // cell; an empty text gives no rows.
    if (cellStarted || !cell.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}
