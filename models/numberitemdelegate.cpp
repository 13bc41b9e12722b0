#include "models/numberitemdelegate.h"

#include <QDoubleSpinBox>

#include <cmath>
#include <limits>

namespace {

const char editedProperty[] = "userEdited";

// Toward zero (12.9 -> 12, -12.9 -> -12), saturating at the ends of qint64
// (a double at or past them does not convert).
qint64 truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(value));
}

// QVariant rounds a double on toLongLong(); the grid's whole numbers truncate.
qint64 toInt64(const QVariant &value)
{
    const int type = static_cast<int>(value.type());
    if (type == QMetaType::Double || type == QMetaType::Float)
        return truncated(value.toDouble());
    return value.toLongLong();
}

} // namespace

NumberItemDelegate::NumberItemDelegate(qint64 minimum, qint64 maximum, QObject *parent)
    : QStyledItemDelegate(parent), m_minimum(minimum), m_maximum(maximum)
{
}

QWidget *NumberItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QDoubleSpinBox(parent);
    editor->setDecimals(0);
    editor->setRange(static_cast<double>(m_minimum), static_cast<double>(m_maximum));
    connect(editor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), editor,
            [editor] { editor->setProperty(editedProperty, true); });
    return editor;
}

void NumberItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spinBox = static_cast<QDoubleSpinBox *>(editor);
    spinBox->setValue(static_cast<double>(toInt64(index.data(Qt::EditRole))));
    // Loading is not an edit, even when the spin box had to clamp the value.
    spinBox->setProperty(editedProperty, false);
}

void NumberItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *spinBox = static_cast<QDoubleSpinBox *>(editor);
    if (!spinBox->property(editedProperty).toBool())
        return;
    const QVariant value = truncated(spinBox->value());
    if (value == index.data(Qt::EditRole))
        return;
    model->setData(index, value, Qt::EditRole);
}
