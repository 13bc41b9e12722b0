#include "groupprogressdialog.h"
#include "ui_groupprogressdialog.h"

#include "models/abstracttablemodel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>

GroupProgressDialog::GroupProgressDialog(const QString &title, QWidget *parent)
    : QDialog(parent), ui(new Ui::GroupProgressDialog)
{
    ui->setupUi(this);
    setWindowTitle(title);

    // Busy indicators until setTables gives the real maxima.
    ui->progressTables->setRange(0, 0);
    ui->progressTables->setValue(0);
    ui->progressValues->setRange(0, 0);
    ui->progressValues->setValue(0);

    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    adjustSize();

    countTimer.setInterval(40);
    connect(&countTimer, &QTimer::timeout, this, &GroupProgressDialog::takeCountedSteps);
}

GroupProgressDialog::~GroupProgressDialog()
{
    for (const QMetaObject::Connection &link : qAsConst(stepLinks))
        disconnect(link);
    delete ui;
}

bool GroupProgressDialog::isCancelRequested() const
{
    return cancelRequested;
}

void GroupProgressDialog::setTables(QVector<TableInfo> tables)
{
    this->tables = std::move(tables);
    int total = 0;
    for (const TableInfo &table : qAsConst(this->tables))
        total += table.count;
    ui->progressTables->setMaximum(total);
    if (total > 0)
        ui->progressValues->setMaximum(this->tables.first().count);
}

void GroupProgressDialog::followSteps(AbstractTableModel *model)
{
    // The functor owns the counter and the dialog is not the connection's
    // context: a step emitted on the worker while the dialog is being deleted
    // touches neither the dialog nor anything it frees.
    stepLinks << connect(
        model, &AbstractTableModel::step, model, [counter = countedSteps] { counter->fetch_add(1); },
        Qt::DirectConnection);
    if (!countTimer.isActive())
        countTimer.start();
}

void GroupProgressDialog::nextItem()
{
    advance(1);
}

void GroupProgressDialog::takeCountedSteps()
{
    const int steps = countedSteps->exchange(0);
    if (steps > 0)
        advance(steps);
}

// A bar ignores a value above its maximum; one step at a time it would have
// stopped at the maximum, so a jump of several steps stops there too. A busy
// bar (maximum 0) takes any value.
static void setBarValue(QProgressBar *bar, int value)
{
    bar->setValue(bar->maximum() > 0 ? qMin(value, bar->maximum()) : value);
}

void GroupProgressDialog::advance(int steps)
{
    // A step with no table list has no current table to show.
    if (tables.isEmpty()) {
        doneTotal += steps;
        setBarValue(ui->progressTables, doneTotal);
        return;
    }
    const int tableBefore = tableIndex;
    for (int i = 0; i < steps; ++i) {
        ++doneTotal;
        ++doneInTable;
        // A table is left only on the step after its last announced one; the
        // last table is never left, however many steps arrive.
        if (doneInTable > tables.at(tableIndex).count && tableIndex + 1 < tables.size()) {
            ++tableIndex;
            doneInTable = 0;
        }
    }
    const TableInfo &table = tables.at(tableIndex);
    if (tableIndex != tableBefore)
        ui->progressValues->setMaximum(table.count);
    setBarValue(ui->progressValues, doneInTable);
    ui->lbValues->setText(QStringLiteral("%1 (%2/%3):").arg(table.name).arg(doneInTable + 1).arg(table.count));
    setBarValue(ui->progressTables, doneTotal);
}

void GroupProgressDialog::finish()
{
    countTimer.stop();
    takeCountedSteps();
    ui->progressTables->setValue(ui->progressTables->maximum());
    close();
}

void GroupProgressDialog::closeEvent(QCloseEvent *event)
{
    if (ui->progressTables->value() < ui->progressTables->maximum())
        cancelRequested = true;
    QDialog::closeEvent(event);
    event->accept();
}

void GroupProgressDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through closeEvent so that it counts as a cancel request.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
