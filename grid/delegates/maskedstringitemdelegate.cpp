/*
 * Edits text in a masked line edit and writes it back only after a change. Any text change marks
 * the editor as edited, loading a value clears that mark, and storing is skipped without it. Text
 * that arrives without an editor is tried against the same length and mask in a temporary line
 * edit.
 */
#include "grid/delegates/maskedstringitemdelegate.h"

#include <QLineEdit>
#include <QValidator>

namespace {

const char editedProperty[] = "userEdited";

class TypingValidator : public QValidator
{
public:
    TypingValidator(std::function<bool(const QString &)> check, QObject *parent)
        : QValidator(parent), m_check(std::move(check))
    {
    }

    // There is no Intermediate result, so the check has to accept unfinished text too, or the user
    // could not type through it.
    State validate(QString &input, int &position) const override
    {
        Q_UNUSED(position)
        return m_check(input) ? Acceptable : Invalid;
    }

private:
    std::function<bool(const QString &)> m_check;
};

} // namespace

MaskedStringItemDelegate::MaskedStringItemDelegate(int maxLength, const QString &mask, QObject *parent)
    : QStyledItemDelegate(parent), m_maxLength(maxLength), m_mask(mask)
{
}

QWidget *MaskedStringItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QLineEdit(parent);
    editor->setMaxLength(m_maxLength);
    editor->setInputMask(m_mask);
    // The editor owns the validator, which holds its own copy of the check: a later
    // setTypingCheck() affects only editors created after it.
    if (m_typing)
        editor->setValidator(new TypingValidator(m_typing, editor));
    connect(editor, &QLineEdit::textChanged, editor, [editor] { editor->setProperty(editedProperty, true); });
    return editor;
}

void MaskedStringItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    lineEdit->setText(index.data(Qt::EditRole).toString());
    // Must follow setText(), whose textChanged signal sets the mark.
    lineEdit->setProperty(editedProperty, false);
}

void MaskedStringItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                            const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    if (!lineEdit->property(editedProperty).toBool())
        return;
    const QString text = lineEdit->text();
    if (text == index.data(Qt::EditRole).toString())
        return;
    model->setData(index, text, Qt::EditRole);
}

QString MaskedStringItemDelegate::valueFromText(const QString &text, const QModelIndex &index,
                                                QVariant &value) const
{
    Q_UNUSED(index)
    if (text.size() > m_maxLength)
        return tr("длиннее %n символов", nullptr, m_maxLength);
    if (!text.isEmpty()) {
        // The mask would reshape a text it does not fit: take only what it keeps as it is.
        QLineEdit probe;
        probe.setMaxLength(m_maxLength);
        probe.setInputMask(m_mask);
        probe.setText(text);
        // The comparison catches characters the mask drops: under "99", "1a" comes back as "1".
        // The second test catches required positions left empty. The message shows the mask
        // without its part after ";".
        if (probe.text() != text || !probe.hasAcceptableInput())
            return tr("не подходит к образцу %1").arg(m_mask.section(QLatin1Char(';'), 0, 0));
    }
    value = text;
    return QString();
}
