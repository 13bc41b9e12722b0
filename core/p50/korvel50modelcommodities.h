#ifndef KORVEL50MODELCOMMODITIES_H
#define KORVEL50MODELCOMMODITIES_H

#include "core/p50/commodity50row.h"
#include "core/p50/goods50search.h"
#include "core/p50/goodscodes50.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/gridcolumn.h"
#include "core/table/idkeyedimport.h"
#include "core/table/recordcapacity.h"
#include "core/table/tablerows.h"

#include <QString>

class CompactTextBuilder;

#include <exception>
#include <functional>

// The goods base ("Таблица товаров") of a platform 5.0 device, reached
// through table requests (list 0). Its columns are Commodity50Columns'.
class Korvel50ModelCommodities : public AbstractTableModel, public Commodity50Columns
{
    Q_OBJECT

public:
    // The largest goods quantity, and so the largest Id an import takes.
    static constexpr int maxRecords = 1000000;
    // Rows are published to the view in batches of this size.
    static constexpr int readBatchSize = 51;

    explicit Korvel50ModelCommodities(QObject *parent = nullptr);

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
    bool exportSection(SectionSink &sink) override;
    FileCheck checkFile(const QList<QStringList> &file) const override;
    std::unique_ptr<StreamedFile> streamFile(QIODevice &file) const override;
    void importStreamed(StreamedFile &file) override;
    QVector<FileRewrite> fileRewrites(const QList<QStringList> &file,
                                      const StreamedFile *streamed) const override;
    QString platformName() const override { return QStringLiteral("5.0"); }
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return rows.isChanged(row); }
    RowStore *rowStore() override { return &rows; }
    // A row read in part, or one the user changed into values the device
    // refuses or put past the records it takes; a row as the device holds
    // it is the device's own.
    bool isRowInvalid(int row) const override
    {
        return rows.at(row).incomplete() ||
               ((!rows.at(row).isValid() || deviceCapacity.excludes(row)) && rows.isChanged(row));
    }
    int recordCapacity() const override { return deviceCapacity.value(); }
    void learnRecordCapacity() override;
    QString rowProblem(int row) const override;
    int barcodeColumn() const override { return Barcode; }
    void acceptChanges() override;
    bool isCommodityTable() const override { return true; }
    bool hasFileSection() const override { return true; }
    void setCommodityQuantity(int n) override;
    void appendRow() override;
    void removeLastRow() override;
    void forgetSnapshot() override;
    RowMatcher textMatcher(const QString &text) const override;
    void sortRows(QVector<int> &rows, int column, Qt::SortOrder order) const override;
    QModelIndex barcodeCell(const QString &barcode) const override;

    const TableRows<Commodity50Row> &tableRows() const { return rows; }

private:
    // The rows a file holds, each with its record number, to `take` (false:
    // stop); sets the export problem. False when take stopped it.
    bool exportEach(const std::function<bool(int id, const Commodity50Row &row)> &take);
    // Reads record n into `row` (which starts at the defaults): the record
    // request, then the name request when the record has a name (256: no
    // name). A failure of the record request throws a DriverException naming
    // the record, the row keeping what arrived and marked incomplete when the
    // device's values are not all known; any failure of the name propagates.
    // The texts go into `texts` when given (a read of many records).
    void readRecord(int n, Commodity50Row &row, CompactTextBuilder *texts = nullptr) const;
    // The information request's record count; takes the capacity it reports.
    int deviceRecordCount();
    // Why the row cannot go to the device as it stands, or empty.
    QString refusal(const Commodity50Row &row) const;
    void writeRecord(int n, const Commodity50Row &row) const;
    void writeName(int n, const Commodity50Row &row);
    int cellState(int row, int column) const;
    Goods50Search search() const;
    int readLimit() const;
    // The rows of a file's goods section in place of the table's.
    void takeImport(IdKeyedImport<Commodity50Row>::Result &&result);

    TableRows<Commodity50Row> rows{this};
    // Records a read takes at most; 0: all the device holds.
    std::atomic_int quantity{0};
    // The records the device held when the goods quantity cut the last read
    // short; 0 when the rows are not such a read.
    std::atomic_int cutFrom{0};
    // The goods records the device takes, from the information request.
    RecordCapacity deviceCapacity;

    GoodsCodes50::CodeList taxSystemList;
    GoodsCodes50::CodeList taxRateList;
    GoodsCodes50::CodeList paymentMethodList;
    GoodsCodes50::CodeList paymentSubjectList;
    GoodsCodes50::CodeList markingList;
    GoodsCodes50::CodeList plannedStatusList;
    GoodsCodes50::CodeList quantityMeasureList;
    QString unknownText;
    // One per column, in column order; its code lists are the ones above.
    QVector<GridColumn<Commodity50Row>> gridColumns;
};

#endif // KORVEL50MODELCOMMODITIES_H
