#ifndef MASKEDSTRINGITEMDELEGATE_H
#define MASKEDSTRINGITEMDELEGATE_H

#include "core/table/celltextinput.h"

#include <QStyledItemDelegate>

#include <functional>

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

    // Refuses, as they are typed, texts `check` says can never become a value
    // (a part of an address over 255, which the mask alone lets through).
    void setTypingCheck(std::function<bool(const QString &typed)> check) { m_typing = std::move(check); }

private:
    int m_maxLength;
    QString m_mask;
    std::function<bool(const QString &typed)> m_typing;
};

#endif // MASKEDSTRINGITEMDELEGATE_H
