#ifndef TABLEOPERATIONS_H
#define TABLEOPERATIONS_H

#include "core/device/deviceinfo.h"
#include "core/table/operationresult.h"
#include "core/table/tableinfo.h"
#include "core/tasks/tabletasks.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <functional>

class AbstractTableModel;
class GroupProgressDialog;
class MainWindow;
class QDialog;

// The five table commands of the main window (read, write, save, open,
// clear) and the plus button's append: each runs its task (TableTasks) as one
// background task on the global thread pool while a modal progress dialog
// shows, then reports a failure in an error box.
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
    // After a read or a write the user stopped: `partText` names the table
    // the stop cut short (%1), `notReachedText` lists those not reached
    // (and, with `counts`, that had something to do).
    void reportStopped(const QString &title, const QString &lead, const QString &partText,
                       const QString &notReachedText, const QVector<AbstractTableModel *> &tables,
                       const TaskProgress &progress,
                       const std::function<bool(AbstractTableModel *)> &counts = {});

    MainWindow *window;
    QPointer<GroupProgressDialog> countedDialog;
    std::atomic_bool readCanceled{false};
    std::atomic_bool connectCanceled{false};
    bool running = false;
};

#endif // TABLEOPERATIONS_H
