#ifndef LISTITEMDELEGATE_H
#define LISTITEMDELEGATE_H

#include <QMap>
#include <QStyledItemDelegate>

// A code chosen from a fixed list: the combo box shows the texts in ascending
// code order and stores the code. A code that is not in the list (the device
// may hold any) is shown as an entry of its own, "Неизвестно (<code>)", so
// the user sees it and leaving it selected keeps it. The code is stored only
// when the user picked another entry.
class ListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ListItemDelegate(const QMap<qint64, QString> &items, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QMap<qint64, QString> m_items;
};

#endif // LISTITEMDELEGATE_H
