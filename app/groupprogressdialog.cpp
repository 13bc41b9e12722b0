#include "groupprogressdialog.h"
#include "ui_groupprogressdialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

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
}

GroupProgressDialog::~GroupProgressDialog()
{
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

void GroupProgressDialog::nextItem()
{
    ++doneTotal;
    ++doneInTable;
    // A step with no table list has no current table to show.
    if (!tables.isEmpty()) {
        // A table is left only on the step after its last announced one; the
        // last table is never left, however many steps arrive.
        if (doneInTable > tables.at(tableIndex).count && tableIndex + 1 < tables.size()) {
            ++tableIndex;
            doneInTable = 0;
            ui->progressValues->setMaximum(tables.at(tableIndex).count);
        }
        const TableInfo &table = tables.at(tableIndex);
        ui->progressValues->setValue(doneInTable);
        ui->lbValues->setText(
            QStringLiteral("%1 (%2/%3):").arg(table.name).arg(doneInTable + 1).arg(table.count));
    }
    ui->progressTables->setValue(doneTotal);
}

void GroupProgressDialog::finish()
{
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
