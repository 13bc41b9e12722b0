/*
 * Edits text cells in a line edit and checks the text before it is stored. refusal() is the common
 * judge: the validator that createEditor() puts on the editor asks it while the user types,
 * setModelData() asks it again before writing, and valueFromText() asks it for text given without
 * an editor. Whether the text was changed is kept as a flag on the editor itself: setEditorData()
 * lowers it after loading, and setModelData() writes nothing while it is down.
 */
#include "grid/delegates/stringitemdelegate.h"

#include "grid/delegates/editorrefusal.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace {

// Name of a dynamic property on the editor. The delegate's methods are const and are handed the
// editor, so the flag lives and dies with that editor.
const char editedProperty[] = "userEdited";

// The editor's side of the rule: a text that breaks it is Invalid, so the
// line edit refuses the keystroke or the paste whole; the reason is kept
// for the refusal shown beside the cell.
class RuleValidator : public QValidator
{
public:
    RuleValidator(const StringItemDelegate *delegate, QValidator *shape, QObject *parent)
        : QValidator(parent), m_delegate(delegate), m_shape(shape)
    {
    }

    State validate(QString &input, int &pos) const override
    {
        // refusal() asks the same shape validator whether the text is Invalid, so the call below
        // is there to tell Intermediate from Acceptable.
        const QString why = m_delegate->refusal(input);
        if (!why.isEmpty()) {
            m_lastRefusal = why;
            return Invalid;
        }
        // A text still being typed toward the shape (a name not yet begun) is not a refusal.
        return m_shape && !input.isEmpty() ? m_shape->validate(input, pos) : Acceptable;
    }

    QString lastRefusal() const { return m_lastRefusal; }

private:
    const StringItemDelegate *m_delegate;
    QPointer<QValidator> m_shape;
    // Mutable because validate() is const in QValidator; read back when the line edit emits
    // inputRejected.
    mutable QString m_lastRefusal;
};

} // namespace

StringItemDelegate::StringItemDelegate(int maxLength, QValidator *validator, bool hiddenInput,
                                       QObject *parent)
    : QStyledItemDelegate(parent), m_maxLength(maxLength), m_validator(validator), m_hiddenInput(hiddenInput)
{
}

StringItemDelegate::StringItemDelegate(int maxLength, TextCheck::Rule rule, QObject *parent)
    : QStyledItemDelegate(parent), m_maxLength(maxLength), m_rule(std::move(rule))
{
}

QWidget *StringItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QLineEdit(parent);
    // No maximum length: the line edit would cut a longer paste without a word.
    auto *validator = new RuleValidator(this, m_validator, editor);
    editor->setValidator(validator);
    if (m_hiddenInput)
        editor->setEchoMode(QLineEdit::Password);
    // textChanged also fires for setText(), textEdited only for the user's own edits; the refusal
    // is hidden on the latter alone.
    connect(editor, &QLineEdit::textChanged, editor, [editor] { editor->setProperty(editedProperty, true); });
    connect(editor, &QLineEdit::textEdited, editor, [editor] { EditorRefusal::hide(editor); });
    connect(editor, &QLineEdit::inputRejected, editor, [editor, validator] {
        EditorRefusal::show(editor, tr("Не принято: %1.").arg(validator->lastRefusal()));
    });
    return editor;
}

void StringItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    // setText() can raise the edited flag through textChanged, so the flag has to be lowered after
    // this call, not before.
    lineEdit->setText(index.data(Qt::EditRole).toString());
    // Loading is not an edit.
    lineEdit->setProperty(editedProperty, false);
}

void StringItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    if (!lineEdit->property(editedProperty).toBool())
        return;
    const QString text = lineEdit->text();
    // Typing a letter and deleting it again raises the flag but leaves equal text, which is not
    // written.
    if (text == index.data(Qt::EditRole).toString() || !refusal(text).isEmpty())
        return;
    model->setData(index, text, Qt::EditRole);
}

QString StringItemDelegate::refusal(const QString &text) const
{
    const QString control = TextCheck::controlCharacter(text);
    if (!control.isEmpty())
        return tr("%1 в ячейке не допускается").arg(TextCheck::characterName(control));
    if (m_rule) {
        const QString why = m_rule(text);
        if (!why.isEmpty())
            return why;
    }
    // A text of exactly m_maxLength is still accepted.
    if (text.size() > m_maxLength)
        return TextCheck::tooLong(m_maxLength, text.size());
    if (m_validator && !text.isEmpty()) {
        // validate() takes both arguments by reference and may change them, so it gets copies.
        QString checked = text;
        int pos = 0;
        if (m_validator->validate(checked, pos) == QValidator::Invalid) {
            // The character that first puts the text out of the column's shape.
            for (int i = 1; i <= text.size(); ++i) {
                // With a validator that takes digits only, "12a4" passes as "1" and "12" and fails
                // as "12a", so the message names "a".
                QString prefix = text.left(i);
                if (m_validator->validate(prefix, pos) == QValidator::Invalid)
                    return tr("%1 не допускается").arg(TextCheck::characterName(text.mid(i - 1, 1)));
            }
            return tr("недопустимые символы");
        }
    }
    return QString();
}

// Stricter than typing: nobody will finish this text, so one that is merely Intermediate is
// refused too. `value` is written only on success, which an empty result reports.
QString StringItemDelegate::valueFromText(const QString &text, const QModelIndex &index,
                                          QVariant &value) const
{
    Q_UNUSED(index)
    QString why = refusal(text);
    if (why.isEmpty() && m_validator && !text.isEmpty()) {
        QString checked = text;
        int pos = 0;
        if (m_validator->validate(checked, pos) != QValidator::Acceptable)
            why = tr("недопустимые символы");
    }
    if (!why.isEmpty())
        return why;
    value = text;
    return QString();
}
