#ifndef GOODSPRICES_H
#define GOODSPRICES_H

#include "core/csv/csvfile.h"

#include <QString>
#include <QStringList>

// Copies a saved table file with the price of its first `count` goods one unit
// higher (kopecks on 2.5, roubles on 5.0, whose prices carry a fraction).
// False when the file has fewer goods or cannot be read or written.
inline bool raiseGoodsPrices(const QString &from, const QString &to, int count)
{
    QList<QStringList> rows;
    if (!tryReadCsvFile(from, rows))
        return false;
    int priceColumn = -1;
    int changed = 0;
    for (QStringList &row : rows) {
        if (priceColumn < 0) {
            priceColumn = row.indexOf(QStringLiteral("Цена"));
            continue;
        }
        if (row.size() <= priceColumn || changed == count)
            break;
        const QString price = row.at(priceColumn);
        const int point = price.indexOf(QLatin1Char('.'));
        row[priceColumn] = point < 0 ? QString::number(price.toLongLong() + 1)
                                     : QString::number(price.left(point).toLongLong() + 1) + price.mid(point);
        ++changed;
    }
    return changed == count && writeCsvFile(to, rows, false);
}

#endif // GOODSPRICES_H
