#ifndef KORVEL50MODELDEFAULTCOMMODITY_H
#define KORVEL50MODELDEFAULTCOMMODITY_H

#include "core/p50/goodscodes50.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/valuerowstore.h"

#include <array>
#include <optional>

// The default commodity ("Товар по умолчанию") of a platform 5.0 device: the
// five attributes of a sale made without a goods record, one per row, in one
// column "Значение". Its texts belong to the AbstractTableModel context.
class Korvel50ModelDefaultCommodity : public AbstractTableModel
{
    Q_OBJECT

public:
    // Rows, not columns: the table is a name/value view.
    enum Column { Value, ColumnCount };
    enum Field { Department, TaxSystem, TaxNumber, PaymentSubject, PaymentMethod, FieldCount };

    using Values = std::array<qint64, FieldCount>;

    explicit Korvel50ModelDefaultCommodity(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString tableName() const override;
    void readFromDevice() override;
    // The section "Товар по умолчанию. 5.1": Id 1 and the five values under
    // the goods file's column names. Saved once the table shows values;
    // taken through the same limits as typing.
    void exportRows(QList<QStringList> &csv) override;
    void importRows(const QList<QStringList> &file) override;
    FileCheck checkFile(const QList<QStringList> &file) const override;
    bool hasFileSection() const override { return true; }
    int fileSectionOrder() const override { return 1; }
    QString platformName() const override { return QStringLiteral("5.0"); }
    ViewDescription viewDescription() const override;
    int readStepCount() override { return 1; }
    bool writeToDevice() override;
    int writeStepCount() override;
    // One row per value; before the first read the values are placeholders.
    bool isRowChanged(int row) const override
    {
        return loadedFlag && row >= 0 && row < FieldCount && isChanged(row);
    }
    void acceptChanges() override;
    void forgetSnapshot() override;
    RowStore *rowStore() override { return &store; }

    const Values &values() const { return current; }

private:
    struct FileValues
    {
        bool found = false;
        std::optional<Values> values; // none when the section holds no row it takes
        QStringList badLines;
        QString problem;
    };
    FileValues fromFile(const QList<QStringList> &file) const;
    // Whether typing could give `value` to `field`.
    bool allowed(int field, qint64 value) const;

    // Before the first read the model holds no values of the device's, only
    // its construction values, which nobody has seen: nothing is changed.
    bool isChanged(int field) const
    {
        return loadedFlag && (!snapshotKnown || current[field] != known[field]);
    }

    Values current;
    Values known;
    // False after the device's tables were reset: the device no longer holds
    // the snapshot, so every value counts as changed.
    bool snapshotKnown = true;
    bool loadedFlag = false;
    // Dropping the values of a file opened over nothing read leaves the
    // table as before the first read.
    ValueRowStore<Values> store{this, current, known, [this] { return loadedFlag && snapshotKnown; },
                                [this] {
                                    loadedFlag = false;
                                    snapshotKnown = true;
                                }};

    GoodsCodes50::CodeList taxSystemList;
    GoodsCodes50::CodeList taxRateList;
    GoodsCodes50::CodeList paymentSubjectList;
    GoodsCodes50::CodeList paymentMethodList;
    QString unknownText;
};

#endif // KORVEL50MODELDEFAULTCOMMODITY_H
