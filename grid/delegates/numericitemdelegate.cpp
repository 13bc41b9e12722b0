#include "grid/delegates/numericitemdelegate.h"

#include "grid/delegates/decimalvalidator.h"
#include "grid/delegates/editorrefusal.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

const char editedProperty[] = "userEdited";
// Why a key or a paste was refused since the last edit taken; empty when none was.
const char refusedProperty[] = "inputRefused";

bool edited(const QObject *editor)
{
    return editor->property(editedProperty).toBool();
}

QString withStop(const QString &text)
{
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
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
    editor->setToolTip(withStop(m_validator->rangeHint()));
    // textEdited, not textChanged: loading the value is not an edit.
    connect(editor, &QLineEdit::textEdited, editor, [editor] {
        editor->setProperty(editedProperty, true);
        editor->setProperty(refusedProperty, QString());
        EditorRefusal::hide(editor);
    });
    // A key or a paste the column cannot take is refused with the reason,
    // beside the cell.
    connect(editor, &QLineEdit::inputRejected, editor, [this, editor] {
        const QString text = refusalText(m_validator->lastRefusal());
        editor->setProperty(refusedProperty, text);
        EditorRefusal::show(editor, text);
    });
    return editor;
}

void NumericItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = static_cast<QLineEdit *>(editor);
    lineEdit->setText(m_validator->editText(index.data(Qt::EditRole)));
    lineEdit->setProperty(editedProperty, false);
    lineEdit->setProperty(refusedProperty, QString());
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

QString NumericItemDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    // Fractions as the locale writes them ("83,00"); the models give the
    // grid's own form.
    if (m_validator->decimals() > 0) {
        const QString shown = m_validator->displayText(value);
        if (!shown.isEmpty())
            return shown;
    }
    return QStyledItemDelegate::displayText(value, locale);
}

QString NumericItemDelegate::refusalText(const QString &why) const
{
    const QString hint = withStop(m_validator->rangeHint());
    return why.isEmpty() ? hint : tr("Не принято: %1. %2").arg(why, hint);
}

bool NumericItemDelegate::startsOver(QLineEdit *lineEdit, const QKeyEvent *event) const
{
    // The value as loaded, the caret after it (F2 shows «83,00|»): a digit
    // there cannot join it, as «83,008» has three decimals. The user is
    // typing a new value, as a key typed on the cell itself does.
    const QString typed = event->text();
    if (edited(lineEdit) || lineEdit->hasSelectedText() || typed.isEmpty() || !typed.at(0).isPrint())
        return false;
    QString joined = lineEdit->text();
    joined.insert(lineEdit->cursorPosition(), typed);
    QString alone = typed;
    int pos = 0;
    return m_validator->validate(joined, pos) == QValidator::Invalid &&
           m_validator->validate(alone, pos) != QValidator::Invalid;
}

bool NumericItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *lineEdit = qobject_cast<QLineEdit *>(watched);
    if (!lineEdit || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);

    const int key = static_cast<QKeyEvent *>(event)->key();
    if (startsOver(lineEdit, static_cast<QKeyEvent *>(event)))
        lineEdit->selectAll();
    const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                        key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down ||
                        key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const QString refused = lineEdit->property(refusedProperty).toString();
    if (!refused.isEmpty() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Enter straight after a refused key: what the editor holds is not
        // what was typed. It stays open and says why once more; Enter
        // again takes what it shows, Escape the value as it was.
        lineEdit->setProperty(refusedProperty, QString());
        EditorRefusal::show(lineEdit, refused);
        return true;
    }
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
    EditorRefusal::show(lineEdit, refusalText(QString()));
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
