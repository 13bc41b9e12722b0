#ifndef CLICOMMAND_H
#define CLICOMMAND_H

#include "cli/clioptions.h"
#include "cli/cliprogress.h"
#include "core/device/deviceinfo.h"
#include "core/table/operationresult.h"
#include "core/tasks/tabletasks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QVector>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

class AbstractTableModel;
class CliInterrupt;

// One command of the command line on one device: connects with the given or
// stored settings, runs the window's table tasks on a worker thread while
// this thread's event loop takes the models' changes, and says what happened
// on stderr (reports on stdout). Needs a QCoreApplication, no widgets.
class CliCommand : public QObject
{
    Q_OBJECT

public:
    enum ExitCode { Success = 0, DeviceFailed = 1, BadUsage = 2, Warnings = 3, Interrupted = 130 };

    explicit CliCommand(const CliOptions &options, QObject *parent = nullptr);
    ~CliCommand() override;

    // Runs the command and answers the process's exit code.
    int run();

    // The key --tables knows a model by (goods, users, …).
    static QString tableKey(const AbstractTableModel *model);

private:
    // What one table went through, for the result line.
    struct TableReport
    {
        QString key;
        int read = -1;
        int written = -1;
        int added = -1;
        int changed = -1;
        int unchanged = -1;
    };

    int execute(const QString &json);
    // The settings text the command connects with, checked; 0 or the exit code.
    int loadSettings(QString *json);
    int applySettings(const QString &json);
    void closeDevice();
    int connectDevice();
    void createModels();
    QVector<AbstractTableModel *> selectedModels();
    // The selected tables that have a section in the table file.
    QVector<AbstractTableModel *> fileTables();

    int info();
    int read();
    int write();
    int sync();
    int clear();
    int prices();

    // Reads the tables one by one; the code of the first failure, or 0.
    int readTables(const QVector<AbstractTableModel *> &tables);
    // `found`: the tables whose section the file holds (the others stay as they were).
    int openFile(const QVector<AbstractTableModel *> &tables, TableTasks::OpenMode mode,
                 QVector<const AbstractTableModel *> *found = nullptr);
    int writeTables(const QVector<AbstractTableModel *> &tables);
    // Rows past the records the device takes: listed, and the command ends
    // before anything is written, unless --skip-bad-rows leaves them out.
    int checkCapacity(const QVector<AbstractTableModel *> &tables);
    int saveFile(const QVector<AbstractTableModel *> &tables, const QString &path);

    // Runs `task` on the worker and waits, keeping this thread's events going.
    OperationResult runTask(std::function<OperationResult()> task);
    void onInterrupt();

    // Lines on stderr: a table's message carries the table's name.
    void say(const QString &text);
    void sayFor(const AbstractTableModel *model, const QString &text);
    void warnFor(const AbstractTableModel *model, const QString &text);
    int fail(int code, const QString &text);
    // The reports on stdout, or stderr when stdout carries the result line.
    void report(const QString &text);
    TableReport &reportOf(const AbstractTableModel *model);
    // The result line; with a negative code, a line of the counts so far
    // marked "partial" (only with --result-json).
    void printResult(int code);
    void printPartial();

    CliOptions options;
    CliInterrupt *interrupt = nullptr;
    std::atomic_bool canceled{false};
    std::unique_ptr<CliProgress> progress;
    DeviceInfo device;
    QVector<AbstractTableModel *> models;
    QHash<const AbstractTableModel *, int> reportIndex;
    QVector<TableReport> reports;
    // Rows written per table, counted from the models' steps on the worker.
    QHash<const AbstractTableModel *, std::shared_ptr<std::atomic_int>> steps;
    QHash<const AbstractTableModel *, bool> refused;
    QVector<AbstractTableModel *> writing; // the tables of the write under way
    QString firstMessage;
    bool warned = false;
    bool connected = false;
    // A table file is being read (no device exchange under way).
    bool readingFile = false;
    QElapsedTimer clock;
};

#endif // CLICOMMAND_H
