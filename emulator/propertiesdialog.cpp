/*
 * Turns an EmulatorSettings into form fields and the edited fields back into an EmulatorSettings.
 * The constructor keeps the settings it was given, fills the lists and boxes from them, and only
 * then connects the change signals to updateState(), which greys out fields that have no effect
 * and guards the OK button. settings() starts from the kept copy and overwrites it field by field.
 * Two values, the failing function and the failure rate, are replaced only if the user changed
 * them, since their widgets cannot show every given form exactly.
 */
#include "propertiesdialog.h"

#include "exchangefaults.h"
#include "ui_propertiesdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Codes offered in the list; a code from the settings outside it is added.
const int modelCodes[] = {71, 72, 73, 81, 82, 83, 84, 85};

} // namespace

PropertiesDialog::PropertiesDialog(const EmulatorSettings &settings, QWidget *parent)
    : QDialog(parent), ui(new Ui::PropertiesDialog), initial(settings)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The two groups' fields start at one column.
    const QList<QLabel *> labels = {ui->lblModel,        ui->lblModelName,       ui->lblPlatform,
                                    ui->lblSerialNumber, ui->lblRecordLength,    ui->lblDataFile,
                                    ui->lblDelay,        ui->lblDefragmentAfter, ui->lblFailAt,
                                    ui->lblFailFunction, ui->lblFailCode,        ui->lblLinkLostAfter,
                                    ui->lblFailRate,     ui->lblFailSeed};
    int labelWidth = 0;
    for (const QLabel *label : labels)
        labelWidth = qMax(labelWidth, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(labelWidth);

    for (const int code : modelCodes)
        ui->cbModel->addItem(QStringLiteral("%1 — %2").arg(code).arg(EmulatorSettings::modelNameFor(code)),
                             code);
    // findData() gives -1 for a code the list lacks. Code 99, say, is then appended after the
    // eight fixed entries and selected at index 8, so opening the dialog and pressing OK does not
    // change it.
    int modelIndex = ui->cbModel->findData(settings.modelCode);
    if (modelIndex < 0) {
        ui->cbModel->addItem(QStringLiteral("%1 — %2")
                                 .arg(settings.modelCode)
                                 .arg(EmulatorSettings::modelNameFor(settings.modelCode)),
                             settings.modelCode);
        modelIndex = ui->cbModel->count() - 1;
    }
    ui->cbModel->setCurrentIndex(modelIndex);
    ui->leModelName->setText(settings.modelName);

    ui->cbPlatform->addItem(tr("5.0 — таблицы через команды ККТ"), QStringLiteral("5.0"));
    ui->cbPlatform->addItem(tr("2.5 — нумерованные таблицы настроек"), QStringLiteral("2.5"));
    // The indexes follow the order of the two addItem() calls above: 0 is 5.0, 1 is 2.5.
    ui->cbPlatform->setCurrentIndex(settings.isPlatform50() ? 0 : 1);

    // The validator limits typing to 20 digits but lets the field be emptied, as an empty text may
    // still become a valid one; updateState() switches OK off for that case.
    ui->leSerialNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,20}")), ui->leSerialNumber));
    ui->leSerialNumber->setText(settings.serialNumber);

    ui->cbRecordLength->addItem(tr("157 байт (с признаком маркировки)"), 157);
    ui->cbRecordLength->addItem(tr("152 байта"), 152);
    // A length other than 152 selects 157, and settings() then returns 157.
    ui->cbRecordLength->setCurrentIndex(settings.recordLength == 152 ? 1 : 0);

    ui->leDataFile->setText(QDir::toNativeSeparators(settings.dataFile));
    ui->leDataFile->setPlaceholderText(QDir::toNativeSeparators(EmulatorSettings::defaultDataFile()));
    ui->leDataFile->setToolTip(tr("Пусто — файл по умолчанию: %1")
                                   .arg(QDir::toNativeSeparators(EmulatorSettings::defaultDataFile())));
    ui->sbDelay->setValue(settings.delayMs);
    ui->sbDefragmentAfter->setValue(settings.defragmentAfter);

    ui->sbFailAt->setValue(settings.failAt);
    ui->cbFailFunction->addItem(tr("все"), QString());
    for (const QString &name : ExchangeFaults::exchangeFunctions())
        ui->cbFailFunction->addItem(QStringLiteral("libkdrv_") + name, name);
    // A name that is not in the list gives -1, which qMax() turns into 0, the entry for all
    // functions.
    ui->cbFailFunction->setCurrentIndex(
        qMax(0, ui->cbFailFunction->findData(ExchangeFaults::withoutPrefix(settings.failFunction))));
    ui->sbFailCode->setValue(settings.failCode);
    ui->sbLinkLostAfter->setValue(settings.linkLostAfter);
    // The setting is a fraction and the box a percentage: 0.05 shows as 5. The value is read back
    // after the box has rounded it, so that settings() compares like with like. In a box of two
    // decimals 0.123456 shows as 12.35; without the comparison OK would turn it into 0.1235.
    ui->dsbFailRate->setValue(settings.failRate * 100);
    shownFailRate = ui->dsbFailRate->value();
    ui->sbFailSeed->setValue(settings.failSeed);

    // Connected after the fields are filled, so updateState() does not run on a half-filled form;
    // the direct call below sets the first state.
    connect(ui->cbModel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropertiesDialog::updateState);
    connect(ui->cbPlatform, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropertiesDialog::updateState);
    connect(ui->leSerialNumber, &QLineEdit::textChanged, this, &PropertiesDialog::updateState);
    connect(ui->sbFailAt, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropertiesDialog::updateState);
    connect(ui->dsbFailRate, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PropertiesDialog::updateState);
    updateState();
    // expandedTo() takes the larger value in each direction: at least 600 wide, the height as the
    // layout asks.
    resize(sizeHint().expandedTo(QSize(600, 0)));
}

PropertiesDialog::~PropertiesDialog()
{
    // The Ui object is no QObject and has no parent to delete it; the widgets it points to belong
    // to the dialog.
    delete ui;
}

// Works everything out anew from the current fields, so it can follow any of the connected
// signals, in any order.
void PropertiesDialog::updateState()
{
    const int code = ui->cbModel->currentData().toInt();
    ui->leModelName->setPlaceholderText(EmulatorSettings::modelNameFor(code));
    const bool platform25 = ui->cbPlatform->currentData().toString() == QLatin1String("2.5");
    // A disabled box keeps its value, and settings() still returns it for platform 5.0.
    ui->cbRecordLength->setEnabled(platform25);
    ui->lblRecordLength->setEnabled(platform25);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!ui->leSerialNumber->text().isEmpty());
    // The function and code matter only to the failures they shape.
    const bool random = ui->dsbFailRate->value() > 0;
    const bool cued = ui->sbFailAt->value() > 0 || random;
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->lblFailFunction), static_cast<QWidget *>(ui->cbFailFunction),
          static_cast<QWidget *>(ui->lblFailCode), static_cast<QWidget *>(ui->sbFailCode)})
        widget->setEnabled(cued);
    // The seed counts only for random failures; a failure set by number alone leaves it disabled.
    ui->lblFailSeed->setEnabled(random);
    ui->sbFailSeed->setEnabled(random);
}

// setupUi() connects this slot by its name, so renaming it or the button breaks the link without a
// compile error.
void PropertiesDialog::on_pbBrowse_clicked()
{
    const QString current = ui->leDataFile->text().trimmed();
    // A save dialog accepts a file that does not exist yet. Cancelling returns an empty string,
    // which leaves the field as it was.
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Файл данных эмулятора"), current.isEmpty() ? EmulatorSettings::defaultDataFile() : current,
        tr("Данные эмулятора (*.json);;Все файлы (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        ui->leDataFile->setText(QDir::toNativeSeparators(file));
}

EmulatorSettings PropertiesDialog::settings() const
{
    EmulatorSettings result = initial;
    result.modelCode = ui->cbModel->currentData().toInt();
    result.modelName = ui->leModelName->text().trimmed();
    result.platform = ui->cbPlatform->currentData().toString();
    result.serialNumber = ui->leSerialNumber->text();
    result.recordLength = ui->cbRecordLength->currentData().toInt();
    result.dataFile = QDir::fromNativeSeparators(ui->leDataFile->text().trimmed());
    result.delayMs = ui->sbDelay->value();
    result.defragmentAfter = ui->sbDefragmentAfter->value();
    result.failAt = ui->sbFailAt->value();
    // An unchanged function keeps the spelling it was given in.
    const QString function = ui->cbFailFunction->currentData().toString();
    // The list's data holds bare names, so the initial name is compared without its prefix too. A
    // changed choice gets the prefix back; the entry for all functions gives an empty string.
    if (function != ExchangeFaults::withoutPrefix(initial.failFunction))
        result.failFunction = function.isEmpty() ? QString() : QStringLiteral("libkdrv_") + function;
    result.failCode = ui->sbFailCode->value();
    result.linkLostAfter = ui->sbLinkLostAfter->value();
    // The box shows a rounded percentage: an untouched one keeps the exact rate.
    if (ui->dsbFailRate->value() != shownFailRate)
        result.failRate = ui->dsbFailRate->value() / 100;
    result.failSeed = ui->sbFailSeed->value();
    return result;
}
