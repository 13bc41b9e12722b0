#include "core/tasks/writesummary.h"

#include "core/search/cellsearch.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/localenumber.h"
#include "core/table/rowstore.h"

#include <QLocale>
#include <QStringList>

namespace {

// A repeated barcode's entry names this many of its rows at most.
constexpr int maxNamedRows = 10;

// One table's rows as the user reads them, now and as the device holds them.
class RowTexts
{
public:
    explicit RowTexts(AbstractTableModel *model)
        : model(model), store(model->rowStore()), view(model->viewDescription()),
          columns(model->columnCount())
    {
    }

    // The device holds the row (it is not one the write adds).
    bool known(int row) const
    {
        if (!store || !store->hasSnapshot())
            return false;
        const QModelIndex index = model->index(row, 0);
        return store->snapshotData(index, Qt::EditRole).isValid() ||
               store->snapshotData(index, Qt::CheckStateRole).isValid();
    }

    // The row's first cell as the device holds it (a name the write empties).
    QString deviceTitle(int row) const
    {
        return store->snapshotData(model->index(row, 0), Qt::DisplayRole).toString();
    }

    // Every cell shows nothing (or an unticked box).
    bool emptyNow(int row) const
    {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column);
            if (!plain(model->data(index, Qt::DisplayRole), model->data(index, Qt::CheckStateRole), true)
                     .isEmpty())
                return false;
        }
        return true;
    }

    // The row's changes: each cell that differs, the device's value and the new.
    QString changes(int row, int *firstColumn) const
    {
        QStringList parts;
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column);
            const QVariant check = model->data(index, Qt::CheckStateRole);
            const QVariant knownCheck = store->snapshotData(index, Qt::CheckStateRole);
            if (store->snapshotData(index, Qt::EditRole) == model->data(index, Qt::EditRole) &&
                knownCheck == check)
                continue;
            if (parts.isEmpty())
                *firstColumn = column;
            if (secret(row, column)) {
                parts << WriteSummary::tr("«%1»: изменён").arg(columnName(column));
                continue;
            }
            parts << WriteSummary::tr("«%1»: %2 → %3")
                         .arg(columnName(column),
                              orEmpty(shown(row, column, store->snapshotData(index, Qt::DisplayRole),
                                            knownCheck)),
                              orEmpty(shown(row, column, model->data(index, Qt::DisplayRole), check)));
        }
        return parts.join(QStringLiteral("; "));
    }

    // The values of a row, `before` as the device holds them: the cells
    // that show something.
    QString values(int row, bool before) const
    {
        QStringList parts;
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column);
            const QString text = before ? shown(row, column, store->snapshotData(index, Qt::DisplayRole),
                                                store->snapshotData(index, Qt::CheckStateRole), true)
                                        : shown(row, column, model->data(index, Qt::DisplayRole),
                                                model->data(index, Qt::CheckStateRole), true);
            if (text.isEmpty())
                continue;
            parts << (secret(row, column) ? WriteSummary::tr("«%1»: изменён").arg(columnName(column))
                                          : WriteSummary::tr("«%1»: %2").arg(columnName(column), text));
        }
        return parts.join(QStringLiteral("; "));
    }

private:
    const CellEditor *editor(int row, int column) const
    {
        const int at = view.byRow ? row : column;
        return at >= 0 && at < view.editors.size() ? &view.editors.at(at) : nullptr;
    }

    // A password or a PIN: the summary says it changes, never what it is.
    bool secret(int row, int column) const
    {
        const CellEditor *e = editor(row, column);
        return e && e->hidden;
    }

    QString columnName(int column) const { return model->headerData(column, Qt::Horizontal).toString(); }

    // What a cell shows: a check box as «да» or «нет» (`blankUnticked`:
    // nothing for «нет», for a row that shows nothing), a price as the
    // user's locale writes it («83,00»; the tables' own text is «83.00»).
    QString shown(int row, int column, const QVariant &display, const QVariant &check,
                  bool blankUnticked = false) const
    {
        const CellEditor *e = editor(row, column);
        if (!check.isValid() && e && e->kind == CellEditor::Money) {
            bool number = false;
            const double rubles = display.toDouble(&number);
            if (number)
                return LocaleNumber::price(rubles);
        }
        return plain(display, check, blankUnticked);
    }

    // As shown() but a price in the tables' own form: enough to tell an
    // empty cell, at no cost for a million rows.
    static QString plain(const QVariant &display, const QVariant &check, bool blankUnticked = false)
    {
        if (check.isValid()) {
            if (check.toInt() == Qt::Checked)
                return WriteSummary::tr("да");
            return blankUnticked ? QString() : WriteSummary::tr("нет");
        }
        return CellSearch::displayedText(display);
    }

    static QString orEmpty(const QString &text)
    {
        return text.isEmpty() ? WriteSummary::tr("(пусто)") : text;
    }

    AbstractTableModel *model;
    RowStore *store;
    ViewDescription view;
    int columns;
};

} // namespace

WriteSummary::WriteSummary(const QVector<AbstractTableModel *> &models)
{
    for (int table = 0; table < models.size(); ++table)
        look(table, models.at(table));
}

int WriteSummary::rowsToWriteTotal() const
{
    int total = 0;
    for (const Table &table : perTable)
        total += table.rowsToWrite;
    return total;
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
    const RowTexts texts(model);
    int listed = 0;
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        if (!model->isRowChanged(row))
            continue;
        ++counts.rowsToWrite;
        // Most rows show something: one cell tells, and only a row emptied
        // is asked whether the device holds it.
        const bool known = (texts.emptyNow(row) || listed < maxEntries) && texts.known(row);
        // A row whose name goes is named as the device holds it.
        const auto named = [&](Entry e) {
            if (e.title.isEmpty() && known)
                e.title = texts.deviceTitle(row);
            return e;
        };
        if (known && texts.emptyNow(row)) {
            ++counts.clearedRows;
            if (cleared.size() < maxEntries)
                cleared.append(named(
                    entry(table, model, row, 0, tr("очищается; было: %1").arg(texts.values(row, true)))));
        }
        if (listed < maxEntries) {
            ++listed;
            int column = 0;
            const QString text =
                known ? texts.changes(row, &column) : tr("новая строка: %1").arg(texts.values(row, false));
            changed.append(named(entry(table, model, row, column, text)));
        }
        if (!model->isRowInvalid(row))
            continue;
        ++counts.invalidRows;
        if (invalid.size() < maxEntries)
            invalid.append(entry(table, model, row, 0, model->rowProblem(row)));
    }
    invalidTotal += counts.invalidRows;
    clearedTotal += counts.clearedRows;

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
