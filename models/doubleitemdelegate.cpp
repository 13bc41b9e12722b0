#include "models/doubleitemdelegate.h"

#include <QDoubleSpinBox>

namespace {
const char editedProperty[] = "userEdited";
}

DoubleItemDelegate::DoubleItemDelegate(double minimum, double maximum, QObject *parent)
    : QStyledItemDelegate(parent), m_minimum(minimum), m_maximum(maximum)
{
}

QWidget *DoubleItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QDoubleSpinBox(parent);
    editor->setRange(m_minimum, m_maximum);
    connect(editor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), editor,
            [editor] { editor->setProperty(editedProperty, true); });
    return editor;
}

void DoubleItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spinBox = static_cast<QDoubleSpinBox *>(editor);
    spinBox->setValue(index.data(Qt::EditRole).toDouble());
    // Loading is not an edit, even when the spin box clamped or rounded the value.
    spinBox->setProperty(editedProperty, false);
}

void DoubleItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *spinBox = static_cast<QDoubleSpinBox *>(editor);
    if (!spinBox->property(editedProperty).toBool())
        return;
    const QVariant value = spinBox->value();
    if (value == index.data(Qt::EditRole))
        return;
    model->setData(index, value, Qt::EditRole);
}
