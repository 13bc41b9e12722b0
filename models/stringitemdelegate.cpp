/*
 * Edits a text cell in a line edit and checks pasted text by similar rules. The view creates the
 * editor, loads it and later stores from it, and a property on the editor carries between these
 * calls whether the user changed the text. It sits on the editor because one delegate serves many
 * cells and its methods are const.
 */
#include "models/stringitemdelegate.h"

#include "models/controlcharacters.h"

#include <QLineEdit>
#include <QRegExpValidator>
#include <QRegularExpressionValidator>

namespace {
const char editedProperty[] = "userEdited";
}

StringItemDelegate::StringItemDelegate(int maxLength, QRegExpValidator *validator, bool hiddenInput,
                                       QObject *parent)
    : QStyledItemDelegate(parent), m_maxLength(maxLength), m_validator(validator), m_hiddenInput(hiddenInput)
{
}

QWidget *StringItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QLineEdit(parent);
    editor->setMaxLength(m_maxLength);
    // The fallback validator refuses the characters U+0000 to U+001F. It is a child of the editor
    // because setValidator does not take ownership.
    if (m_validator)
        editor->setValidator(m_validator);
    else
        editor->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[^\\x{0000}-\\x{001f}]*")), editor));
    if (m_hiddenInput)
        editor->setEchoMode(QLineEdit::Password);
    // setText fires this signal too, which is why setEditorData clears the property after loading.
    connect(editor, &QLineEdit::textChanged, editor, [editor] { editor->setProperty(editedProperty, true); });
    return editor;
}

void StringItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    lineEdit->setText(index.data(Qt::EditRole).toString());
    // Loading is not an edit, even when the text was cut to the maximum length.
    lineEdit->setProperty(editedProperty, false);
}

void StringItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    if (!lineEdit->property(editedProperty).toBool())
        return;
    const QString text = lineEdit->text();
    // Text typed and then restored is no edit. Control characters are checked again because a
    // supplied validator need not refuse them.
    if (text == index.data(Qt::EditRole).toString() || hasControlCharacter(text))
        return;
    model->setData(index, text, Qt::EditRole);
}

// Returns an empty string when `value` is set, otherwise the reason for the refusal, with `value`
// left alone.
QString StringItemDelegate::valueFromText(const QString &text, const QModelIndex &index,
                                          QVariant &value) const
{
    Q_UNUSED(index)
    // The editor would cut a longer text; a paste must not store less than it shows.
    if (text.size() > m_maxLength)
        return tr("длиннее %n символов", nullptr, m_maxLength);
    if (hasControlCharacter(text))
        return tr("управляющие символы (табуляция, перевод строки и другие) недопустимы");
    // Empty text skips the validator, so a cell can be cleared even if the pattern wants
    // characters. validate() may alter its argument, hence the copy; an Intermediate result is
    // refused too.
    if (m_validator && !text.isEmpty()) {
        QString checked = text;
        int pos = 0;
        if (m_validator->validate(checked, pos) != QValidator::Acceptable)
            return tr("недопустимые символы");
    }
    value = text;
    return QString();
}
