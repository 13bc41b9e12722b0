#include "grid/groupprogressdialog.h"
#include "ui_groupprogressdialog.h"

#include "core/table/abstracttablemodel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>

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

    // Cancel goes through closeEvent, like Escape and the close button.
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);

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

void GroupProgressDialog::setText(const QString &text)
{
    ui->lbValues->setText(text);
}

void GroupProgressDialog::setCancellable(bool cancellable)
{
    ui->buttonBox->setVisible(cancellable);
    adjustSize();
}

void GroupProgressDialog::setTables(QVector<TableInfo> tables)
{
    this->tables = std::move(tables);
    tableIndex = 0;
    doneInTable = 0;
    showProgress();
    takeCountedSteps();
}

void GroupProgressDialog::followSteps(AbstractTableModel *model)
{
    // The functor owns the counter and the dialog is not the connection's
    // context: a step emitted on the worker while the dialog is being deleted
    // touches neither the dialog nor anything it frees.
    auto counter = std::make_shared<std::atomic_int>(0);
    counters << counter;
    stepLinks << connect(
        model, &AbstractTableModel::step, model, [counter] { counter->fetch_add(1); }, Qt::DirectConnection);
    if (!countTimer.isActive())
        countTimer.start();
}

void GroupProgressDialog::nextItem()
{
    if (tables.isEmpty()) {
        advance(0, 1);
        return;
    }
    // Without a model to tell whose step it is, a table is left once its
    // count is reached; an empty table is passed over.
    int table = tableIndex;
    const int count = tables.at(table).count;
    if (count != TableInfo::Unknown && doneInTable >= count) {
        while (table + 1 < tables.size()) {
            ++table;
            if (tables.at(table).count != 0)
                break;
        }
    }
    advance(table, 1);
}

void GroupProgressDialog::takeCountedSteps()
{
    // Steps stay counted until the tables are known, so that each lands on
    // its own table. The tables are read one after another: taking them in
    // list order keeps the order they happened in.
    if (tables.isEmpty() && !counters.isEmpty())
        return;
    for (int table = 0; table < counters.size(); ++table) {
        const int steps = counters.at(table)->exchange(0);
        if (steps > 0)
            advance(qMin(table, tables.size() - 1), steps);
    }
}

void GroupProgressDialog::advance(int table, int steps)
{
    doneTotal += steps;
    if (!tables.isEmpty()) {
        if (table > tableIndex) {
            tableIndex = table;
            doneInTable = 0;
        }
        // A late step of an earlier table only adds to the total.
        if (table == tableIndex)
            doneInTable += steps;
    }
    showProgress();
}

bool GroupProgressDialog::byTables() const
{
    for (const TableInfo &table : tables) {
        if (table.count == TableInfo::Unknown)
            return true;
    }
    return false;
}

// A bar ignores a value above its maximum: the value stops there. A busy bar
// (maximum 0) stays busy.
static void setBar(QProgressBar *bar, int value, int maximum)
{
    bar->setMaximum(qMax(maximum, 0));
    bar->setValue(maximum > 0 ? qMin(value, maximum) : 0);
}

void GroupProgressDialog::showProgress()
{
    if (tables.isEmpty()) {
        setBar(ui->progressTables, doneTotal, 0);
        return;
    }
    const TableInfo &table = tables.at(tableIndex);
    if (table.count == TableInfo::Unknown) {
        ui->lbValues->setText(tr("%1 — записей: %2").arg(table.name).arg(doneInTable));
        setBar(ui->progressValues, 0, 0);
    } else {
        ui->lbValues->setText(tr("%1 — записей: %2 из %3").arg(table.name).arg(doneInTable).arg(table.count));
        setBar(ui->progressValues, doneInTable, table.count);
    }
    if (byTables()) {
        // A table of unknown length has no share of a record total: count
        // the tables done instead.
        ui->lbTables->setText(tr("Всё (таблица %1 из %2):").arg(tableIndex + 1).arg(tables.size()));
        setBar(ui->progressTables, finished ? tables.size() : tableIndex, tables.size());
    } else {
        int total = 0;
        for (const TableInfo &info : qAsConst(tables))
            total += info.count;
        ui->lbTables->setText(tr("Всё:"));
        setBar(ui->progressTables, finished ? total : doneTotal, total);
    }
}

void GroupProgressDialog::finish()
{
    countTimer.stop();
    takeCountedSteps();
    finished = true;
    showProgress();
    ui->progressTables->setValue(ui->progressTables->maximum());
    close();
}

void GroupProgressDialog::closeEvent(QCloseEvent *event)
{
    // A full overall bar means the work is done, only finish has not come yet.
    const QProgressBar *bar = ui->progressTables;
    const bool complete = finished || (bar->maximum() > 0 && bar->value() >= bar->maximum() && !byTables());
    if (!complete)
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
