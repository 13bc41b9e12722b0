/*
 * Creates the two row buttons on a table view and turns their clicks into changes of the model.
 * Appending is left entirely to a handler, and its success is judged by the row count, while
 * removal passes through an optional check and then either a handler or the model itself. Handlers
 * and check can be set at any time after construction, since they are looked up on each click.
 */
#include "grid/delegates/buttondelegate.h"

#include "core/table/abstracttablemodel.h"
#include "grid/gridresources.h"

#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

ButtonDelegate::ButtonDelegate(AbstractTableModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_view(qobject_cast<QTableView *>(parent))
{
    // Both button pointers stay null here, so callers of plusButton and minusButton must allow for
    // that.
    if (!m_view)
        return;
    initGridResources();
    m_plus = new QPushButton(QIcon(QStringLiteral(":/icons/plus_64.png")), QString(), m_view);
    m_minus = new QPushButton(QIcon(QStringLiteral(":/icons/minus_64.png")), QString(), m_view);
    m_plus->setToolTip(tr("Добавить строку в конец таблицы"));
    m_minus->setToolTip(tr("Удалить последнюю строку таблицы"));
    for (QPushButton *button : {m_plus, m_minus}) {
        button->setStyleSheet(QStringLiteral("border: none;"));
        // Clicking must not take the focus from the grid's current cell.
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_plus, &QPushButton::clicked, this, &ButtonDelegate::appendRow);
    connect(m_minus, &QPushButton::clicked, this, &ButtonDelegate::removeLastRow);
}

void ButtonDelegate::setRemovalCheck(std::function<bool()> check)
{
    m_removalCheck = std::move(check);
}

void ButtonDelegate::setAppendHandler(std::function<void(AbstractTableModel *)> handler)
{
    m_appendHandler = std::move(handler);
}

void ButtonDelegate::appendRow()
{
    if (!m_model || !m_appendHandler)
        return;
    const int before = m_model->rowCount();
    // The handler runs a modal operation: the view may go while it waits.
    const QPointer<ButtonDelegate> self(this);
    m_appendHandler(m_model);
    // self is tested first because m_model is a member and can't be read once the delegate is
    // gone. If the handler adds nothing, the count stays equal and no signal is sent.
    if (self && m_model->rowCount() > before)
        emit rowAppended();
}

void ButtonDelegate::removeLastRow()
{
    // An empty table returns before the check, so the check is not run when there is no row to
    // remove.
    if (!m_model || m_model->rowCount() == 0)
        return;
    if (m_removalCheck && !m_removalCheck())
        return;
    // A set handler replaces the model's own removal; running both could take two rows for one
    // click.
    if (m_removeHandler)
        m_removeHandler(m_model);
    else
        m_model->removeLastRow();
}
