#ifndef GROUPPROGRESSDIALOG_H
#define GROUPPROGRESSDIALOG_H

#include "tableinfo.h"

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
// and one for the table at hand, advanced by one step signal at a time.
class GroupProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GroupProgressDialog(const QString &title, QWidget *parent = nullptr);
    ~GroupProgressDialog() override;

    // True when the user closed the dialog before the overall bar was full.
    bool isCancelRequested() const;

    // Counts the model's step signals, emitted on any thread, as items of this
    // dialog. A worker only bumps a counter (a queued call per step would cost
    // it more than a goods record); the bars catch up on a short timer and
    // before the dialog finishes.
    void followSteps(AbstractTableModel *model);

public slots:
    void setTables(QVector<TableInfo> tables);
    void nextItem();
    void finish();

private slots:
    void takeCountedSteps();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void advance(int steps);

    Ui::GroupProgressDialog *ui;
    std::shared_ptr<std::atomic_int> countedSteps = std::make_shared<std::atomic_int>(0);
    QTimer countTimer;
    QList<QMetaObject::Connection> stepLinks;
    QVector<TableInfo> tables;
    int doneTotal = 0;
    int tableIndex = 0;
    int doneInTable = 0;
    bool cancelRequested = false;
};

#endif // GROUPPROGRESSDIALOG_H
