#ifndef TABLEOPERATIONS_H
#define TABLEOPERATIONS_H

#include "operationresult.h"

#include <QObject>
#include <QVector>

#include <atomic>
#include <functional>

class AbstractTableModel;
class GroupProgressDialog;
class MainWindow;
class QDialog;

// The five table commands of the main window (read, write, save, open,
// clear): each runs its device or file work as one background task on the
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

    // The tasks themselves, runnable on any thread (used by the commands, and
    // by tests without dialogs).
    static OperationResult readTask(const QVector<AbstractTableModel *> &models, ReadMode mode,
                                    const std::atomic_bool *canceled);
    static OperationResult writeTask(const QVector<AbstractTableModel *> &models, MainWindow *window);
    static OperationResult saveTask(const QVector<AbstractTableModel *> &models, const QString &path);
    static OperationResult openTask(const QVector<AbstractTableModel *> &models, const QString &path);
    static OperationResult clearTask();

    static bool takesPart(const AbstractTableModel *model, ReadMode mode);

signals:
    // A write, save or open went through; the text says what was done.
    void succeeded(const QString &statusText);

private:
    // Runs the task behind the dialog and waits for it; shows a failure.
    // afterDialog runs once the dialog has closed, before the wait.
    OperationResult run(QDialog *dialog, std::function<OperationResult()> task,
                        const std::function<void()> &afterDialog = {});
    void waitForTask();
    // The group progress dialog of a command over these models, each counted
    // by `steps`; nullptr (after an error box) when counting failed.
    GroupProgressDialog *groupDialog(const QString &title, const QVector<AbstractTableModel *> &models,
                                     const std::function<int(AbstractTableModel *)> &steps);

    MainWindow *window;
    std::atomic_bool readCanceled{false};
};

#endif // TABLEOPERATIONS_H
