#include "app/tools.h"
#include "ui_tools.h"

Tools::Tools(QWidget *parent) : QDialog(parent), ui(new Ui::Tools)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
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
