#ifndef KORVEL25MODELSETTINGS_H
#define KORVEL25MODELSETTINGS_H

#include "models/abstracttablemodel.h"
#include "models/valuerowstore.h"

#include <QVariant>
#include <QVector>

struct SettingDefinition25;

// The device settings of a platform 2.5 device (table 2, row 1: setting n is
// field n), one grid row per setting with a single value column that appears
// after the first read. Values are read and written one setting at a time;
// a write sends only the settings that differ from what was read.
//
// After a read that was canceled or failed part-way only the first settings
// hold a value: the other rows show an empty grey cell that cannot be edited
// and is never written.
class Korvel25ModelSettings : public AbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ValueColumn = 0 };

    explicit Korvel25ModelSettings(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    QString tableName() const override;
    void readFromDevice() override;
    void setupView(QTableView *view) override;
    int readStepCount() override;
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return isChanged(row); }
    RowStore *rowStore() override { return &store; }
    void acceptChanges() override;

private:
    bool isHeld(int row) const { return row >= 0 && row < values.size(); }
    bool isChanged(int row) const;
    int cellState(int row) const;
    QVariant displayValue(int row) const;
    // The value as the setting holds it, or an invalid variant when refused.
    QVariant accepted(const SettingDefinition25 &definition, const QVariant &value) const;
    void publish(const QVector<QVariant> &read, bool complete);

    const QVector<SettingDefinition25> &definitions;
    // Values of the first settings (entry i is setting i + 1) and the same as
    // read; changed only on the model's own thread.
    QVector<QVariant> values;
    QVector<QVariant> snapshot;
    bool readDone = false;
    ValueRowStore<QVector<QVariant>> store{this, values, snapshot, [this] { return !snapshot.isEmpty(); }};
};

#endif // KORVEL25MODELSETTINGS_H
