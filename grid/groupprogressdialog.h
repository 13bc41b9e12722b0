#ifndef GROUPPROGRESSDIALOG_H
#define GROUPPROGRESSDIALOG_H

#include "core/table/tableinfo.h"

#include <QDialog>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>

class AbstractTableModel;

namespace Ui {
class GroupProgressDialog;
}

// Progress of an operation over several tables: one bar for all tables together
// and one for the table at hand, with a line naming that table and its count.
// A table of unknown length gets a busy bar and the count read so far; the
// overall bar then counts tables instead of records.
class GroupProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GroupProgressDialog(const QString &title, QWidget *parent = nullptr);
    ~GroupProgressDialog() override;

    // True when the user closed the dialog (Cancel, Escape, the close button)
    // before the operation ended.
    bool isCancelRequested() const;

    // Counts the step signals of the model, emitted on any thread, as records
    // of the table at the same position in the list given to setTables (the
    // n-th model followed is the n-th table). A worker only bumps the model's
    // counter (a queued call per step would cost it more than a goods
    // record); the bars catch up on a short timer and before the dialog
    // finishes. Steps counted before setTables wait for it.
    void followSteps(AbstractTableModel *model);

    // The current-table line until the first table is known (e.g. while the
    // tables are being counted).
    void setText(const QString &text);

    // Only an operation that can stop part way offers "Отмена" (a read or a
    // write can; a save runs to its end).
    void setCancellable(bool cancellable);

public slots:
    void setTables(QVector<TableInfo> tables);
    // One step of the current table; a step beyond its count moves on to the
    // next table that has records. The last table is never left.
    void nextItem();
    void finish();

private slots:
    void takeCountedSteps();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void advance(int table, int steps);
    void showProgress();
    bool byTables() const;

    Ui::GroupProgressDialog *ui;
    QVector<std::shared_ptr<std::atomic_int>> counters;
    QTimer countTimer;
    QList<QMetaObject::Connection> stepLinks;
    QVector<TableInfo> tables;
    int doneTotal = 0;
    int tableIndex = 0;
    int doneInTable = 0;
    bool finished = false;
    bool cancelRequested = false;
};

#endif // GROUPPROGRESSDIALOG_H
