#include "models/tablemodelfactory.h"

#include "models/abstracttablemodel.h"

QVector<AbstractTableModel *> createTableModels(bool platform50, QObject *parent)
{
    Q_UNUSED(parent)
    QVector<AbstractTableModel *> models;
    if (platform50) {
        // slot 1: goods base (5.0)
        // slot 2: users (5.0)
        // slot 3: default commodity (5.0)
        // slot 4: suppliers (5.0)
        // slot 5: measurement units (5.0)
        // slot 6: agents (5.0)
    } else {
        // slot 1: goods base (2.5)
        // slot 2: users (2.5)
        // slot 3: settings (2.5)
        // slot 4: suppliers (2.5)
        // slot 5: measurement units (2.5)
    }
    return models;
}
