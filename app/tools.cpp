/*
 * Carries one number between the caller and the form's spin box, and shows either that setting or
 * a note in its place.
 */
#include "app/tools.h"
#include "ui_tools.h"

#include <QLabel>

Tools::Tools(QWidget *parent) : QDialog(parent), ui(new Ui::Tools)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // In the place of the setting it stands for.
    note = new QLabel(tr("Для ККТ платформы 2.5 настроек нет."), this);
    note->setToolTip(tr("База товаров ККТ платформы 2.5 читается целиком."));
    note->setObjectName(QStringLiteral("labelNothingToSet"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reads the button's position, so it must follow setupUi(). The note's bottom is 12 + y - 20,
    // which is 8 pixels above the button.
    note->setGeometry(20, 12, width() - 40, ui->pbOk->y() - 20);
    // Until setPlatform50(false) is called the setting shows, not the note.
    note->hide();
}

void Tools::setPlatform50(bool platform50)
{
    ui->label->setVisible(platform50);
    ui->spQuantityGoods->setVisible(platform50);
    note->setVisible(!platform50);
}

Tools::~Tools()
{
    delete ui;
}

int Tools::quantity() const
{
    return ui->spQuantityGoods->value();
}

void Tools::setQuantity(int quantity)
{
    ui->spQuantityGoods->setValue(quantity);
}

void Tools::on_pbOk_clicked()
{
    accept();
}

void Tools::on_pbCancel_clicked()
{
    reject();
}
