#ifndef PROPERTIESDIALOG_H
#define PROPERTIESDIALOG_H

#include "emulatorsettings.h"

#include <QDialog>

namespace Ui {
class PropertiesDialog;
}

// The emulator's own connection dialog: which device it plays (model code,
// including codes the application refuses, platform, serial number, goods
// record length), where and how fast it keeps its tables, and the failures
// it produces on cue.
class PropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PropertiesDialog(const EmulatorSettings &settings, QWidget *parent = nullptr);
    ~PropertiesDialog() override;

    // The settings given, with the user's edits.
    EmulatorSettings settings() const;

private slots:
    void on_pbBrowse_clicked();
    void updateState();

private:
    Ui::PropertiesDialog *ui;
    EmulatorSettings initial;
    double shownFailRate = 0; // the percentage first shown, rounded to the box's decimals
};

#endif // PROPERTIESDIALOG_H
