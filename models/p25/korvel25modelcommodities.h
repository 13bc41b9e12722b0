#ifndef KORVEL25MODELCOMMODITIES_H
#define KORVEL25MODELCOMMODITIES_H

#include "models/abstracttablemodel.h"
#include "models/tablerows.h"

#include <QMap>
#include <QString>

#include <atomic>

class QRegExpValidator;

// One goods record of a platform 2.5 device.
struct Commodity25Row
{
    bool used = false;
    QString name;
    double price = 0; // rubles
    QString barcode;  // decimal digits
    qint64 taxSystem = 1;
    qint64 taxNumber = 1;
    qint64 department = 1;
    qint64 paymentMethod = 1;
    qint64 paymentSubject = 1;
    bool askPrice = false;
    qint64 unitNumber = 0;
    qint64 supplierNumber = 0;
    qint64 marking = 0;
};

// Rows move by memcpy when a long vector of them grows.
Q_DECLARE_TYPEINFO(Commodity25Row, Q_MOVABLE_TYPE);

// Prices compare as whole kopecks.
bool operator==(const Commodity25Row &a, const Commodity25Row &b);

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

    static constexpr int BasicRecordSize = 152;
    static constexpr int ExtendedRecordSize = 157;
    static constexpr int NameSize = 128;
    // Records probed by a read; also the highest Id an import accepts.
    static constexpr int RecordCount = 10000;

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
    void setupView(QTableView *view) override;
    int readStepCount() override;
    void exportRows(QList<QStringList> &rows) override;
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return rows.isChanged(row); }
    void acceptChanges() override;
    bool isCommodityTable() const override { return true; }
    void markReadCanceled() override;

    // The device's records carry the marking type (157 bytes), as the last
    // record read said; false until a record was read.
    bool extendedRecord() const { return extended; }

    // Record layout. decodeRecord takes a 152- or 157-byte record;
    // encodeRecord gives an empty array for a row that has no exact record
    // (a barcode of more than 16 digits, a price outside 16 digits of kopecks).
    static Commodity25Row decodeRecord(const QByteArray &record);
    static QByteArray encodeRecord(const Commodity25Row &row, bool extended);

    // Code lists: code -> text, in code order.
    static const QMap<qint64, QString> &taxSystems();
    static const QMap<qint64, QString> &taxes();
    static const QMap<qint64, QString> &paymentMethods();
    static const QMap<qint64, QString> &paymentSubjects();
    static const QMap<qint64, QString> &markingTypes();

private:
    bool cellChanged(int row, int column) const;
    QByteArray readRecord(int number);
    void takeRecordSize(int size);
    void warnLater(const QString &text);

    TableRows<Commodity25Row> rows{this};
    std::atomic_bool extended{false};
    // A record was read since the model was made, so `extended` is the device's.
    std::atomic_bool sizeKnown{false};
    QRegExpValidator *barcodeValidator;
};

#endif // KORVEL25MODELCOMMODITIES_H
