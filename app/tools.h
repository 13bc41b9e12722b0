#ifndef TOOLS_H
#define TOOLS_H

#include <QDialog>

namespace Ui {
class Tools;
}

// The settings dialog: the number of goods records the goods base table reads.
class Tools : public QDialog
{
    Q_OBJECT

public:
    explicit Tools(QWidget *parent = nullptr);
    ~Tools() override;

    int quantity() const;
    void setQuantity(int quantity);

public slots:
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

private:
    Ui::Tools *ui;
};

#endif // TOOLS_H
