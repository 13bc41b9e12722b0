#include "grid/delegates/numericitemdelegate.h"

#include "grid/delegates/decimalvalidator.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

const char editedProperty[] = "userEdited";

bool edited(const QObject *editor)
{
    return editor->property(editedProperty).toBool();
}

} // namespace

NumericItemDelegate::NumericItemDelegate(DecimalValidator *validator, QObject *parent)
    : QStyledItemDelegate(parent), m_validator(validator)
{
    m_validator->setParent(this);
}

QWidget *NumericItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QLineEdit(parent);
    editor->setValidator(m_validator);
    editor->setToolTip(m_validator->rangeHint());
    // textEdited, not textChanged: loading the value is not an edit.
    connect(editor, &QLineEdit::textEdited, editor, [editor] { editor->setProperty(editedProperty, true); });
    // A key or a paste the column cannot take is refused with the reason.
    const QString hint = m_validator->rangeHint();
    connect(editor, &QLineEdit::inputRejected, editor, [editor, hint] {
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), hint, editor);
    });
    return editor;
}

void NumericItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    lineEdit->setText(m_validator->text(index.data(Qt::EditRole)));
    lineEdit->setProperty(editedProperty, false);
}

void NumericItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    if (!edited(lineEdit) || !lineEdit->hasAcceptableInput())
        return;
    const QVariant value = m_validator->value(lineEdit->text());
    if (!value.isValid() || value == index.data(Qt::EditRole))
        return;
    model->setData(index, value, Qt::EditRole);
}

bool NumericItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *lineEdit = qobject_cast<QLineEdit *>(watched);
    if (!lineEdit || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);

    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                        key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down ||
                        key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!leaves || lineEdit->hasAcceptableInput())
        return QStyledItemDelegate::eventFilter(watched, event);

    if (!edited(lineEdit)) {
        // Nothing typed over a value the editor cannot take as it is: leave
        // it untouched (the base class would refuse to close the editor).
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            emit closeEditor(lineEdit, key == Qt::Key_Tab ? EditNextItem : EditPreviousItem);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit closeEditor(lineEdit, SubmitModelCache);
            return true;
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

    // Typed but not a value of the column: say why and stay.
    QToolTip::showText(lineEdit->mapToGlobal(QPoint(0, lineEdit->height())), m_validator->rangeHint(),
                       lineEdit);
    return true;
}

QString NumericItemDelegate::valueFromText(const QString &text, const QModelIndex &index,
                                           QVariant &value) const
{
    Q_UNUSED(index)
    // An empty cell is a zero, where the range has one.
    QString checked = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    int pos = 0;
    if (m_validator->validate(checked, pos) != QValidator::Acceptable)
        return m_validator->rangeHint();
    value = m_validator->value(checked);
    return value.isValid() ? QString() : m_validator->rangeHint();
}
