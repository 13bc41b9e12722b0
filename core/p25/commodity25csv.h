#ifndef COMMODITY25CSV_H
#define COMMODITY25CSV_H

#include "core/p25/commodity25row.h"
#include "core/table/overreadcolumns.h"

#include <QList>
#include <QMap>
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
        QVector<Commodity25Row> rows; // Id 1 first; gaps hold default rows marked `gap`
        bool marking = false;         // the file has the marking column
        QString problem;              // what the import changed or left out, for the user
        QStringList badLines;         // the lines left out, one text each (line, column, value)
        int taken = 0;                // data rows taken
        bool found = false;           // the file starts with the goods section
        QStringList header;           // the section's header as the file has it
    };

    // Clears `csv` and fills it; `step` after each row. A gap row stays out.
    static void write(QList<QStringList> &csv, const QVector<Commodity25Row> &rows, bool withMarking,
                      const std::function<void()> &step);
    // The section at the top of a whole file, unless another table's title
    // opens the file; `step` per Id placed. A row with a cell
    // that cannot be taken as it stands, or an Id above
    // Commodity25Record::RecordCount, is left out and listed in badLines.
    static Section read(const QList<QStringList> &file, const std::function<void()> &step);
    // The section's columns for an import over what was read.
    static OverReadColumns<Commodity25Row> overReadColumns();

private:
    // The header's columns, the rows taken so far and what the open tells of them.
    struct Reading;
    // Takes one data row; throws Exception naming the line, the column and
    // the value of a cell it cannot take.
    static void takeRow(const QStringList &cells, int line, Reading &reading);
    static void finish(Section &section, const Reading &reading, const std::function<void()> &step);
};

#endif // COMMODITY25CSV_H
