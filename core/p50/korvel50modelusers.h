#ifndef KORVEL50MODELUSERS_H
#define KORVEL50MODELUSERS_H

#include "core/table/abstracttablemodel.h"
#include "core/table/gridcolumn.h"
#include "core/table/tablerows.h"

#include <QMap>
#include <QString>

// One user of a platform 5.0 device.
struct User50Row
{
    QString name;
    QString inn;
    QString password;
    qint64 role = 0;

    bool operator==(const User50Row &other) const
    {
        return name == other.name && inn == other.inn && password == other.password && role == other.role;
    }
};

// The users of a platform 5.0 device (up to 30), each read and written as a
// whole record. The password is never shown in clear in the grid and the
// table has no CSV section, so passwords never reach a file.
class Korvel50ModelUsers : public AbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Inn, Password, Role, ColumnCount };

    static const int maxUsers = 30;

    explicit Korvel50ModelUsers(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clearTable() override;
    QString tableName() const override;
    void readFromDevice() override;
    ViewDescription viewDescription() const override;
    int readStepCount() override;
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return rows.isChanged(row); }
    RowStore *rowStore() override { return &rows; }
    void acceptChanges() override;
    void forgetSnapshot() override;

private:
    bool isCell(const QModelIndex &index) const;
    bool cellChanged(int row, int column) const;

    TableRows<User50Row> rows{this};
    QMap<qint64, QString> roles;
    QString unknownText;
    // One per column, in column order; the role's list is `roles`.
    QVector<GridColumn<User50Row>> gridColumns;
};

#endif // KORVEL50MODELUSERS_H
