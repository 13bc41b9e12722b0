/*
 * Answers the view's colour and icon roles from the state roles of the table beneath, and passes
 * other roles through.
 */
#include "grid/gridfilterproxy.h"

#include "core/table/cellstate.h"
#include "grid/cellcolors.h"
#include "grid/gridresources.h"

GridFilterProxy::GridFilterProxy(QObject *parent) : TableFilterProxy(parent)
{
    // Resources must be registered first, or the path below finds no icon.
    initGridResources();
    m_problemIcon = QIcon(QStringLiteral(":/icons/error_64.png"));
}

QVariant GridFilterProxy::data(const QModelIndex &index, int role) const
{
    switch (role) {
    case Qt::BackgroundRole:
        return stateColor(TableFilterProxy::data(index, CellStateRole).toInt());
    case Qt::ForegroundRole:
        // Asks its own data(), so the text contrasts with the state colour shown.
        return contrastTextColor(data(index, Qt::BackgroundRole).value<QColor>());
    case Qt::DecorationRole:
        if (TableFilterProxy::data(index, CellProblemRole).toBool())
            return m_problemIcon;
        return TableFilterProxy::data(index, role);
    default:
        return TableFilterProxy::data(index, role);
    }
}
