#ifndef GRIDFILTERPROXY_H
#define GRIDFILTERPROXY_H

#include "core/search/tablefilterproxy.h"

#include <QIcon>

// The grid's view of a table: the table's rows as TableFilterProxy shows
// them, with each cell's state as its colours and a row's problems as an icon.
class GridFilterProxy : public TableFilterProxy
{
    Q_OBJECT

public:
    explicit GridFilterProxy(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QIcon m_problemIcon;
};

#endif // GRIDFILTERPROXY_H
