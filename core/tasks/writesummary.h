#ifndef WRITESUMMARY_H
#define WRITESUMMARY_H

#include <QCoreApplication>
#include <QString>
#include <QVector>

class AbstractTableModel;

// What a write of the tables is about to send, and what in it deserves a
// look first: invalid rows among the rows it sends, barcodes that a row it
// sends shares with another row, rows it empties; then every row it sends
// with the device's values and the new ones. Rows the write leaves alone
// are not the write's concern (the status bar counts them). Made on the GUI
// thread, asking no device; each list keeps its first entries (the totals
// count them all), so a million rows to write make no million texts.
class WriteSummary
{
    Q_DECLARE_TR_FUNCTIONS(WriteSummary)

public:
    // One row to look at.
    struct Entry
    {
        int table = 0;  // index into the models given
        int row = 0;    // the model's row
        int column = 0; // the cell to show
        QString record; // the record number the grid shows
        QString title;  // the row's first cell (a goods name)
        QString text;   // what is wrong, or what the write changes
    };
    struct Table
    {
        QString name;
        int rowsToWrite = 0;
        int invalidRows = 0;
        int repeatedBarcodes = 0;
        int clearedRows = 0; // rows the device holds that the write empties
    };

    // The entries kept for each kind (for the changed rows, of each table);
    // the totals count them all.
    static constexpr int maxEntries = 1000;

    explicit WriteSummary(const QVector<AbstractTableModel *> &models);

    bool hasWarnings() const { return invalidTotal > 0 || repeatTotal > 0; }
    bool hasInvalidRows() const { return invalidTotal > 0; }
    const QVector<Table> &tables() const { return perTable; }
    int rowsToWriteTotal() const;
    // Ordered by table and row; at most maxEntries.
    const QVector<Entry> &invalidRows() const { return invalid; }
    int invalidRowTotal() const { return invalidTotal; }
    // One entry per row holding a repeated barcode, the rows of one barcode
    // together; at most maxEntries.
    const QVector<Entry> &repeatedBarcodeRows() const { return repeated; }
    // Repeated barcodes (not rows).
    int repeatedBarcodeTotal() const { return repeatTotal; }
    // Rows of the device the write empties (a list's record a file left
    // out), with the values they lose; at most maxEntries.
    const QVector<Entry> &clearedRows() const { return cleared; }
    int clearedRowTotal() const { return clearedTotal; }
    // The rows the write sends, each with its changes ("«Цена»: 100,00 → 83,50";
    // a password or PIN only «изменён»); at most maxEntries of each table.
    const QVector<Entry> &changedRows() const { return changed; }

private:
    void look(int table, AbstractTableModel *model);
    static Entry entry(int table, const AbstractTableModel *model, int row, int column, const QString &text);

    QVector<Table> perTable;
    QVector<Entry> invalid;
    QVector<Entry> repeated;
    QVector<Entry> cleared;
    QVector<Entry> changed;
    int invalidTotal = 0;
    int repeatTotal = 0;
    int clearedTotal = 0;
};

#endif // WRITESUMMARY_H
