#ifndef TABLEOPERATIONS_H
#define TABLEOPERATIONS_H

#include "operationresult.h"
#include "tableinfo.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <functional>

class AbstractTableModel;
class GroupProgressDialog;
class MainWindow;
class QDialog;

// What a connection learns of the device.
struct DeviceInfo
{
    int modelCode = 0;
    QString modelName;
    QString serialNumber;
    bool platform50 = false;
};

// How far a read got, for the word after a cancel.
struct ReadProgress
{
    int started = 0;   // tables whose read began
    int completed = 0; // of those, tables read to their end before any cancel
};

// The five table commands of the main window (read, write, save, open,
// clear) and the plus button's append: each runs its device or file work as one background task on the
// global thread pool while a modal progress dialog shows, then reports a
// failure in an error box.
class TableOperations : public QObject
{
    Q_OBJECT

public:
    explicit TableOperations(MainWindow *window);

    void read(ReadMode mode);
    void write();
    void save();
    void open();
    void clear();
    // Appends the row the device holds next to `model`'s last row.
    void append(AbstractTableModel *model);
    // Opens the connection set in the driver and asks the device who it is,
    // on the worker behind a cancellable dialog. False (after an error box,
    // or silently when the user cancelled) when no supported device answered;
    // the caller closes the driver then.
    bool connectDevice(DeviceInfo *device);
    bool isRunning() const { return running; }

    // The tasks themselves, runnable on any thread (used by the commands, and
    // by tests without dialogs).
    // With `announce`, the read first counts the selected tables and hands
    // the list over before reading; `progress` learns how far it got.
    static OperationResult readTask(const QVector<AbstractTableModel *> &models, ReadMode mode,
                                    const std::atomic_bool *canceled,
                                    const std::function<void(const QVector<TableInfo> &)> &announce = {},
                                    ReadProgress *progress = nullptr);
    static OperationResult writeTask(const QVector<AbstractTableModel *> &models, MainWindow *window);
    static OperationResult saveTask(const QVector<AbstractTableModel *> &models, const QString &path);
    static OperationResult openTask(const QVector<AbstractTableModel *> &models, const QString &path);
    static OperationResult clearTask();
    static OperationResult appendTask(AbstractTableModel *model);
    static OperationResult connectTask(DeviceInfo *device, const std::atomic_bool *canceled);

    static bool takesPart(const AbstractTableModel *model, ReadMode mode);

signals:
    // A write, save or open went through; the text says what was done.
    void succeeded(const QString &statusText);

private:
    // Runs the task behind the dialog and waits for it; shows a failure.
    // afterDialog runs once the dialog has closed, before the wait.
    // With `report` false the caller reports the result itself.
    OperationResult run(QDialog *dialog, std::function<OperationResult()> task,
                        const std::function<void()> &afterDialog = {}, bool report = true);
    void waitForTask();
    // The group progress dialog of a command over these models, each counted
    // by `steps` (on the GUI thread: no device exchange there). Without
    // `steps` the task counts and hands the tables over with announce().
    GroupProgressDialog *groupDialog(const QString &title, const QVector<AbstractTableModel *> &models,
                                     const std::function<int(AbstractTableModel *)> &steps = {});
    // Hands a table list counted on the worker to the dialog, queued; dropped
    // when the dialog has gone.
    void announce(const QVector<TableInfo> &tables);
    void reportCanceledRead(const QVector<AbstractTableModel *> &selected, const ReadProgress &progress);

    MainWindow *window;
    QPointer<GroupProgressDialog> countedDialog;
    std::atomic_bool readCanceled{false};
    std::atomic_bool connectCanceled{false};
    bool running = false;
};

#endif // TABLEOPERATIONS_H
