#ifndef DIALOGABOUT_H
#define DIALOGABOUT_H

#include <QDialog>

namespace Ui {
class DialogAbout;
}

// "О программе": the product, the driver and their versions, the maker's contacts
// and the third-party libraries with their licences.
class DialogAbout : public QDialog
{
    Q_OBJECT

public:
    explicit DialogAbout(QWidget *parent = nullptr);
    ~DialogAbout() override;

public slots:
    void on_bbox_accepted();
    void setPictures();
    // `name`, then `ver` on its own line when there is one; an empty name clears the line.
    void setDriverName(QString name, QString ver);
    void setAppName(QString name, QString ver);
    void setLicenseInfo();

private:
    Ui::DialogAbout *ui;
};

#endif // DIALOGABOUT_H
