#ifndef COMMODITY25CSV_H
#define COMMODITY25CSV_H

#include "models/p25/commodity25row.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The goods section of a CSV file for a platform 2.5 device: a title row, a
// header naming the columns (in any order), then one row per record, placed
// by its Id.
class Commodity25Csv
{
public:
    struct Section
    {
        QVector<Commodity25Row> rows; // Id 1 first; gaps hold default rows
        bool marking = false;         // the file has the marking column
        QString problem;              // what the import changed, for the user
    };

    // Clears `csv` and fills it; `step` after each row.
    static void write(QList<QStringList> &csv, const QVector<Commodity25Row> &rows, bool withMarking,
                      const std::function<void()> &step);
    // The section of a whole file; `step` per Id placed. Throws Exception at
    // the first cell that cannot be taken as it stands, taking nothing; an
    // Id above Commodity25Record::RecordCount refuses the section.
    static Section read(const QList<QStringList> &file, const std::function<void()> &step);
};

#endif // COMMODITY25CSV_H
