#include "core/tasks/writesummary.h"

#include "core/table/abstracttablemodel.h"

#include <QLocale>
#include <QStringList>

namespace {
// A repeated barcode's entry names this many of its rows at most.
constexpr int maxNamedRows = 10;
} // namespace

WriteSummary::WriteSummary(const QVector<AbstractTableModel *> &models)
{
    for (int table = 0; table < models.size(); ++table)
        look(table, models.at(table));
}

WriteSummary::Entry WriteSummary::entry(int table, const AbstractTableModel *model, int row, int column,
                                        const QString &text)
{
    Entry e;
    e.table = table;
    e.row = row;
    e.column = column;
    e.record = model->headerData(row, Qt::Vertical).toString();
    e.title = model->data(model->index(row, 0), Qt::DisplayRole).toString();
    e.text = text;
    return e;
}

void WriteSummary::look(int table, AbstractTableModel *model)
{
    Table counts;
    counts.name = model->tableName();
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        if (!model->isRowChanged(row))
            continue;
        ++counts.rowsToWrite;
        if (!model->isRowInvalid(row))
            continue;
        ++counts.invalidRows;
        if (invalid.size() < maxEntries)
            invalid.append(entry(table, model, row, 0, model->rowProblem(row)));
    }
    invalidTotal += counts.invalidRows;

    const QLocale locale;
    const int column = model->barcodeColumn();
    for (const AbstractTableModel::BarcodeRepeat &repeat : model->repeatedBarcodes()) {
        bool written = false;
        for (int row : repeat.rows)
            written = written || model->isRowChanged(row);
        if (!written)
            continue;
        ++counts.repeatedBarcodes;
        QStringList records;
        for (int i = 0; i < repeat.rows.size() && i < maxNamedRows; ++i)
            records << model->headerData(repeat.rows.at(i), Qt::Vertical).toString();
        QString where = records.join(QStringLiteral(", "));
        if (repeat.rows.size() > maxNamedRows)
            where += tr(" и ещё %1").arg(locale.toString(repeat.rows.size() - maxNamedRows));
        const QString text = tr("Штрихкод %1 есть в строках %2").arg(repeat.barcode, where);
        for (int row : repeat.rows) {
            if (repeated.size() < maxEntries)
                repeated.append(entry(table, model, row, column, text));
        }
    }
    repeatTotal += counts.repeatedBarcodes;
    perTable.append(counts);
}
