#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "core/table/operationresult.h"
#include "core/table/tablecounts.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QVector>

#include <functional>

class AbstractTableModel;
class FindBar;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;
class TableOperations;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    using OperationResult = ::OperationResult;
    using ReadMode = ::ReadMode;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QTableView *tableView(int index) const;
    // Shows table `table`'s row `row` (a row of the model) at `column`: its
    // tab, the cell current and in sight.
    void showRow(int table, int row, int column = 0);
    // The find bar above the grid of tab `index`.
    FindBar *findBar(int index) const;
    QString deviceText() const;
    // The counts of the current table shown in the status bar.
    QString countsText() const;

    // Address behind the link of the box shown when no driver is installed.
    static QString driverDownloadUrl();

    // Makes the tables of a device that answered, their parent given;
    // createTableModels() unless set (tests set tables of their own).
    using TableFactory = std::function<QVector<AbstractTableModel *>(bool platform50, QObject *parent)>;
    void setTableFactory(const TableFactory &factory);

public slots:
    void onConnectTriggered(bool enableConnect);
    void onOpenTriggered();
    void onSaveTriggered();
    void onAboutTriggered();
    void onWriteTriggered();
    void onClearTriggered();
    void onOpenTools();
    void showMessageBox(const QString &title, const QString &text);
    void showErrorBox(const QString &text);
    void exitMessageBox();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createModels(bool platform50);
    // The "Правка" menu: the editing commands, then find, find next and
    // previous, go to a record.
    void createEditMenu();
    // After a read, an open or a clear: every table shows its rows by its
    // filters and its sort again.
    void reapplyFilters();
    void freezeTables();
    void updateActions();
    void checkDriver();
    void readTables(ReadMode mode);
    // Writes after the summary.
    void writeTables();
    bool applyStoredDriverSettings();

    // What is about to leave the rows changed and not written behind.
    enum class Leaving { Close, Disconnect, Read, Open, Clear };
    // Asks what to do with the rows of `tables` (all tables when empty)
    // changed and not written before they are left; true when the caller
    // may go on.
    bool confirmUnwritten(Leaving reason, const QVector<AbstractTableModel *> &tables = {});
    // Reads after asking about unwritten changes of the tables it replaces.
    void askAndRead(ReadMode mode);
    // The summary before a write that changes rows; true when the write may start.
    bool confirmWrite();
    int changedRowTotal() const;
    // A cell editor still open hands its value to the model.
    void commitOpenEditor();
    // Watches the table of the current tab for the counts in the status bar.
    void followCurrentTable();
    void updateCounts();
    void scheduleCounts();
    // Tool buttons show their text only when the window is wide enough.
    void fitToolBar();
    void setFirstGeometry();

    Ui::MainWindow *ui;
    QVector<AbstractTableModel *> models;
    TableFactory tableFactory;
    QToolButton *readButton = nullptr;
    bool clearSupported = false;
    QString serialNumber;
    QMessageBox messageBox;
    int commodityQuantity = 0; // 0: every record the device holds
    QLabel *deviceLabel = nullptr;
    TableOperations *operations = nullptr;
    QLabel *countsLabel = nullptr;
    TableCounts counts;
    QTimer countsTimer;
    QVector<QMetaObject::Connection> shownLinks;
};

#endif // MAINWINDOW_H
