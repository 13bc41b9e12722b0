#ifndef COMMODITY50PROBLEMS_H
#define COMMODITY50PROBLEMS_H

#include "core/p50/commodity50row.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

// What is wrong with a goods record of a platform 5.0 device, in one wording
// for the write that refuses a row and for the summary shown before it.
class Commodity50Problems
{
    Q_DECLARE_TR_FUNCTIONS(Commodity50Problems)

public:
    // The grid's title of a Commodity50Columns column.
    using Title = std::function<QString(int column)>;

    static QString incomplete();
    // Empty when the value is right.
    static QString barcode(const Commodity50Row &row);
    static QString price(const Commodity50Row &row);
    static QString name(const Commodity50Row &row);
    // Every rule of the grid the row breaks, one after another; empty when
    // the row is valid.
    static QString of(const Commodity50Row &row, const Title &title);
};

#endif // COMMODITY50PROBLEMS_H
