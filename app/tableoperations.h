#ifndef TABLEOPERATIONS_H
#define TABLEOPERATIONS_H

#include "core/device/deviceinfo.h"
#include "core/table/operationresult.h"
#include "core/table/tableinfo.h"
#include "core/tasks/tabletasks.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

class AbstractTableModel;
class GroupProgressDialog;
class QDialog;
class QWidget;

// The five table commands of the main window (read, write, save, open,
// clear) and the plus button's append: each runs its task (TableTasks) as one
// background task on the global thread pool while a modal progress dialog
// shows, then reports a failure in an error box. The dialogs and boxes are
// `window`'s; the commands work on the tables set with setModels().
class TableOperations : public QObject
{
    Q_OBJECT

public:
    explicit TableOperations(QWidget *window);

    // The tables of the device, in tab order; the caller keeps them.
    void setModels(const QVector<AbstractTableModel *> &models);

    void read(ReadMode mode);
    // Writes what is changed; the caller has had the user confirm it.
    void write();
    // `serialNumber` (the device's) names the file proposed.
    void save(const QString &serialNumber);
    void open();
    // Asks first; a reload the user asks for after it reads every table.
    void clear();
    // Appends the row the device holds next to `model`'s last row.
    void append(AbstractTableModel *model);
    // Opens the connection set in the driver and asks the device who it is,
    // on the worker behind a cancellable dialog. False (after an error box,
    // or silently when the user cancelled) when no supported device answered;
    // the caller closes the driver then.
    bool connectDevice(DeviceInfo *device);
    // A command is under way, its dialog up or its task on the worker.
    bool isRunning() const { return running; }
    // A task is still on the worker (its command may be over only once it
    // has handed over what it queued).
    bool isTaskRunning() const { return watcher.isRunning(); }

signals:
    // A write, save or open went through; the text says what was done.
    void succeeded(const QString &statusText);
    // A task has ended on the worker.
    void taskFinished();

private:
    // Runs the task behind the dialog and waits for it; shows a failure.
    // afterDialog runs once the dialog has closed, before the wait.
    // With `report` false the caller reports the result itself.
    OperationResult run(QDialog *dialog, std::function<OperationResult()> task,
                        const std::function<void()> &afterDialog = {}, bool report = true);
    void waitForTask();
    // A failure in an error box, else the warnings in one box; a long text
    // as a list. With `shownLines` (lines the user has seen listed) the
    // warnings leave out their lists of the lines a file could not give.
    void reportResult(const OperationResult &result, const QStringList &shownLines = {});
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

    QWidget *window;
    QVector<AbstractTableModel *> tableModels;
    QFutureWatcher<OperationResult> watcher;
    QPointer<GroupProgressDialog> countedDialog;
    std::atomic_bool readCanceled{false};
    std::atomic_bool connectCanceled{false};
    bool running = false;
};

#endif // TABLEOPERATIONS_H
