#ifndef NUMBERITEMDELEGATE_H
#define NUMBERITEMDELEGATE_H

#include <QStyledItemDelegate>

// Whole numbers in minimum..maximum, edited in a spin box without decimals.
// The value is stored only when the user changed it: the spin box clamps a
// value outside the range, and merely passing through a cell must not
// rewrite what the device holds.
class NumberItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    NumberItemDelegate(qint64 minimum, qint64 maximum, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    qint64 m_minimum;
    qint64 m_maximum;
};

#endif // NUMBERITEMDELEGATE_H
