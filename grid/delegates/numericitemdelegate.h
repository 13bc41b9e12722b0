#ifndef NUMERICITEMDELEGATE_H
#define NUMERICITEMDELEGATE_H

#include "core/table/celltextinput.h"

#include <QStyledItemDelegate>

class DecimalValidator;
class QKeyEvent;
class QLineEdit;

// The common editor of the number columns: a line edit that shows the value
// as the cell does and takes only what DecimalValidator accepts. A refused
// key or paste is said beside the cell with its reason (EditorRefusal); a
// value outside the range is not committed: Enter, Tab and the arrow keys
// that would leave the cell show the allowed range instead, and Enter right
// after a refused key stays once, the reason shown again. A key typed after
// the value as loaded that cannot join it starts a new value. The value is stored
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
    QString displayText(const QVariant &value, const QLocale &locale) const override;

    const DecimalValidator *validator() const { return m_validator; }

protected:
    // Takes the validator over.
    NumericItemDelegate(DecimalValidator *validator, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString refusalText(const QString &why) const;
    bool startsOver(QLineEdit *lineEdit, const QKeyEvent *event) const;

    DecimalValidator *m_validator;
};

#endif // NUMERICITEMDELEGATE_H
