#ifndef TABLEMODELFACTORY_H
#define TABLEMODELFACTORY_H

#include <QVector>

class AbstractTableModel;
class QObject;

// The table models of one platform, in tab, operation and CSV section order.
QVector<AbstractTableModel *> createTableModels(bool platform50, QObject *parent);

#endif // TABLEMODELFACTORY_H
