/*
 * Holds a reported record limit in an atomic and words which changed rows lie past it. A new limit
 * makes the model announce its cells as changed, while the sentence builder asks the model for the
 * limit and scans only the rows beyond it, merging neighbours into runs. The runs named are
 * bounded; the row total is not.
 */
#include "core/table/recordcapacity.h"

#include "core/table/abstracttablemodel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <limits>

namespace {

// The sentence names this many runs of rows at most.
constexpr int maxRuns = 10;

QString tr(const char *text)
{
    return QCoreApplication::translate("RecordCapacity", text);
}

} // namespace

void RecordCapacity::take(qint64 reported, AbstractTableModel *model)
{
    // Clamped before narrowing, so a huge 64-bit report becomes the largest int instead of
    // wrapping.
    const int capacity = reported < 1 ? 0 : int(qMin(reported, qint64(std::numeric_limits<int>::max())));
    // A first report counts as a difference even when unusable, since Unknown (-1) gives way to 0.
    if (m_value.exchange(capacity) == capacity || !model)
        return;
    model->applyUpdate([model] {
        const int rows = model->rowCount();
        const int columns = model->columnCount();
        if (rows > 0 && columns > 0)
            emit model->dataChanged(model->index(0, 0), model->index(rows - 1, columns - 1));
    });
}

QString RecordCapacity::rowProblem(int capacity)
{
    return tr("Строка за пределами ёмкости ККТ: ККТ вмещает не более %1 записей этой таблицы")
        .arg(QLocale().toString(capacity));
}

QString RecordCapacity::rowsBeyond(const AbstractTableModel &model, const QString &outcome)
{
    const int capacity = model.recordCapacity();
    if (capacity < 1)
        return QString();
    const QLocale locale;
    QStringList runs;
    int total = 0;
    bool runsLeftOut = false;
    // Rows count from 0, so with a capacity of 100 the scan starts at row 100, shown as 101.
    for (int row = capacity, rows = model.rowCount(); row < rows; ++row) {
        if (!model.isRowChanged(row))
            continue;
        int last = row;
        while (last + 1 < rows && model.isRowChanged(last + 1))
            ++last;
        // Added whether or not the run gets named: changed rows 100 to 102 add 3 and read 101–103.
        total += last - row + 1;
        if (runs.size() < maxRuns) {
            runs << (last == row ? locale.toString(row + 1)
                                 // A word joiner keeps the range on one line.
                                 : QStringLiteral("%1–\u2060%2")
                                       .arg(locale.toString(row + 1), locale.toString(last + 1)));
        } else {
            runsLeftOut = true;
        }
        row = last;
    }
    if (total == 0)
        return QString();
    QString where = runs.join(QStringLiteral(", "));
    if (runsLeftOut)
        where += tr(" и другие");
    return tr("«%1»: ККТ вмещает не более %2 записей, строки за этим пределом %3 (строк: %4; № %5).")
        .arg(model.tableName(), locale.toString(capacity), outcome, locale.toString(total), where);
}
