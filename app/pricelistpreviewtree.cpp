#include "app/pricelistpreviewtree.h"

#include "core/table/abstracttablemodel.h"

#include <QHeaderView>

namespace {

enum Column { LineColumn, GoodsColumn, FieldColumn, OldColumn, NewColumn, ColumnCount };

QString lineText(int line)
{
    return QString::number(line);
}

} // namespace

PriceListPreviewTree::PriceListPreviewTree(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(ColumnCount);
    setHeaderLabels({tr("Строка"), tr("Товар"), tr("Поле"), tr("Было"), tr("Станет")});
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    header()->setStretchLastSection(true);
    header()->resizeSection(LineColumn, 70);
    header()->resizeSection(GoodsColumn, 190);
    header()->resizeSection(FieldColumn, 160);
    header()->resizeSection(OldColumn, 110);
}

QTreeWidgetItem *PriceListPreviewTree::group(const QString &title, int count, bool expanded)
{
    auto *item = new QTreeWidgetItem(this, {QStringLiteral("%1 (%2)").arg(title).arg(count)});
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
    clear();
    if (!goods)
        return;
    const int name = goods->viewDescription().nameColumn;
    const auto goodsText = [goods, name](int row) {
        const QString title = name >= 0 ? goods->index(row, name).data().toString() : QString();
        return tr("№ %1 %2").arg(row + 1).arg(title);
    };
    const auto changes = [&](const QString &title, const QVector<PriceListPreview::Change> &list) {
        QTreeWidgetItem *branch = group(title, list.size(), true);
        int shown = 0;
        for (const PriceListPreview::Change &change : list) {
            if (shown++ >= listed)
                break;
            auto *row = new QTreeWidgetItem(branch, {lineText(change.line), goodsText(change.row)});
            row->setToolTip(GoodsColumn, change.key);
            for (const PriceListPreview::Field &field : change.fields) {
                new QTreeWidgetItem(row, {QString(), QString(),
                                          goods->headerData(field.column, Qt::Horizontal).toString(),
                                          field.oldText, field.newText});
            }
            row->setExpanded(true);
            if (change.fields.size() == 1) {
                const PriceListPreview::Field &field = change.fields.first();
                delete row->takeChild(0);
                row->setText(FieldColumn, goods->headerData(field.column, Qt::Horizontal).toString());
                row->setText(OldColumn, field.oldText);
                row->setText(NewColumn, field.newText);
            }
        }
        more(branch, shown, list.size());
    };
    changes(tr("Изменятся"), p.changes);
    if (!p.additions.isEmpty() || p.noRoom > 0) {
        changes(tr("Новые товары на свободных местах"), p.additions);
        if (p.noRoom > 0) {
            auto *item = new QTreeWidgetItem(
                topLevelItem(topLevelItemCount() - 1),
                {tr("Нет свободных мест ещё для %1 товаров: они не добавятся").arg(p.noRoom)});
            item->setFirstColumnSpanned(true);
        }
    }

    QTreeWidgetItem *bad = group(tr("Строки с ошибками: не применятся"), p.bad.size(), true);
    for (int i = 0; i < p.bad.size() && i < listed; ++i) {
        const PriceListPreview::Bad &b = p.bad.at(i);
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
        if (shown++ >= listed)
            break;
        new QTreeWidgetItem(unmatched,
                            {lineText(u.line), u.name.isEmpty() ? u.key : u.name, u.key, QString(), u.price});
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
