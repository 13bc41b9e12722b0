#ifndef KORVEL50MODELCOMMODITIES_H
#define KORVEL50MODELCOMMODITIES_H

#include "models/abstracttablemodel.h"
#include "models/p50/goodscodes50.h"
#include "models/tablerows.h"

#include <QIcon>
#include <QString>

class QRegExpValidator;

// One goods record of a platform 5.0 device.
struct Commodity50Row
{
    // Fields ordered for a compact row (a goods base holds up to a million).
    QString name;
    QString barcode = QStringLiteral("0");
    double price = 0; // rubles; the device holds kopecks
    qint64 taxSystem = 1;
    qint64 taxNumber = 1;
    qint64 department = 1;
    qint64 paymentMethod = 0;
    qint64 paymentSubject = 1;
    qint64 unitNumber = 0;
    qint64 supplierNumber = 0;
    qint64 marking = 0;
    qint64 plannedStatus = 1;
    qint64 quantityMeasure = 0;
    qint64 fractionNumerator = 0;
    qint64 fractionDenominator = 0;
    qint64 agentNumber = 0;
    quint32 deviceFlags = 0; // as last read; 255: the device holds the record empty
    bool used = false;
    bool askPrice = false;
    // The device's answer broke off: the fields after the break are defaults,
    // not the device's values, so the row must never be written back.
    bool incomplete = false;

    static constexpr quint32 emptyRecordFlags = 255;

    // The flags value the device exchanges: bit 0 asks for the price, bit 7
    // marks a record not in use; 255 is an empty record.
    void decodeFlags(qint64 flags);
    quint32 encodedFlags() const { return (askPrice ? 1u : 0u) + (used ? 0u : 128u); }
    qint64 priceKopecks() const { return qRound64(price * 100); }

    // Everything but the name (what the record request carries);
    // `deviceFlags` and `incomplete` never take part.
    bool sameRecord(const Commodity50Row &other) const;
    bool operator==(const Commodity50Row &other) const { return name == other.name && sameRecord(other); }

    bool departmentValid() const { return quint64(department) <= 5; }
    bool supplierNumberValid() const { return quint64(supplierNumber) <= 16; }
    bool unitNumberValid() const { return quint64(unitNumber) <= 16; }
    bool plannedStatusValid() const
    {
        return (plannedStatus >= 1 && plannedStatus <= 4) || plannedStatus == 255;
    }
    bool quantityMeasureValid() const { return quint64(quantityMeasure) <= 255; }
    bool fractionValid() const
    {
        return fractionNumerator == 0 || fractionDenominator == 0 || fractionNumerator < fractionDenominator;
    }
    bool agentNumberValid() const { return quint64(agentNumber) <= 16; }
    bool isValid() const;

    // A record the device answers with but that holds nothing of the user's.
    bool isEmptyRecord() const;
};

// Rows move by memcpy when a vector of a million of them grows.
Q_DECLARE_TYPEINFO(Commodity50Row, Q_MOVABLE_TYPE);

// The goods base ("Таблица товаров") of a platform 5.0 device, reached
// through table requests (list 0).
class Korvel50ModelCommodities : public AbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Name,
        Barcode,
        Price,
        TaxSystem,
        TaxNumber,
        Department,
        PaymentSubject,
        PaymentMethod,
        SupplierNumber,
        UnitNumber,
        Marking,
        AskPrice,
        Used,
        PlannedStatus,
        QuantityMeasure,
        FractionNumerator,
        FractionDenominator,
        AgentNumber,
        ColumnCount
    };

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
    void setupView(QTableView *view) override;
    int readStepCount() override;
    void exportRows(QList<QStringList> &rows) override;
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return rows.isChanged(row); }
    bool isRowInvalid(int row) const override { return rows.at(row).incomplete || !rows.at(row).isValid(); }
    void acceptChanges() override;
    bool isCommodityTable() const override { return true; }
    void markReadCanceled() override;
    void setCommodityQuantity(int n) override;
    void appendRow() override;
    void removeLastRow() override;
    void forgetSnapshot() override;

    const TableRows<Commodity50Row> &tableRows() const { return rows; }

private:
    // Reads record n into `row` (which starts at the defaults): the record
    // request, whose failure is swallowed (the row keeps what arrived and is
    // marked incomplete when the device's values are not all known), then
    // the name request when the record has a name (256: no name; any other
    // failure propagates).
    void readRecord(int n, Commodity50Row &row) const;
    void writeRecord(int n, const Commodity50Row &row) const;
    void writeName(int n, const Commodity50Row &row);
    int cellState(int row, int column) const;
    QString listText(const GoodsCodes50::CodeList &list, qint64 code) const;

    TableRows<Commodity50Row> rows{this};
    std::atomic_int quantity{0};

    GoodsCodes50::CodeList taxSystemList;
    GoodsCodes50::CodeList taxRateList;
    GoodsCodes50::CodeList paymentMethodList;
    GoodsCodes50::CodeList paymentSubjectList;
    GoodsCodes50::CodeList markingList;
    GoodsCodes50::CodeList plannedStatusList;
    GoodsCodes50::CodeList quantityMeasureList;
    QString unknownText;
    QIcon errorIcon;
    QRegExpValidator *barcodeValidator;
};

#endif // KORVEL50MODELCOMMODITIES_H
