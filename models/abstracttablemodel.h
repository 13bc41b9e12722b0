#ifndef ABSTRACTTABLEMODEL_H
#define ABSTRACTTABLEMODEL_H

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class QTableView;

// The interface through which the main window drives every device table:
// views, reading, writing, CSV sections and progress.
//
// Threads: readFromDevice, writeToDevice, exportRows, clearTable and importRows
// run on the worker thread of a table operation; everything else on the GUI
// thread. A model changes its rows only on its own (GUI) thread; the worker
// hands rows over queued (see TableRows).
class AbstractTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual void clearTable() {}
    virtual QString tableName() const = 0;
    virtual void readFromDevice() = 0;
    virtual void importRows(const QList<QStringList> &rows) { Q_UNUSED(rows) }
    virtual void setupView(QTableView *view) = 0;
    virtual int readStepCount() = 0;
    virtual void exportRows(QList<QStringList> &rows) { Q_UNUSED(rows) }
    virtual bool writeToDevice() = 0;
    virtual int writeStepCount() = 0;
    virtual void acceptChanges() = 0;
    virtual bool isCommodityTable() const { return false; }
    virtual void markReadCanceled() {}
    virtual void setCommodityQuantity(int n) { Q_UNUSED(n) }
    virtual void appendRow() {}
    virtual void removeLastRow() {}

signals:
    // One unit of progress: a record read, a row written, exported or imported.
    void step();
    void showMessage(const QString &title, const QString &text);
    void showError(const QString &text);
    void closeMessage();
};

#endif // ABSTRACTTABLEMODEL_H
