#ifndef TOOLS_H
#define TOOLS_H

#include <QDialog>

class QLabel;

namespace Ui {
class Tools;
}

// The settings dialog: the number of goods records the goods base table of a
// platform 5.0 device reads. A 2.5 device's goods base is read whole: for it
// the setting is hidden and the dialog says there is nothing to set.
class Tools : public QDialog
{
    Q_OBJECT

public:
    explicit Tools(QWidget *parent = nullptr);
    ~Tools() override;

    int quantity() const;
    void setQuantity(int quantity);
    // Shows only the settings that apply to the connected device's platform.
    void setPlatform50(bool platform50);

public slots:
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

private:
    Ui::Tools *ui;
    QLabel *note = nullptr;
};

#endif // TOOLS_H
