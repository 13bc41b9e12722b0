#ifndef ABSTRACTTABLEMODEL_H
#define ABSTRACTTABLEMODEL_H

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

#include "core/table/filerewrite.h"
#include "core/table/sectionsink.h"
#include "core/table/viewdescription.h"

class EditHistory;
class RowStore;

// The interface through which the main window drives every device table:
// views, reading, writing, CSV sections and progress.
//
// Threads: readFromDevice, writeToDevice, exportRows, clearTable, importRows,
// acceptChanges and appendRow may run on the worker thread of a table operation;
// everything else runs on the GUI thread. A model changes its rows only on its
// own (GUI) thread: the worker hands changes over with applyReset, queued and
// without waiting (see TableRows).
class AbstractTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual void clearTable() {}
    virtual QString tableName() const = 0;
    virtual void readFromDevice() = 0;
    virtual void importRows(const QList<QStringList> &rows) { Q_UNUSED(rows) }
    // What an import of the file (as read for importRows) would take.
    struct FileCheck
    {
        int rows = 0;         // data rows of the table's section it takes
        QStringList badLines; // lines it leaves out: file line, column, value, why
        bool found = false;   // the file holds the table's section
    };
    // Any thread; changes nothing.
    virtual FileCheck checkFile(const QList<QStringList> &rows) const
    {
        Q_UNUSED(rows)
        return {};
    }
    // A file read by a table that takes its own section straight from the
    // file's bytes (a goods base of a million rows): the file's rows, with
    // that section's data rows as placeholders, and what its import takes.
    struct StreamedFile
    {
        virtual ~StreamedFile() = default;
        QList<QStringList> rows; // as readTableFile gives them, but for the placeholders
        FileCheck check;         // checkFile's answer for the table's section
    };
    // Any thread; changes nothing. Reads the table file (a device that can
    // seek) as readTableFile and checkFile would; null when the table leaves
    // the file to them (a table without such a section, or a file written
    // otherwise).
    virtual std::unique_ptr<StreamedFile> streamFile(QIODevice &file) const
    {
        Q_UNUSED(file)
        return nullptr;
    }
    // importRows of a file streamFile read, taking its rows.
    virtual void importStreamed(StreamedFile &file) { importRows(file.rows); }
    // The platform whose tables the model belongs to, as a file names it
    // ("2.5", "5.0"); empty for a table that belongs to none.
    virtual QString platformName() const { return QString(); }
    // How the grid shows and edits the table.
    virtual ViewDescription viewDescription() const { return {}; }
    // Steps a read will announce; UnknownLength when the table's length is
    // only found by reading it.
    virtual int readStepCount() = 0;
    static constexpr int UnknownLength = -1;
    virtual void exportRows(QList<QStringList> &rows) { Q_UNUSED(rows) }
    // exportRows a part at a time (the title and header first), so that a
    // table of a million rows is never held as text whole. False when the
    // sink stopped it.
    virtual bool exportSection(SectionSink &sink)
    {
        QList<QStringList> section;
        exportRows(section);
        return section.isEmpty() || sink.rows(section);
    }
    virtual bool writeToDevice() = 0;
    virtual int writeStepCount() = 0;
    virtual void acceptChanges() = 0;
    virtual bool isCommodityTable() const { return false; }
    // The table has a section in the table file: an open of a file holding
    // that section replaces its rows. A table without one, or whose section
    // the file lacks, keeps its rows (and the user's unwritten edits).
    virtual bool hasFileSection() const { return false; }
    // Where a save puts the table's section: every section of order 0 in
    // table order, then those of order 1. Sections added to the file later
    // come after the ones older files hold, so that their readers still
    // find those where they were.
    virtual int fileSectionOrder() const { return 0; }
    // A cancel of the running read, from the GUI thread at any moment. The
    // read task clears every model's cancel before its first device exchange
    // (resetReadCancel) and no read clears it after an exchange, so a cancel
    // that arrives while a table still counts its records is not lost.
    virtual void markReadCanceled() { readCancel = true; }
    void resetReadCancel() { readCancel = false; }
    // Asked by a read before each record: true when a cancel is pending. The
    // read that stops takes the cancel, so a later read starts afresh.
    bool takeReadCancel() { return readCancel.exchange(false); }
    // A stop of the running write, from any thread at any moment: the write
    // ends after the record under way and leaves the rest changed. The write
    // task clears it before the first exchange, as with the read's cancel.
    void markWriteStopped() { writeStop = true; }
    void resetWriteStop() { writeStop = false; }
    bool writeStopRequested() const { return writeStop; }
    // While set, importRows takes the file's rows as edits over the rows read
    // from the device, which stay the snapshot (a row the file leaves as the
    // device holds it is unchanged; rows past the file's last stay as read).
    // A column the file lacks keeps the device's value then.
    void setImportOverRead(bool on) { importOverRead = on; }
    bool importsOverRead() const { return importOverRead; }
    // The cells of the file that an import over what was read would change
    // only as a spreadsheet rewrites values (FileRewrite); none when nothing
    // was read. `streamed`: streamFile's answer when this table read the
    // file. Any thread; changes nothing.
    virtual QVector<FileRewrite> fileRewrites(const QList<QStringList> &file,
                                              const StreamedFile *streamed) const
    {
        Q_UNUSED(file)
        Q_UNUSED(streamed)
        return {};
    }
    // While set, an import over a read takes such cells as the file holds
    // them; otherwise they keep the device's values.
    void setTakeFileRewrites(bool on) { takeRewrites = on; }
    bool takesFileRewrites() const { return takeRewrites; }
    // The most goods records a read takes; 0 (the default) takes every
    // record the device holds.
    virtual void setCommodityQuantity(int n) { Q_UNUSED(n) }
    // The records the device takes at most, as it last reported them
    // (RecordCapacity): RecordCapacity::Unknown before it was asked, 0 when
    // the table has no such limit. A changed row past it is invalid and no
    // write sends it.
    virtual int recordCapacity() const { return 0; }
    // Asks the device for recordCapacity when it is not known yet (an open
    // with nothing read); a failure throws. On the worker, before a write's
    // first command.
    virtual void learnRecordCapacity() {}
    // The plus button: appends the row the device holds next (its empty row
    // when the device has none); a failure throws and appends nothing.
    virtual void appendRow() {}
    virtual void removeLastRow() {}
    // The device's tables were reset behind the model's back: what the model
    // knows of them is void, every row counts as changed.
    virtual void forgetSnapshot() {}
    // The user gave up the unwritten changes: the rows go back to what the
    // device holds (to nothing when nothing is known of it), the undo history
    // starts anew. On the model's own thread.
    void discardChanges();
    // The row differs from what the device holds (a write would send it);
    // never while the table holds nothing read from a device or a file.
    virtual bool isRowChanged(int row) const
    {
        Q_UNUSED(row)
        return false;
    }
    // The row holds a value the device would refuse.
    virtual bool isRowInvalid(int row) const
    {
        Q_UNUSED(row)
        return false;
    }
    // Why the row is invalid, in the user's words: the column(s) and what is
    // wrong there; empty when isRowInvalid is false.
    virtual QString rowProblem(int row) const
    {
        Q_UNUSED(row)
        return QString();
    }
    // The column holding a barcode (a goods table's); -1 when there is none.
    virtual int barcodeColumn() const { return -1; }
    struct BarcodeRepeat
    {
        QString barcode;   // as the first of its rows holds it
        QVector<int> rows; // in table order
    };
    // The barcodes that more than one row holds, in the order of their first
    // rows. Empty barcodes are none; leading zeros make no other barcode (a
    // file drops them, a BCD field holds the number). One pass, on the GUI thread.
    QVector<BarcodeRepeat> repeatedBarcodes() const;
    // Finding and sorting. A row matcher answers which columns of a row show
    // a text containing the one it was made for, ignoring case: bit c for
    // column c (the first 64 columns). It is made on the GUI thread and may
    // then run on any thread, so it tests a copy of the rows as they were
    // when it was made; rows beyond that copy match nothing.
    using RowMatcher = std::function<quint64(int row)>;
    // The default copies every cell's displayed text (data()): right for
    // the short tables; a long table overrides it with a cheaper copy.
    virtual RowMatcher textMatcher(const QString &text) const;
    // Sorts `rows` (rows of the table) by what `column` shows, ascending or
    // descending; rows that show the same keep their order. On the GUI
    // thread. The default compares the cells' data(); a long table sorts on
    // keys taken from its rows once.
    virtual void sortRows(QVector<int> &rows, int column, Qt::SortOrder order) const;
    // The cell of the first row whose barcode is `barcode` exactly; invalid
    // when none is (and in tables without barcodes).
    virtual QModelIndex barcodeCell(const QString &barcode) const
    {
        Q_UNUSED(barcode)
        return QModelIndex();
    }
    // The rows as whole states, for undo and for the device's values; none
    // for a table without them (its edits are not undone).
    virtual RowStore *rowStore() { return nullptr; }
    // The undo history of the user's edits (GUI thread); read, open and
    // clear start it anew.
    EditHistory *editHistory();
    // While set, refusals of setData go to `sink` (the last one) instead of
    // editRefused: a paste reports them together.
    void collectRefusals(QString *sink) { refusalSink = sink; }

    int changedRowCount() const { return countRows(&AbstractTableModel::isRowChanged); }
    int invalidRowCount() const { return countRows(&AbstractTableModel::isRowInvalid); }

    // Runs `change` inside one model reset on the model's own thread: at once
    // when called there, otherwise queued to it (the caller does not wait).
    void applyReset(std::function<void()> change);
    // Runs `change`, which appends `count` rows at the end, as one row
    // insertion on the model's own thread (queued from another thread). Cheaper
    // for a view than a reset when a long table arrives in batches.
    // With `mayWait`, another thread wakes the GUI thread for it only if the
    // last wake-up is a few milliseconds old (each costs the worker a system
    // call and a switch, per batch of a million-record read); the caller then
    // ends with flushChanges. Changes stay in order either way.
    void applyAppend(int count, std::function<void()> change, bool mayWait = false);
    // Runs `change`, which changes rows in place and emits dataChanged for
    // them, on the model's own thread (queued from another thread; with
    // `mayWait` as applyAppend's). A view keeps its place, as a reset would not.
    void applyUpdate(std::function<void()> change, bool mayWait = false);
    // Wakes the model's thread for every change handed over so far; any thread.
    void flushChanges();

    // What the last importRows could not take from the file (a section that
    // stopped early or was refused); empty when all went in. The open command
    // shows it after the import.
    QString importProblem() const;
    // What the last readFromDevice left out that the user must know of (a
    // read cut short by a setting); empty when the table was read whole or
    // the user stopped it. The read command shows it after the read.
    QString readProblem() const;
    // What the last exportRows left out of the file or the file lacks of the
    // device; empty when the section holds the table whole. The save command
    // shows it after the save.
    QString exportProblem() const;
    // What the last writeToDevice left out (rows past the device's
    // capacity); empty when it sent every changed row it reached.
    QString writeProblem() const;

protected:
    // setData refused a value: says why (editRefused, or to the collector).
    void refuseEdit(const QString &text);
    void setImportProblem(const QString &text);
    void setReadProblem(const QString &text);
    void setExportProblem(const QString &text);
    void setWriteProblem(const QString &text);

signals:
    // One unit of progress: a record read, a row written, exported or imported.
    void step();
    void showMessage(const QString &title, const QString &text);
    void showError(const QString &text);
    void closeMessage();
    // setData refused a value and says why. Emitted on the GUI thread; the
    // window shows it queued, once the editor has closed (a modal box inside
    // setData would run while the view is still committing the editor).
    void editRefused(const QString &text);

private:
    int countRows(bool (AbstractTableModel::*test)(int) const) const
    {
        int n = 0;
        for (int row = 0, rows = rowCount(); row < rows; ++row)
            n += (this->*test)(row) ? 1 : 0;
        return n;
    }
    // At once on the model's own thread; queued to it from any other, woken
    // at once when `urgent`, otherwise at most once per wake-up interval.
    // Row `row`'s barcode without its leading zeros; `holder` keeps the text.
    QStringView barcodeKey(int row, QString *holder) const;
    void runOnOwnThread(std::function<void()> work, bool urgent = true);
    // Queues `work` (if any) for runPending and wakes the model's thread when due.
    void handOver(std::function<void()> work, bool urgent);
    void runPending();

    enum Problem { ImportProblem, ReadProblem, ExportProblem, WriteProblem, ProblemCount };
    QString problem(Problem kind) const;
    void setProblem(Problem kind, const QString &text);

    std::atomic_bool readCancel{false};
    std::atomic_bool writeStop{false};
    std::atomic_bool importOverRead{false};
    std::atomic_bool takeRewrites{false};

    EditHistory *history = nullptr;
    QString *refusalSink = nullptr;

    mutable QMutex problemMutex;
    QString problems[ProblemCount];

    // Changes handed over by another thread, in order, for runPending.
    QMutex pendingMutex;
    QVector<std::function<void()>> pending;
    bool wakeUpPosted = false;
    QElapsedTimer sinceWakeUp;
};

#endif // ABSTRACTTABLEMODEL_H
