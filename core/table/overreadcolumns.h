#ifndef OVERREADCOLUMNS_H
#define OVERREADCOLUMNS_H

#include "core/table/filerewrite.h"
#include "core/table/tablerows.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>

// How the rows of a file's section go over the rows read from the device,
// column by column (the file's rows 1.. against the snapshot):
//  - a column the file lacks keeps the device's value: a file of a few
//    columns changes only those;
//  - a cell whose text differs from the device's value only as a
//    spreadsheet rewrites values (FileRewrite) keeps the device's value,
//    unless the user chose the file's; such cells are listed.
// Rows past the snapshot, and a file's gaps, are left to the table's rules.
template <typename Row> struct OverReadColumns
{
    // The section's columns by header text, "Id" excluded.
    QStringList names;
    // Column `column`'s value as the file holds it.
    std::function<QString(const Row &row, int column)> text;
    // Sets column `column` of `to` to what `from` holds there.
    std::function<void(Row &to, const Row &from, int column)> copy;
    // A row that stands for no line of the file (a gap); none when unset.
    std::function<bool(const Row &row)> gap;
    // Marks a device row that now holds some of the file's values (unset: nothing to mark).
    std::function<void(Row &row)> edited;

    // Finds the spreadsheet's rewrites of `fileRows` (a section with `header`)
    // against the snapshot of `rows`, on any thread while no change of
    // `rows` is pending; with `apply`, also takes the columns the file lacks
    // and (unless `takeRewrites`) the rewritten cells from the device into
    // `fileRows`. A table file holds no more than a few of its columns
    // rewritten, so the usual row (equal to the device's) costs one comparison.
    QVector<FileRewrite> overRead(QVector<Row> &fileRows, bool apply, const QStringList &header,
                                  const TableRows<Row> &rows, const QString &table,
                                  bool takeRewrites = false) const
    {
        QVector<FileRewrite> found;
        QVector<int> present;
        for (int c = 0; c < names.size(); ++c) {
            if (header.contains(names.at(c)))
                present << c;
        }
        const bool lacking = present.size() < names.size();
        const int count = qMin(fileRows.size(), rows.snapshotCount());
        QVector<int> keep;
        for (int i = 0; i < count; ++i) {
            const Row &device = *rows.snapshotRow(i);
            const Row &file = fileRows.at(i);
            if ((gap && gap(file)) || (!lacking && file == device))
                continue;
            Row merged = lacking ? device : file;
            if (lacking) {
                for (int c : present)
                    copy(merged, file, c);
            }
            if (merged == device) {
                if (apply && lacking)
                    fileRows[i] = device;
                continue;
            }
            keep.clear();
            for (int c : qAsConst(present)) {
                const QString was = text(device, c);
                const QString now = text(file, c);
                if (!FileRewrite::bySpreadsheet(was, now))
                    continue;
                found.append({table, i + 1, names.at(c), was, now});
                keep << c;
            }
            if (!apply || (!lacking && (takeRewrites || keep.isEmpty())))
                continue;
            if (!takeRewrites) {
                for (int c : qAsConst(keep))
                    copy(merged, device, c);
            }
            if (merged == device)
                merged = device;
            else if (lacking && edited)
                edited(merged);
            fileRows[i] = std::move(merged);
        }
        return found;
    }
};

#endif // OVERREADCOLUMNS_H
