#ifndef STRINGITEMDELEGATE_H
#define STRINGITEMDELEGATE_H

#include "core/table/celltextinput.h"
#include "core/table/textcheck.h"

#include <QStyledItemDelegate>

class QValidator;

// Text of at most maxLength characters, optionally checked by a validator
// (owned by the model that installs the delegate) and by the column's own
// rule (the one its file import applies) and, for passwords, typed without
// being shown. Typing, a paste into the editor and a paste into the grid
// meet one rule (refusal()): what breaks it is refused whole, never cut,
// and the editor says why beside the cell (EditorRefusal) and stays open with its text as it
// was. Stored only when the user changed the text.
class StringItemDelegate : public QStyledItemDelegate, public CellTextInput
{
    Q_OBJECT

public:
    StringItemDelegate(int maxLength, QValidator *validator = nullptr, bool hiddenInput = false,
                       QObject *parent = nullptr);
    // `rule` is asked after the control characters and before the length.
    StringItemDelegate(int maxLength, TextCheck::Rule rule, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString valueFromText(const QString &text, const QModelIndex &index, QVariant &value) const override;

    // Why the column cannot hold `text`; empty when it can.
    QString refusal(const QString &text) const;

private:
    int m_maxLength;
    QValidator *m_validator = nullptr;
    bool m_hiddenInput = false;
    TextCheck::Rule m_rule;
};

#endif // STRINGITEMDELEGATE_H
