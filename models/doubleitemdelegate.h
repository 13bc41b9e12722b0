#ifndef DOUBLEITEMDELEGATE_H
#define DOUBLEITEMDELEGATE_H

#include <QStyledItemDelegate>

// Decimal values in minimum..maximum, edited in a spin box with two decimals.
// Stored only when the user changed the value (see NumberItemDelegate).
class DoubleItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    DoubleItemDelegate(double minimum, double maximum, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    double m_minimum;
    double m_maximum;
};

#endif // DOUBLEITEMDELEGATE_H
