#ifndef KORVEL25MODELCOMMODITIES_H
#define KORVEL25MODELCOMMODITIES_H

#include "core/table/abstracttablemodel.h"
#include "core/table/gridcolumn.h"
#include "core/table/tablerows.h"

#include "core/p25/commodity25record.h"
#include "core/p25/commodity25row.h"

#include <QMap>
#include <QString>

#include <atomic>

// The goods base of a platform 2.5 device: table 1 of the device's internal
// tables, one fixed-length binary record per goods item (152 bytes, or 157
// with the marking type), read and written whole through the raw setting
// calls. The only 2.5 table with a CSV section.
class Korvel25ModelCommodities : public AbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Name,
        Barcode,
        Price,
        Department,
        TaxSystem,
        TaxNumber,
        PaymentSubject,
        PaymentMethod,
        SupplierNumber,
        UnitNumber,
        Marking,
        AskPrice,
        Used,
        ColumnCount
    };

    explicit Korvel25ModelCommodities(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clearTable() override;
    QString tableName() const override;
    void readFromDevice() override;
    void importRows(const QList<QStringList> &rows) override;
    ViewDescription viewDescription() const override;
    int readStepCount() override;
    void exportRows(QList<QStringList> &rows) override;
    FileCheck checkFile(const QList<QStringList> &file) const override;
    QVector<FileRewrite> fileRewrites(const QList<QStringList> &file,
                                      const StreamedFile *streamed) const override;
    QString platformName() const override { return QStringLiteral("2.5"); }
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return rows.isChanged(row); }
    bool isRowInvalid(int row) const override;
    QString rowProblem(int row) const override;
    int barcodeColumn() const override { return Barcode; }
    RowStore *rowStore() override { return &rows; }
    void acceptChanges() override;
    bool isCommodityTable() const override { return true; }
    bool hasFileSection() const override { return true; }

    // The device's records carry the marking type (157 bytes), as the
    // device last said; false until it was asked.
    bool extendedRecord() const { return extended; }
    // Asks the device for its record size (on the worker); extendedRecord()
    // answers it afterwards.
    void learnRecordSize();

    // Code lists: code -> text, in code order.
    static const QMap<qint64, QString> &taxSystems();
    static const QMap<qint64, QString> &taxes();
    static const QMap<qint64, QString> &paymentMethods();
    static const QMap<qint64, QString> &paymentSubjects();
    static const QMap<qint64, QString> &markingTypes();

private:
    bool cellChanged(int row, int column) const;
    bool cellInvalid(int row, int column) const;
    // The row has a marking that the device's records (known to be basic) cannot hold.
    bool markingUnheld(const Commodity25Row &row) const;
    // The marking cell takes a new marking: the device's records hold one,
    // or the row has one to clear.
    bool markingEditable(int row) const;
    // Reads goods record `number` into `record`; false past the last record.
    bool readRecord(int number, QByteArray &record);
    void takeRecordSize(int size);
    void checkRowsFit(const QVector<int> &changed) const;

    TableRows<Commodity25Row> rows{this};
    std::atomic_bool extended{false};
    // The device was asked since the model was made, so `extended` is the device's.
    std::atomic_bool sizeKnown{false};
    // The rows came from a file with the marking column: the column stays,
    // whatever the device, so that a file's marking is never lost.
    std::atomic_bool fileMarking{false};
    // One per column, in column order.
    QVector<GridColumn<Commodity25Row>> gridColumns;
    QString unknownText;
};

#endif // KORVEL25MODELCOMMODITIES_H
