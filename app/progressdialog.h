#ifndef PROGRESSDIALOG_H
#define PROGRESSDIALOG_H

#include <QDialog>

namespace Ui {
class ProgressDialog;
}

// One progress bar under a fixed text; with maximum 0 a busy indicator.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    ProgressDialog(const QString &title, const QString &text, int maximum, QWidget *parent = nullptr);
    ~ProgressDialog() override;

signals:
    void canceled();

public slots:
    void setValue(int progress);
    void finish();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::ProgressDialog *ui;
};

#endif // PROGRESSDIALOG_H
