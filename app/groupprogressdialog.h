#ifndef GROUPPROGRESSDIALOG_H
#define GROUPPROGRESSDIALOG_H

#include "tableinfo.h"

#include <QDialog>
#include <QVector>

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

public slots:
    void setTables(QVector<TableInfo> tables);
    void nextItem();
    void finish();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::GroupProgressDialog *ui;
    QVector<TableInfo> tables;
    int doneTotal = 0;
    int tableIndex = 0;
    int doneInTable = 0;
    bool cancelRequested = false;
};

#endif // GROUPPROGRESSDIALOG_H
