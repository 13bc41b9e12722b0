#ifndef LISTITEMDELEGATE_H
#define LISTITEMDELEGATE_H

#include "core/table/celltextinput.h"
#include <QMap>

#include <QStyledItemDelegate>

// A code chosen from a fixed list: the combo box shows the texts in ascending
// code order and stores the code. A code that is not in the list (the device
// may hold any) is shown as an entry of its own, "Неизвестно (<code>)", so
// the user sees it and leaving it selected keeps it. The code is stored only
// when the user picked another entry. Picking from the list commits and
// closes the editor; a typed character picks the next entry starting with
// it (or shows the list when none does); the arrow keys show the list rather
// than step through the entries unseen; the wheel picks nothing unless the
// list is open. Escape in the open list closes the editor as well, leaving
// the value as it was. A text put in without the editor (a paste) is an
// entry's text or a code of the list.
class ListItemDelegate : public QStyledItemDelegate, public CellTextInput
{
    Q_OBJECT

public:
    explicit ListItemDelegate(const QMap<qint64, QString> &items, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString valueFromText(const QString &text, const QModelIndex &index, QVariant &value) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMap<qint64, QString> m_items;
};

#endif // LISTITEMDELEGATE_H
