#ifndef PRICELISTSHEET_H
#define PRICELISTSHEET_H

#include <QString>
#include <QStringList>
#include <QVector>

// The cells of one price list as texts, row by row: a CSV file's records or
// a spreadsheet's sheet. Rows with no text at all are left out; `lines`
// keeps the line (or the sheet's row number) each row came from, so that a
// message names the place the user sees in the file.
struct PriceListSheet
{
    QString name;
    QVector<QStringList> rows;
    QVector<int> lines;

    int columnCount() const
    {
        int n = 0;
        for (const QStringList &row : rows)
            n = qMax(n, int(row.size()));
        return n;
    }
    QString cell(int row, int column) const
    {
        const QStringList &cells = rows.at(row);
        return column >= 0 && column < cells.size() ? cells.at(column) : QString();
    }
};

#endif // PRICELISTSHEET_H
