/*
 * Edits a code through a combo box whose entries carry the code as user data. setEditorData
 * selects the stored code, adding a temporary entry when the list lacks it, and setModelData
 * writes back only after a change of selection. That change is remembered in a property of the
 * editor itself, so the delegate keeps no state per cell.
 */
#include "models/listitemdelegate.h"

#include <QComboBox>

namespace {

const char editedProperty[] = "userEdited";
// Marks the entry added for a code that is not in the list.
const int unknownRole = Qt::UserRole + 1;

void removeUnknownEntries(QComboBox *comboBox)
{
    // Goes backwards because removing an entry shifts the later ones down.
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
    // The signal also fires when code changes the index, so setEditorData has to reset the mark.
    connect(editor, QOverload<int>::of(&QComboBox::currentIndexChanged), editor,
            [editor] { editor->setProperty(editedProperty, true); });
    return editor;
}

void ListItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *comboBox = static_cast<QComboBox *>(editor);
    const QVariant value = index.data(Qt::EditRole);
    // An editor can be loaded more than once; the entry from the previous load must not pile up.
    removeUnknownEntries(comboBox);
    int current = comboBox->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (current < 0) {
        const QString text = value.isValid() ? tr("Неизвестно (%1)").arg(value.toString()) : tr("Неизвестно");
        comboBox->addItem(text, value);
        current = comboBox->count() - 1;
        comboBox->setItemData(current, true, unknownRole);
    }
    comboBox->setCurrentIndex(current);
    // Must follow setCurrentIndex, whose signal sets the mark.
    comboBox->setProperty(editedProperty, false);
}

void ListItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    auto *comboBox = static_cast<QComboBox *>(editor);
    if (!comboBox->property(editedProperty).toBool())
        return;
    const QVariant value = comboBox->currentData(Qt::UserRole);
    // Picking another entry and then the old one again sets the mark but changes nothing.
    if (value == index.data(Qt::EditRole))
        return;
    model->setData(index, value, Qt::EditRole);
}
