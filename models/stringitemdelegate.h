#ifndef STRINGITEMDELEGATE_H
#define STRINGITEMDELEGATE_H

#include "models/celltextinput.h"

#include <QStyledItemDelegate>

class QRegExpValidator;

// Text of at most maxLength characters, optionally checked by a validator
// (owned by the model that installs the delegate) and, for passwords, typed
// without being shown. Stored only when the user changed the text.
class StringItemDelegate : public QStyledItemDelegate, public CellTextInput
{
    Q_OBJECT

public:
    StringItemDelegate(int maxLength, QRegExpValidator *validator = nullptr, bool hiddenInput = false,
                       QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString valueFromText(const QString &text, const QModelIndex &index, QVariant &value) const override;

private:
    int m_maxLength;
    QRegExpValidator *m_validator;
    bool m_hiddenInput;
};

#endif // STRINGITEMDELEGATE_H
