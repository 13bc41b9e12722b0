/*
 * Rebuilds a tree widget from a price list preview, turning its lists into branches with a count
 * in each title. show() empties the tree and fills the branches in a fixed order; group() starts a
 * branch and more() ends it with the number of rows left out by the `listed` cap. Changed and new
 * goods go through one shared lambda that filters fields, the rest through plain loops. The goods
 * model is only read, for row titles and column headings.
 */
#include "app/pricelistpreviewtree.h"

#include "core/table/abstracttablemodel.h"

#include <QHeaderView>

namespace {

// ColumnCount stays last so that it equals the number of columns; the cell lists in show() follow
// this same order.
enum Column { LineColumn, GoodsColumn, FieldColumn, OldColumn, NewColumn, ColumnCount };

QString lineText(int line)
{
    return QString::number(line);
}

QString groupTitle(const QString &title, int count)
{
    return QStringLiteral("%1 (%2)").arg(title).arg(count);
}

} // namespace

PriceListPreviewTree::PriceListPreviewTree(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(ColumnCount);
    setHeaderLabels({tr("Строка"), tr("Товар"), tr("Поле"), tr("Было"), tr("Станет")});
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    // The goods take the width there is; a value cut short is whole in its
    // tool tip.
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(60);
    header()->setSectionResizeMode(LineColumn, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(GoodsColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(FieldColumn, QHeaderView::ResizeToContents);
    header()->resizeSection(OldColumn, 150);
    header()->resizeSection(NewColumn, 150);
}

QTreeWidgetItem *PriceListPreviewTree::group(const QString &title, int count, bool expanded)
{
    // The tree is the parent from the start because spanning and expanding work only on an item
    // that is already in a view.
    auto *item = new QTreeWidgetItem(this, {groupTitle(title, count)});
    item->setFirstColumnSpanned(true);
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setExpanded(expanded && count > 0);
    return item;
}

void PriceListPreviewTree::more(QTreeWidgetItem *group, int shown, int count)
{
    if (count <= shown)
        return;
    auto *item = new QTreeWidgetItem(group, {tr("…и ещё %1").arg(count - shown)});
    item->setFirstColumnSpanned(true);
}

void PriceListPreviewTree::show(const AbstractTableModel *goods, const PriceListPreview &p)
{
    // Cleared before the null check, so a call without goods leaves an empty tree instead of the
    // previous preview.
    clear();
    if (!goods)
        return;
    // A negative value is taken as no name column: goods row 4 is then titled by its number alone,
    // «№ 5».
    const int name = goods->viewDescription().nameColumn;
    const auto goodsText = [goods, name](int row) {
        const QString title = name >= 0 ? goods->index(row, name).data().toString() : QString();
        return tr("№ %1 %2").arg(row + 1).arg(title);
    };
    // Each change under `title`, with the fields `fits` takes; a change
    // with none of them is not listed there.
    using Fits = bool (*)(const PriceListPreview &, const PriceListPreview::Field &);
    const auto changes = [&](const QString &title, const QVector<PriceListPreview::Change> &list, Fits fits) {
        // Starts closed with a count of 0, as the number of fitting changes is known only after
        // the loop; title and expansion are set again below.
        QTreeWidgetItem *branch = group(title, 0, false);
        int count = 0;
        QVector<const PriceListPreview::Field *> fields;
        for (const PriceListPreview::Change &change : list) {
            fields.clear();
            for (const PriceListPreview::Field &field : change.fields) {
                if (fits(p, field))
                    fields << &field;
            }
            // The order of the two tests matters: a change without fitting fields is skipped
            // uncounted, while one past the cap is still counted. With 620 fitting changes count
            // ends at 620, 500 rows are made and more() reports 120.
            if (fields.isEmpty() || count++ >= listed)
                continue;
            auto *row = new QTreeWidgetItem(branch, {lineText(change.line), goodsText(change.row)});
            row->setToolTip(GoodsColumn, goodsText(change.row) + QLatin1Char('\n') + change.key);
            const auto put = [goods](QTreeWidgetItem *item, const PriceListPreview::Field &field) {
                item->setText(FieldColumn, goods->headerData(field.column, Qt::Horizontal).toString());
                item->setText(OldColumn, field.oldText);
                item->setText(NewColumn, field.newText);
                item->setToolTip(OldColumn, field.oldText);
                item->setToolTip(NewColumn, field.newText);
            };
            // A single field shares the row with the goods; with two or more, each gets a child
            // row and the goods row keeps its field cells blank.
            if (fields.size() == 1) {
                put(row, *fields.first());
                continue;
            }
            for (const PriceListPreview::Field *field : qAsConst(fields))
                put(new QTreeWidgetItem(row), *field);
            row->setExpanded(true);
        }
        branch->setText(0, groupTitle(title, count));
        branch->setExpanded(count > 0);
        more(branch, qMin(count, int(listed)), count);
        return branch;
    };
    const Fits any = [](const PriceListPreview &, const PriceListPreview::Field &) { return true; };
    // A supplier's names are its own: renaming goods is listed apart.
    changes(tr("Изменятся"), p.changes, [](const PriceListPreview &q, const PriceListPreview::Field &f) {
        // A change of both name and price is listed in this branch with its price and in the next
        // with its name. A negative q.nameColumn matches no real column, so nothing is held back
        // here and the name branch is not made.
        return f.column != q.nameColumn;
    });
    if (p.nameColumn >= 0)
        changes(tr("Изменятся названия"), p.changes,
                [](const PriceListPreview &q, const PriceListPreview::Field &f) {
                    return f.column == q.nameColumn;
                });
    // The branch is made even without additions when some rows could not be added, since the notes
    // saying so hang under it.
    if (!p.additions.isEmpty() || p.noRoom > 0 || p.incomplete > 0) {
        QTreeWidgetItem *branch = changes(tr("Новые товары на свободных местах"), p.additions, any);
        const auto note = [branch](const QString &text) {
            auto *item = new QTreeWidgetItem(branch, {text});
            item->setFirstColumnSpanned(true);
            item->setToolTip(0, text);
            // The lambda leaves a branch that listed nothing closed, which would hide the note.
            branch->setExpanded(true);
        };
        if (p.incomplete > 0) {
            // The first row's reason: the same for all when a column is not chosen.
            QString why;
            for (const PriceListPreview::Unmatched &u : p.unmatched) {
                if (!u.added && !u.why.isEmpty()) {
                    why = u.why;
                    break;
                }
            }
            note(tr("Не добавятся: %1 — %2 (строки — в группе «Нет в ККТ»).").arg(p.incomplete).arg(why));
        }
        if (p.noRoom > 0)
            note(tr("Нет свободных мест ещё для %1 товаров: они не добавятся").arg(p.noRoom));
    }

    QTreeWidgetItem *bad = group(tr("Строки с ошибками: не применятся"), p.bad.size(), true);
    for (int i = 0; i < p.bad.size() && i < listed; ++i) {
        const PriceListPreview::Bad &b = p.bad.at(i);
        // Errors reuse the columns of the changes: the reason stands under the goods, the column
        // at fault under the field and its value under the old value.
        auto *item = new QTreeWidgetItem(bad, {lineText(b.line), b.reason, b.column, b.value});
        item->setToolTip(GoodsColumn, b.reason);
    }
    more(bad, qMin(int(p.bad.size()), listed), p.bad.size());

    QTreeWidgetItem *repeats =
        group(tr("Повторы с разными значениями: не применятся"), p.repeats.size(), true);
    for (int i = 0; i < p.repeats.size() && i < listed; ++i) {
        QStringList lines;
        for (int line : p.repeats.at(i).lines)
            lines << lineText(line);
        new QTreeWidgetItem(repeats, {lines.join(QStringLiteral(", ")), p.repeats.at(i).key});
    }
    more(repeats, qMin(int(p.repeats.size()), listed), p.repeats.size());

    QTreeWidgetItem *unmatched = group(tr("Нет в ККТ"), p.notFound(), false);
    int shown = 0;
    for (const PriceListPreview::Unmatched &u : p.unmatched) {
        if (u.added)
            continue;
        // When the loop breaks here shown is already 501, hence the qMin() below before the
        // remainder is worked out.
        if (shown++ >= listed)
            break;
        // The supplier's name where the list has one, then the key.
        auto *item =
            new QTreeWidgetItem(unmatched, {lineText(u.line), u.name.isEmpty() ? u.key : u.name,
                                            u.name.isEmpty() ? QString() : u.key, QString(), u.price});
        // The old-value cell is blank for these rows, so it can carry the mark beside the list's
        // price.
        if (!u.why.isEmpty()) {
            item->setText(OldColumn, tr("не добавится"));
            for (int column = 0; column < ColumnCount; ++column)
                item->setToolTip(column, tr("Не добавится: %1.").arg(u.why));
        }
    }
    more(unmatched, qMin(shown, listed), p.notFound());

    QTreeWidgetItem *same = group(tr("Без изменений"), p.same.size(), false);
    for (int i = 0; i < p.same.size() && i < listed; ++i)
        new QTreeWidgetItem(same, {lineText(p.same.at(i).line), goodsText(p.same.at(i).row)});
    more(same, qMin(int(p.same.size()), listed), p.same.size());

    QTreeWidgetItem *unmentioned =
        group(tr("Товары, которых нет в прайс-листе"), p.unmentioned.size(), false);
    for (int i = 0; i < p.unmentioned.size() && i < listed; ++i)
        new QTreeWidgetItem(unmentioned, {QString(), goodsText(p.unmentioned.at(i))});
    more(unmentioned, qMin(int(p.unmentioned.size()), listed), p.unmentioned.size());
}
