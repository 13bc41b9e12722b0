#ifndef TABLETASKS_H
#define TABLETASKS_H

#include "core/table/abstracttablemodel.h"
#include "core/table/operationresult.h"
#include "core/table/tableinfo.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class AbstractTableModel;

// How far a read or a write got, for the word after a cancel or a failure.
struct TaskProgress
{
    int started = 0;   // tables whose work began
    int completed = 0; // of those, tables done to their end before any cancel
};

// The table operations themselves, with no window: each runs its device or
// file work on the calling thread (the front ends run them on a worker) and
// answers how it went. The window and the command line both call them; a
// model's messages during a write (showMessage, closeMessage, showError) are
// its own signals, which each front end connects.
class TableTasks
{
    Q_DECLARE_TR_FUNCTIONS(TableTasks)

public:
    // How an open takes a table's section.
    enum class OpenMode {
        Replace,  // the file's rows replace the table, every row a change
        OverRead, // the file's rows are edits over what was read from the device
        // Over what was read where a table holds the device's rows, in place
        // of the rows elsewhere: a change is only what differs from the device.
        OverReadWhereKnown,
    };

    // With `announce`, the read first counts the selected tables and hands
    // the list over before reading; `progress` learns how far it got.
    static OperationResult readTask(const QVector<AbstractTableModel *> &models, ReadMode mode,
                                    const std::atomic_bool *canceled,
                                    const std::function<void(const QVector<TableInfo> &)> &announce = {},
                                    TaskProgress *progress = nullptr);
    // Writes the changed rows of every model, then has the device take them.
    // Every table learns what the device takes before the first command;
    // rows past it are left out, each table's in one warning.
    // A model marked with markWriteStopped ends the write after its current
    // record; no table starts after it. `starting` learns of each table
    // before its write begins (on the task's thread).
    static OperationResult writeTask(const QVector<AbstractTableModel *> &models,
                                     TaskProgress *progress = nullptr,
                                     const std::function<void(AbstractTableModel *)> &starting = {});
    static OperationResult saveTask(const QVector<AbstractTableModel *> &models, const QString &path);
    // What the first step of an open found in a file.
    struct TableFile
    {
        QList<QStringList> rows;
        // Each line the tables cannot take, prefixed with its table's name.
        QStringList badLines;
        // The same, in a few lines per table, for a box.
        QString badText;
        // Data rows the tables take from it.
        int usableRows = 0;
        // The tables whose section the file holds: an open changes no other.
        QVector<const AbstractTableModel *> found;
        // The file as one table read it from its bytes, and that table.
        std::shared_ptr<AbstractTableModel::StreamedFile> streamed;
        const AbstractTableModel *streamer = nullptr;
        // The cells a spreadsheet rewrote (rewritesTask); an import over a
        // read keeps the device's values there unless `takeRewrites`.
        QVector<FileRewrite> rewrites;
        bool takeRewrites = false;
    };
    // Reads the table file and finds what its tables cannot take; refuses a
    // file of the other platform. Changes no table.
    static OperationResult loadTask(const QVector<AbstractTableModel *> &models, const QString &path,
                                    TableFile *file);
    // Finds the cells of a loaded file that an open in `mode` would change
    // only as a spreadsheet rewrites values, into file->rewrites. Changes no table.
    static OperationResult rewritesTask(const QVector<AbstractTableModel *> &models, TableFile *file,
                                        OpenMode mode);
    // Takes the rows of a loaded file into the tables whose section it holds,
    // leaving out the lines they cannot take; the other tables stay as they are.
    static OperationResult importTask(const QVector<AbstractTableModel *> &models, TableFile *file,
                                      OpenMode mode);
    // Both; a file with lines the tables cannot take changes nothing unless
    // `skipBadLines`. Over a read, the cells a spreadsheet rewrote keep the
    // device's values (each named in the result's warnings) unless `takeRewrites`.
    static OperationResult openTask(const QVector<AbstractTableModel *> &models, const QString &path,
                                    OpenMode mode = OpenMode::Replace, bool skipBadLines = false,
                                    bool takeRewrites = false);
    // The cells a spreadsheet rewrote, for the user: kept as in the device,
    // or `taken` from the file.
    static QString rewritesText(const QVector<FileRewrite> &rewrites, bool taken);
    static OperationResult clearTask();
    static OperationResult appendTask(AbstractTableModel *model);

    static bool takesPart(const AbstractTableModel *model, ReadMode mode);
    // The table named at the start of a sentence: «Таблица товаров», or
    // Таблица «Пользователи» for a name that does not say it is a table.
    static QString sentenceName(const AbstractTableModel *model);
    // Runs `body`, turning a failure that leaves it into the result.
    static OperationResult guarded(const std::function<void()> &body);
};

#endif // TABLETASKS_H
