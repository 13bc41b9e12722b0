/*
 * Shows a progress bar under a text and ignores close events while the bar is below its maximum,
 * so the owner ends it through finish().
 */
#include "progressdialog.h"
#include "ui_progressdialog.h"

#include <QCloseEvent>

ProgressDialog::ProgressDialog(const QString &title, const QString &text, int maximum, QWidget *parent)
    : QDialog(parent), ui(new Ui::ProgressDialog)
{
    ui->setupUi(this);
    setWindowTitle(title);
    ui->label->setText(text);

    ui->progressBar->setRange(0, maximum);
    // A new bar's value is -1; without this a busy bar would count as unfinished in closeEvent().
    ui->progressBar->setValue(0);

    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    adjustSize();
}

ProgressDialog::~ProgressDialog()
{
    delete ui;
}

void ProgressDialog::setValue(int progress)
{
    ui->progressBar->setValue(progress);
}

void ProgressDialog::finish()
{
    // Filled first, or closeEvent() would ignore the close() that follows.
    ui->progressBar->setValue(ui->progressBar->maximum());
    close();
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    // A bar that is still counting stays; a busy bar (maximum 0) may always be closed.
    if (ui->progressBar->value() < ui->progressBar->maximum()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
