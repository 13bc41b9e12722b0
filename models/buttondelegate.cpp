/*
 * Turns clicks on two buttons, owned by the view, into row changes on the model; cell painting and
 * editing stay with the base class.
 */
#include "models/buttondelegate.h"

#include "models/abstracttablemodel.h"

#include <QIcon>
#include <QPushButton>
#include <QTableView>

ButtonDelegate::ButtonDelegate(AbstractTableModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_view(qobject_cast<QTableView *>(parent))
{
    // Both button pointers stay null here, so callers of plusButton() and minusButton() must allow
    // for that.
    if (!m_view)
        return;
    m_plus = new QPushButton(QIcon(QStringLiteral(":/icons/plus_64.png")), QString(), m_view);
    m_minus = new QPushButton(QIcon(QStringLiteral(":/icons/minus_64.png")), QString(), m_view);
    m_plus->setToolTip(tr("Добавить строку в конец таблицы"));
    m_minus->setToolTip(tr("Удалить последнюю строку таблицы"));
    for (QPushButton *button : {m_plus, m_minus}) {
        button->setStyleSheet(QStringLiteral("border: none;"));
        // Clicking must not take the focus from the grid's current cell.
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_plus, &QPushButton::clicked, this, [this] {
        if (!m_model)
            return;
        // appendRow() may add nothing, as its default body does, so the signal depends on the
        // count growing: 5 to 6 emits, 5 to 5 doesn't.
        const int before = m_model->rowCount();
        m_model->appendRow();
        if (m_model->rowCount() > before)
            emit rowAppended();
    });
    connect(m_minus, &QPushButton::clicked, this, &ButtonDelegate::removeLastRow);
}

void ButtonDelegate::setRemovalCheck(std::function<bool()> check)
{
    // An empty function lifts the check.
    m_removalCheck = std::move(check);
}

void ButtonDelegate::removeLastRow()
{
    // Tested before the check runs, so the check can count on a last row existing.
    if (!m_model || m_model->rowCount() == 0)
        return;
    if (m_removalCheck && !m_removalCheck())
        return;
    m_model->removeLastRow();
}
