/*
 * Shows one progress bar and turns the ways of closing the dialog into at most one cancel request.
 * The Cancel button and Escape reach reject() directly, the close button through closeEvent().
 * finish() ends the dialog by the same close path, so the finished flag tells an ended operation
 * from a cancelled one.
 */
#include "grid/progressdialog.h"
#include "ui_progressdialog.h"

#include <QCloseEvent>
#include <QPushButton>

ProgressDialog::ProgressDialog(const QString &title, const QString &text, int maximum, QWidget *parent)
    : QDialog(parent), ui(new Ui::ProgressDialog)
{
    ui->setupUi(this);
    setWindowTitle(title);
    ui->label->setText(text);

    ui->progressBar->setRange(0, maximum);
    ui->progressBar->setValue(0);

    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ProgressDialog::reject);
    ui->buttonBox->hide();

    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    adjustSize();
}

ProgressDialog::~ProgressDialog()
{
    delete ui;
}

void ProgressDialog::setCancellable(bool cancellable)
{
    this->cancellable = cancellable;
    ui->buttonBox->setVisible(cancellable);
    adjustSize();
}

bool ProgressDialog::isCancelRequested() const
{
    return cancelRequested;
}

void ProgressDialog::setValue(int progress)
{
    ui->progressBar->setValue(progress);
}

void ProgressDialog::finish()
{
    // The flag comes before close(), or a cancellable dialog would take its own end for a cancel.
    // Filling the bar gets the close past the check in closeEvent() that keeps a counting bar
    // open.
    finished = true;
    ui->progressBar->setValue(ui->progressBar->maximum());
    close();
}

void ProgressDialog::reject()
{
    if (cancellable && !finished && !cancelRequested) {
        // Set before the signal, so a slot that asks isCancelRequested() already gets true.
        cancelRequested = true;
        emit canceled();
    }
    QDialog::reject();
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    if (cancellable && !finished) {
        // The close button cancels like the Cancel button.
        event->ignore();
        reject();
        return;
    }
    // A bar that is still counting stays; a busy bar (maximum 0) may always be closed.
    if (ui->progressBar->value() < ui->progressBar->maximum()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
