#ifndef NUMERICITEMDELEGATE_H
#define NUMERICITEMDELEGATE_H

#include "core/table/celltextinput.h"

#include <QStyledItemDelegate>

class DecimalValidator;

// The common editor of the number columns: a line edit that shows the value
// as the grid does and takes only what DecimalValidator accepts. A value
// outside the range is not committed: Enter, Tab and the arrow keys that
// would leave the cell show the allowed range instead. The value is stored
// only when the user changed the text, so opening and leaving an editor on
// a value the editor cannot take as it is (out of range, more decimals)
// keeps what the device holds.
class NumericItemDelegate : public QStyledItemDelegate, public CellTextInput
{
    Q_OBJECT

public:
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString valueFromText(const QString &text, const QModelIndex &index, QVariant &value) const override;

    const DecimalValidator *validator() const { return m_validator; }

protected:
    // Takes the validator over.
    NumericItemDelegate(DecimalValidator *validator, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DecimalValidator *m_validator;
};

#endif // NUMERICITEMDELEGATE_H
