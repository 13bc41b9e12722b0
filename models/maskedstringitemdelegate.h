#ifndef MASKEDSTRINGITEMDELEGATE_H
#define MASKEDSTRINGITEMDELEGATE_H

#include "models/celltextinput.h"

#include <QStyledItemDelegate>

// Text typed through an input mask (QLineEdit::inputMask syntax), at most
// maxLength characters. Stored only when the user changed the text: the mask
// reshapes whatever it is loaded with.
class MaskedStringItemDelegate : public QStyledItemDelegate, public CellTextInput
{
    Q_OBJECT

public:
    MaskedStringItemDelegate(int maxLength, const QString &mask, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString valueFromText(const QString &text, const QModelIndex &index, QVariant &value) const override;

private:
    int m_maxLength;
    QString m_mask;
};

#endif // MASKEDSTRINGITEMDELEGATE_H
