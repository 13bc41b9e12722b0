#ifndef PRICELISTPREVIEWTREE_H
#define PRICELISTPREVIEWTREE_H

#include "core/prices/pricelistpreview.h"

#include <QTreeWidget>

class AbstractTableModel;

// The preview of a price list in its groups (changes, new goods, goods as
// they are, rows not found, goods the list does not mention, rows with
// errors, repeated keys), each a branch with its count; a branch lists its
// first rows only, a long list ending with how many more there are.
class PriceListPreviewTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit PriceListPreviewTree(QWidget *parent = nullptr);

    // Shows the preview of `goods`; nothing when `goods` is null.
    void show(const AbstractTableModel *goods, const PriceListPreview &preview);
    // Rows a branch lists at most.
    static constexpr int listed = 500;

private:
    QTreeWidgetItem *group(const QString &title, int count, bool expanded);
    void more(QTreeWidgetItem *group, int shown, int count);
};

#endif // PRICELISTPREVIEWTREE_H
