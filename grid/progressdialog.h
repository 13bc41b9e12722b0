#ifndef PROGRESSDIALOG_H
#define PROGRESSDIALOG_H

#include <QDialog>

namespace Ui {
class ProgressDialog;
}

// One progress bar under a text; with maximum 0 a busy indicator. A
// cancellable dialog offers "Отмена": Cancel, Escape and the close button
// then close it as a cancel request, which the operation behind it reads.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    ProgressDialog(const QString &title, const QString &text, int maximum, QWidget *parent = nullptr);
    ~ProgressDialog() override;

    void setCancellable(bool cancellable);
    bool isCancelRequested() const;

signals:
    void canceled();

public slots:
    void setValue(int progress);
    void finish();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::ProgressDialog *ui;
    bool cancellable = false;
    bool finished = false;
    bool cancelRequested = false;
};

#endif // PROGRESSDIALOG_H
