#ifndef STUBTABLEMODEL_H
#define STUBTABLEMODEL_H

#include "core/table/abstracttablemodel.h"

// A table with no rows whose device work does nothing: for tests that need a
// model only for its signals or for what it is told.
class StubTableModel : public AbstractTableModel
{
public:
    using AbstractTableModel::AbstractTableModel;

    int rowCount(const QModelIndex & = {}) const override { return 0; }
    int columnCount(const QModelIndex & = {}) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    QString tableName() const override { return {}; }
    void readFromDevice() override {}
    int readStepCount() override { return 0; }
    bool writeToDevice() override { return true; }
    int writeStepCount() override { return 0; }
    void acceptChanges() override {}
};

#endif // STUBTABLEMODEL_H
