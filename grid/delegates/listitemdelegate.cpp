#include "grid/delegates/listitemdelegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>

namespace {

const char editedProperty[] = "userEdited";
// Marks the entry added for a code that is not in the list.
const int unknownRole = Qt::UserRole + 1;

void removeUnknownEntries(QComboBox *comboBox)
{
    for (int i = comboBox->count() - 1; i >= 0; --i) {
        if (comboBox->itemData(i, unknownRole).toBool())
            comboBox->removeItem(i);
    }
}

} // namespace

ListItemDelegate::ListItemDelegate(const QMap<qint64, QString> &items, QObject *parent)
    : QStyledItemDelegate(parent), m_items(items)
{
}

QWidget *ListItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QComboBox(parent);
    int longest = 0;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        editor->addItem(it.value(), it.key());
        longest = qMax(longest, it.value().length());
    }
    editor->setMinimumContentsLength(longest);
    // Escape in the open list closes the editor too, with the value as it
    // was: the list, not the editor, is what the user was working with. The
    // keys reach the list's view, or the popup itself when sent to it.
    QAbstractItemView *list = editor->view();
    list->installEventFilter(const_cast<ListItemDelegate *>(this));
    if (QWidget *popup = list->parentWidget())
        popup->installEventFilter(const_cast<ListItemDelegate *>(this));
    connect(editor, QOverload<int>::of(&QComboBox::currentIndexChanged), editor,
            [editor] { editor->setProperty(editedProperty, true); });
    // An entry picked from the list is the user's answer: store it and close.
    // Queued, so the list has closed before the editor goes.
    QPointer<QComboBox> guarded(editor);
    auto *self = const_cast<ListItemDelegate *>(this);
    connect(
        editor, QOverload<int>::of(&QComboBox::activated), self,
        [self, guarded] {
            if (!guarded)
                return;
            emit self->commitData(guarded);
            emit self->closeEditor(guarded);
        },
        Qt::QueuedConnection);
    return editor;
}

void ListItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *comboBox = static_cast<QComboBox *>(editor);
    const QVariant value = index.data(Qt::EditRole);
    removeUnknownEntries(comboBox);
    int current = comboBox->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (current < 0) {
        const QString text = value.isValid() ? tr("Неизвестно (%1)").arg(value.toString()) : tr("Неизвестно");
        comboBox->addItem(text, value);
        current = comboBox->count() - 1;
        comboBox->setItemData(current, true, unknownRole);
    }
    comboBox->setCurrentIndex(current);
    comboBox->setProperty(editedProperty, false);
}

void ListItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    auto *comboBox = static_cast<QComboBox *>(editor);
    if (!comboBox->property(editedProperty).toBool())
        return;
    const QVariant value = comboBox->currentData(Qt::UserRole);
    if (value == index.data(Qt::EditRole))
        return;
    model->setData(index, value, Qt::EditRole);
}

bool ListItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (!qobject_cast<QComboBox *>(watched)) {
        // The list's view or its popup (the editor is the combo box, the
        // popup's parent): only their Escape is ours.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        QWidget *widget = qobject_cast<QWidget *>(watched);
        QWidget *popup = widget && !widget->isWindow() ? widget->parentWidget() : widget;
        QPointer<QComboBox> comboBox = popup ? qobject_cast<QComboBox *>(popup->parentWidget()) : nullptr;
        if (comboBox) {
            comboBox->hidePopup();
            // After the key's delivery: the editor goes with its popup.
            QMetaObject::invokeMethod(
                this,
                [this, comboBox] {
                    if (comboBox)
                        emit closeEditor(comboBox, RevertModelCache);
                },
                Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    auto *comboBox = qobject_cast<QComboBox *>(watched);
    // view() is made on first use, with events of its own: ask it no sooner.
    if (!comboBox || (event->type() != QEvent::KeyPress && event->type() != QEvent::Wheel) ||
        comboBox->view()->isVisible())
        return QStyledItemDelegate::eventFilter(watched, event);

    if (event->type() == QEvent::Wheel) {
        // The wheel picks nothing from a closed list: turned over the grid,
        // it would change a value nobody chose.
        event->ignore();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);

    auto *keyEvent = static_cast<QKeyEvent *>(event);
    switch (keyEvent->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // A closed combo box would step to the next entry unseen; show the
        // list instead, where the arrows pick visibly.
        if (keyEvent->modifiers() & ~Qt::KeypadModifier)
            break;
        comboBox->showPopup();
        return true;
    default:
        break;
    }

    const QString text = keyEvent->text();
    if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace() ||
        (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return QStyledItemDelegate::eventFilter(watched, event);

    // The next entry starting with the typed character, after the current
    // one and round; none: show the list to choose from.
    const int count = comboBox->count();
    for (int step = 1; step <= count; ++step) {
        const int candidate = (comboBox->currentIndex() + step) % count;
        if (comboBox->itemText(candidate).startsWith(text, Qt::CaseInsensitive)) {
            comboBox->setCurrentIndex(candidate);
            return true;
        }
    }
    comboBox->showPopup();
    return true;
}

QString ListItemDelegate::valueFromText(const QString &text, const QModelIndex &index, QVariant &value) const
{
    const QString wanted = text.trimmed();
    // The entry shown for a code not in the list keeps that code, as leaving it selected does.
    if (!wanted.isEmpty() && wanted == index.data(Qt::DisplayRole).toString()) {
        value = index.data(Qt::EditRole);
        return QString();
    }
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.value().compare(wanted, Qt::CaseInsensitive) == 0) {
            value = it.key();
            return QString();
        }
    }
    // A code of the list, as a file or another program gives it.
    bool number = false;
    const qint64 code = wanted.toLongLong(&number);
    if (number && m_items.contains(code)) {
        value = code;
        return QString();
    }
    // Cleared: the list's first entry, where a new list starts.
    if (wanted.isEmpty() && !m_items.isEmpty()) {
        value = m_items.firstKey();
        return QString();
    }
    return tr("такого значения нет в списке");
}
