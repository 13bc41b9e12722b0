#include "models/buttondelegate.h"

#include "models/abstracttablemodel.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableView>

ButtonDelegate::ButtonDelegate(AbstractTableModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_view(qobject_cast<QTableView *>(parent))
{
    if (!m_view)
        return;
    m_view->setMouseTracking(true);
    m_view->installEventFilter(this);
    m_plus = new QPushButton(QIcon(QStringLiteral(":/icons/plus_64.png")), QString(), m_view);
    m_minus = new QPushButton(QIcon(QStringLiteral(":/icons/minus_64.png")), QString(), m_view);
    for (QPushButton *button : {m_plus, m_minus}) {
        button->setStyleSheet(QStringLiteral("border: none;"));
        button->installEventFilter(this);
    }
}

bool ButtonDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Anything else watched is an editor this delegate opened for a column
    // without a delegate of its own: the base class commits and closes it.
    if (!m_view || (watched != m_view && watched != m_plus && watched != m_minus))
        return QStyledItemDelegate::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (QApplication::mouseButtons() == Qt::LeftButton && m_model) {
            if (watched == m_plus)
                m_model->appendRow();
            else if (watched == m_minus)
                m_model->removeLastRow();
        }
        break;
    case QEvent::Paint:
        placeButtons();
        break;
    default:
        break;
    }
    return false;
}

void ButtonDelegate::placeButtons()
{
    int y = m_view->horizontalHeader()->height() + 5;
    const int bottom = m_view->viewport()->height();
    const int rows = m_model ? m_model->rowCount() : 0;
    // Runs on every paint: stop summing once the rows fill the viewport
    // rather than walk a goods base of a million rows each time.
    for (int row = 0; row < rows && y <= bottom; ++row)
        y += m_view->rowHeight(row);
    if (bottom < y)
        y = bottom;
    m_plus->move(m_plus->x(), y);
    m_minus->move(m_plus->width(), y);
}
