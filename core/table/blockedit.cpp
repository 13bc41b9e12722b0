/*
 * Carries one change to many cells of a table as a single history step. The public edits turn
 * their cells into rows, open the step through record, and loop over the cells inside it: pick a
 * role and a value, pass both to setCell, and gather what was turned down as Refusal entries for
 * report to word. A local string `why` ties the loop to the model, which writes its reasons there
 * while a RefusalCollector lives. The lambdas fill locals by reference, so the history has to run
 * them before record returns.
 */
#include "core/table/blockedit.h"

#include "core/table/abstracttablemodel.h"
#include "core/table/celltextinput.h"
#include "core/table/edithistory.h"
#include "core/table/rowstore.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// BlockEdit is no QObject and has no tr of its own, so the member functions below use this one
// too, all under one translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("BlockEdit", text);
}

// Decides which role a cell is read and written through: the check state when true, the edit value
// otherwise.
bool isCheckable(const QModelIndex &index)
{
    return index.flags() & Qt::ItemIsUserCheckable;
}

// The rows of some cells, ascending and each once.
template <typename Cells> QVector<int> rowsOf(const Cells &cells)
{
    QVector<int> rows;
    rows.reserve(cells.size());
    for (const auto &cell : cells)
        rows.append(cell.row);
    // unique drops only equal neighbours, so the sort must come first: 5, 2, 5 becomes 2, 5, 5 and
    // then 2, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Lets the model's refusals come here, not to the user one by one.
class RefusalCollector
{
public:
    RefusalCollector(AbstractTableModel *model, QString *sink) : m_model(model)
    {
        model->collectRefusals(sink);
    }
    // The sink is a local string of the running edit, so the model must let go of it. Each edit
    // declares the string before the collector, which is therefore destroyed first.
    ~RefusalCollector() { m_model->collectRefusals(nullptr); }
    // A copy would detach the sink on its own destruction, while the first collector is still in
    // use.
    RefusalCollector(const RefusalCollector &) = delete;
    RefusalCollector &operator=(const RefusalCollector &) = delete;

private:
    AbstractTableModel *m_model;
};

} // namespace

BlockEdit::BlockEdit(AbstractTableModel *model, InputFor inputFor)
    : m_model(model), m_inputFor(std::move(inputFor))
{
}

QString BlockEdit::cellText(const QModelIndex &index)
{
    // Only a full check reads as "Да"; a partial one reads as "Нет". valueFromText accepts both
    // words, so a copied check box can be pasted back.
    if (isCheckable(index))
        return index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? tr("Да") : tr("Нет");
    return index.data(Qt::DisplayRole).toString();
}

bool BlockEdit::isEditable(const QModelIndex &index)
{
    // An invalid index has no flags and so is not editable. A check box needs no ItemIsEditable,
    // but a disabled cell fails either way.
    const Qt::ItemFlags flags = index.flags();
    return (flags & Qt::ItemIsEnabled) && (flags & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
}

QString BlockEdit::valueFromText(const QModelIndex &index, const QString &text, QVariant &value,
                                 int &role) const
{
    // A check box takes a few words, whatever their case and outer spaces: " да " gives Checked.
    // The returned text is the reason for a refusal, so an empty one means that `value` is set.
    if (isCheckable(index)) {
        role = Qt::CheckStateRole;
        const QString answer = text.trimmed();
        for (const QString &yes :
             {tr("Да"), QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("+")}) {
            if (answer.compare(yes, Qt::CaseInsensitive) == 0) {
                value = int(Qt::Checked);
                return QString();
            }
        }
        // The last entry matches a blank text, which is how clear() unchecks a box.
        for (const QString &no : {tr("Нет"), QStringLiteral("0"), QStringLiteral("false"), QString()}) {
            if (answer.compare(no, Qt::CaseInsensitive) == 0) {
                value = int(Qt::Unchecked);
                return QString();
            }
        }
        return tr("ожидается «Да» или «Нет»");
    }
    role = Qt::EditRole;
    // An empty m_inputFor must not be called, as std::function would throw. The text goes on
    // untrimmed, since spaces may matter to the cell's own rules.
    if (const CellTextInput *input = m_inputFor ? m_inputFor(index) : nullptr)
        return input->valueFromText(text, index, value);
    value = text;
    return QString();
}

bool BlockEdit::setCell(const QModelIndex &index, const QVariant &value, int role, QString &why)
{
    // A cell that already holds the value counts as accepted, and setData is not called for it.
    if (index.data(role) == value)
        return true;
    // `why` has to be the string the collector gave to the model: setData may write its reason
    // there. It is cleared first so that the reason of an earlier cell is not reported for this
    // one.
    why.clear();
    if (m_model->setData(index, value, role))
        return true;
    // The model may refuse without a word, but callers need a reason to show.
    if (why.isEmpty())
        why = tr("значение не принято");
    return false;
}

void BlockEdit::record(const QString &stepName, QVector<int> rows, const std::function<void()> &change)
{
    m_model->editHistory()->record(stepName, rows, change);
}

QVector<BlockEdit::Refusal> BlockEdit::putTexts(const QString &stepName, const QVector<TextCell> &cells)
{
    QVector<Refusal> refusals;
    record(stepName, rowsOf(cells), [&] {
        QString why;
        RefusalCollector collector(m_model, &why);
        for (const TextCell &cell : cells) {
            const QModelIndex index = m_model->index(cell.row, cell.column);
            if (!isEditable(index)) {
                refusals.append({cell.row, cell.column, cell.text, tr("ячейку нельзя изменить")});
                continue;
            }
            QVariant value;
            int role = Qt::EditRole;
            // The text check comes first, and setData is tried only if it passed. Either one
            // leaves its reason in `why`, so a single test below covers both.
            why = valueFromText(index, cell.text, value, role);
            if (why.isEmpty())
                setCell(index, value, role, why);
            if (!why.isEmpty())
                refusals.append({cell.row, cell.column, cell.text, why});
        }
    });
    return refusals;
}

QVector<BlockEdit::Refusal> BlockEdit::clear(const QVector<Cell> &cells)
{
    QVector<TextCell> texts;
    texts.reserve(cells.size());
    for (const Cell &cell : cells) {
        // Read-only cells stay as they are without a word: they were only selected.
        if (isEditable(m_model->index(cell.row, cell.column)))
            texts.append({cell.row, cell.column, QString()});
    }
    // The empty texts pass through the same checks as a paste, so a cell whose rules demand a
    // value can still come back as a refusal.
    return putTexts(tr("Очистка"), texts);
}

QVector<BlockEdit::Refusal> BlockEdit::copyValues(const QString &stepName, const QVector<Cell> &from,
                                                  const QVector<Cell> &to)
{
    QVector<Refusal> refusals;
    record(stepName, rowsOf(to), [&] {
        QString why;
        RefusalCollector collector(m_model, &why);
        for (const Cell &cell : to) {
            const QModelIndex index = m_model->index(cell.row, cell.column);
            // The first source in the column wins: with sources (2,0) and (2,1), cell (5,1) takes
            // its value from (2,1).
            const auto source = std::find_if(from.cbegin(), from.cend(),
                                             [&](const Cell &f) { return f.column == cell.column; });
            // Cells without a source, the source itself and read-only cells are passed over
            // without a refusal. As the source is skipped, this loop never overwrites the value it
            // is still copying.
            if (source == from.cend() || source->row == cell.row || !isEditable(index))
                continue;
            const QModelIndex sourceIndex = m_model->index(source->row, source->column);
            // The target decides the role. The value moves as it is stored, not as text, so
            // valueFromText has no part here and setData alone may refuse.
            const int role = isCheckable(index) ? Qt::CheckStateRole : Qt::EditRole;
            if (!setCell(index, sourceIndex.data(role), role, why))
                refusals.append({cell.row, cell.column, cellText(sourceIndex), why});
        }
    });
    return refusals;
}

QVector<BlockEdit::Refusal> BlockEdit::revert(const QVector<Cell> &cells)
{
    QVector<Refusal> refusals;
    RowStore *store = m_model->rowStore();
    // Without a snapshot there is nothing to put back, and no history step is made.
    if (!store || !store->hasSnapshot())
        return refusals;
    const QVector<int> rows = rowsOf(cells);
    record(tr("Возврат значений из ККТ"), rows, [&] {
        QString why;
        RefusalCollector collector(m_model, &why);
        for (const Cell &cell : cells) {
            const QModelIndex index = m_model->index(cell.row, cell.column);
            if (!isEditable(index))
                continue;
            const int role = isCheckable(index) ? Qt::CheckStateRole : Qt::EditRole;
            const QVariant value = store->snapshotData(index, role);
            // An invalid value means the snapshot has nothing for this cell, which then keeps what
            // it holds.
            if (value.isValid() && !setCell(index, value, role, why))
                refusals.append({cell.row, cell.column, value.toString(), why});
        }
        // Runs once per row, after all its cells were tried, and still inside the recorded step.
        for (int row : rows)
            store->settleRow(row);
    });
    return refusals;
}

QString BlockEdit::report(const AbstractTableModel *model, const QVector<Refusal> &refusals)
{
    // A box lists so many lines; the count says the rest.
    constexpr int listed = 20;
    QStringList lines{reportHeading(refusals)};
    lines << reportLines(model, refusals, listed);
    // With 23 refusals the heading says 23, twenty lines follow, and this line speaks of 3 more.
    if (refusals.size() > listed)
        lines << tr("…и ещё %1.").arg(refusals.size() - listed);
    return lines.join(QLatin1Char('\n'));
}

QString BlockEdit::reportHeading(const QVector<Refusal> &refusals)
{
    return tr("Не приняты значения (%1):").arg(refusals.size());
}

QStringList BlockEdit::reportLines(const AbstractTableModel *model, const QVector<Refusal> &refusals,
                                   int most)
{
    QStringList lines;
    // A negative `most` lists every refusal, zero lists none.
    for (int i = 0; i < refusals.size() && (most < 0 || i < most); ++i) {
        const Refusal &refusal = refusals.at(i);
        // Rows are numbered records, or named values (a setting per row).
        const QString row = model->headerData(refusal.row, Qt::Vertical).toString();
        bool numbered = false;
        // Only the success flag matters: a header "12" is worded as a numbered row, any other text
        // is quoted as a name.
        row.toLongLong(&numbered);
        // The four texts go into one arg call, which fills all places in a single pass, so a "%1"
        // inside a user's value stays as it is.
        lines << tr("%1, «%2»: «%3» — %4")
                     .arg(numbered ? tr("Строка %1").arg(row) : tr("«%1»").arg(row),
                          model->headerData(refusal.column, Qt::Horizontal).toString(), refusal.value,
                          refusal.why);
    }
    return lines;
}
