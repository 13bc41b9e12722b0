#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "operationresult.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QMessageBox>
#include <QVector>

class AbstractTableModel;
class QLabel;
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
    QString deviceText() const;

    // Address behind the link of the box shown when no driver is installed.
    static QString driverDownloadUrl();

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

private:
    friend class TableOperations;
    friend class TestMainWindow;
    friend class TestTableOperations;
    friend class TestAppEmulator;

    void createModels(bool platform50);
    void freezeTables();
    void updateActions();
    void checkDriver();
    void readTables(ReadMode mode);
    bool applyStoredDriverSettings();

    Ui::MainWindow *ui;
    QVector<AbstractTableModel *> models;
    QFutureWatcher<OperationResult> watcher;
    QToolButton *readButton = nullptr;
    bool clearSupported = false;
    QString serialNumber;
    QMessageBox messageBox;
    int commodityQuantity = 500;
    QLabel *deviceLabel = nullptr;
    TableOperations *operations = nullptr;
};

#endif // MAINWINDOW_H
