#ifndef KORVEL50LISTMODEL_H
#define KORVEL50LISTMODEL_H

#include "core/table/abstracttablemodel.h"
#include "core/table/idkeyedimport.h"
#include "core/table/overreadcolumns.h"
#include "core/table/recordcapacity.h"
#include "core/table/tablerows.h"

#include <QStringList>
#include <QVector>

// One text attribute of a platform 5.0 list record: a grid column.
struct Korvel50ListColumn
{
    int tag;                 // the attribute's tag in the fiscal data format
    const char *title;       // grid title (translated in the table's context) and fixed CSV header
    const char *failureText; // appended to a write failure, before the record number (translated)
    int maxLength;           // editor limit; an import takes any length
    int width;               // column width in pixels
};

// What sets one list table apart from the others.
struct Korvel50ListLayout
{
    int listNumber;       // the table's list number in the table requests
    const char *csvTitle; // title row of the CSV section, %1 the format version
    QVector<Korvel50ListColumn> columns;
};

// A platform 5.0 list table (measurement units, suppliers, agents): numbered
// records of text attributes, each attribute read and written by its own
// table request. Row i holds record i + 1 as one text per column.
//
// - Reading publishes the rows once, at the end: a failure leaves the table
//   empty, a cancel keeps the records read so far. An attribute the device
//   lacks (256) reads as an empty text.
// - Writing sends only the attributes that differ from the snapshot, with the
//   defragmentation retry; a refused write is reported with the column and
//   the record number, while a failure of the defragmentation or of the
//   repeated write goes to the operation as it is.
// - The CSV section holds the rows with any text, Id first; the import is
//   keyed by Id.
//
// The concrete tables give only their layout and name, and carry the
// translation context of their texts.
class Korvel50ListModel : public AbstractTableModel
{
    Q_OBJECT

public:
    Korvel50ListModel(const Korvel50ListLayout &layout, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clearTable() override;
    void readFromDevice() override;
    void importRows(const QList<QStringList> &file) override;
    FileCheck checkFile(const QList<QStringList> &file) const override;
    QVector<FileRewrite> fileRewrites(const QList<QStringList> &file,
                                      const StreamedFile *streamed) const override;
    QString platformName() const override { return QStringLiteral("5.0"); }
    bool hasFileSection() const override { return true; }
    ViewDescription viewDescription() const override;
    int readStepCount() override;
    void exportRows(QList<QStringList> &csv) override;
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return rows.isChanged(row); }
    // A changed row past the records the device takes.
    bool isRowInvalid(int row) const override { return capacity.excludes(row) && rows.isChanged(row); }
    QString rowProblem(int row) const override;
    int recordCapacity() const override { return capacity.value(); }
    void learnRecordCapacity() override;
    RowStore *rowStore() override { return &rows; }
    void acceptChanges() override;
    void appendRow() override;
    void removeLastRow() override;
    void forgetSnapshot() override;

    // Largest record number an import takes; a larger Id refuses the section.
    static const int maxImportId = 10000;

private:
    bool isCell(const QModelIndex &index) const;
    QString translated(const char *text) const;
    QStringList emptyRow() const;
    IdKeyedImport<QStringList> fileImport() const;
    OverReadColumns<QStringList> overReadColumns() const;
    bool cellChanged(int row, int column) const;
    // Reads one attribute; 256 (no such record) gives an empty text.
    QString readText(int record, int column) const;
    QStringList readRecord(int record) const;
    // Writes one attribute; a refused write throws, naming the record.
    void writeText(int record, int column, const QString &text);

    Korvel50ListLayout layout;
    TableRows<QStringList> rows{this};
    // The records the device takes, from the information request.
    RecordCapacity capacity;
};

#endif // KORVEL50LISTMODEL_H
