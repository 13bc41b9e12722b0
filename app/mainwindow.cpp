#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "dialogabout.h"
#include "messageboxes.h"
#include "settingsstore.h"
#include "tableoperations.h"
#include "tableview.h"
#include "tools.h"

#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "models/abstracttablemodel.h"
#include "models/tablemodelfactory.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("Лемрис"));

    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    deviceLabel = new QLabel(this);
    deviceLabel->setContentsMargins(0, 0, 8, 0);
    ui->toolBar->addWidget(spacer);
    ui->toolBar->addWidget(deviceLabel);

    connect(ui->actionConnect, &QAction::triggered, this, &MainWindow::onConnectTriggered);
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::onSaveTriggered);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::onAboutTriggered);
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::onOpenTriggered);
    connect(ui->actionWrite, &QAction::triggered, this, &MainWindow::onWriteTriggered);
    connect(ui->actionClear, &QAction::triggered, this, &MainWindow::onClearTriggered);
    connect(ui->actionTools, &QAction::triggered, this, &MainWindow::onOpenTools);

    QFile style(QStringLiteral(":/style.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));

    {
        const auto settings = SettingsStore::open();
        restoreGeometry(settings->value(QStringLiteral("geometry")).toByteArray());
        restoreState(settings->value(QStringLiteral("state")).toByteArray(), 0);
        commodityQuantity = settings->value(QStringLiteral("quantity"), 500).toInt();
    }

    auto *menu = new QMenu(this);
    menu->addAction(tr("Все таблицы"), this, [this] { readTables(ReadMode::AllTables); });
    menu->addAction(tr("Только базу товаров"), this, [this] { readTables(ReadMode::CommoditiesOnly); });
    menu->addAction(tr("Кроме базы товаров"), this, [this] { readTables(ReadMode::AllButCommodities); });
    readButton = new QToolButton(this);
    readButton->setIcon(QIcon(QStringLiteral(":/icons/download_64.png")));
    readButton->setToolTip(tr("Чтение таблиц из ККТ"));
    readButton->setPopupMode(QToolButton::InstantPopup);
    readButton->setMenu(menu);
    ui->toolBar->insertWidget(ui->actionWrite, readButton);
    ui->toolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    operations = new TableOperations(this);

    updateActions();
    QTimer::singleShot(0, this, &MainWindow::checkDriver);
}

MainWindow::~MainWindow()
{
    delete ui;
}

QString MainWindow::driverDownloadUrl()
{
    const auto settings = SettingsStore::open();
    return settings
        ->value(QStringLiteral("driverDownloadUrl"), QStringLiteral("https://korvel.ru/support/downloads/"))
        .toString();
}

QTableView *MainWindow::tableView(int index) const
{
    QWidget *page = ui->twTables->widget(index);
    return page ? page->findChild<QTableView *>() : nullptr;
}

QString MainWindow::deviceText() const
{
    return deviceLabel->text();
}

bool MainWindow::applyStoredDriverSettings()
{
    const QString json = SettingsStore::open()->value(QStringLiteral("driverSettings")).toString();
    try {
        driverApplySettings(driverInstance(), json);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void MainWindow::checkDriver()
{
    // The driver is the running operation's until it ends.
    if (operations->isRunning()) {
        QTimer::singleShot(50, this, &MainWindow::checkDriver);
        return;
    }
    if (applyStoredDriverSettings())
        return;
    const QString text = tr("Для продолжения работы установите драйвер.") + QStringLiteral("<br>") +
                         tr("Самую свежую версию можно скачать из ") +
                         QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(driverDownloadUrl().toHtmlEscaped(), tr("центра загрузок КОРВЕЛ"));
    MessageBoxes::show(this, QMessageBox::Warning, tr("Драйвер ККТ v.10 не обнаружен"), text, QMessageBox::Ok,
                       QMessageBox::Ok, Qt::RichText);
    if (!applyStoredDriverSettings())
        close();
}

void MainWindow::updateActions()
{
    const bool connected = ui->actionConnect->isChecked();
    readButton->setEnabled(connected);
    ui->actionWrite->setEnabled(connected);
    ui->actionOpen->setEnabled(connected);
    ui->actionSave->setEnabled(connected);
    ui->actionTools->setEnabled(connected);
    ui->actionClear->setEnabled(connected && clearSupported);
    ui->actionConnect->setEnabled(true);
    ui->actionAbout->setEnabled(true);
}

void MainWindow::onConnectTriggered(bool enableConnect)
{
    if (!enableConnect) {
        try {
            driverClose(driverInstance());
        } catch (const std::exception &e) {
            ui->actionConnect->setChecked(false);
            MessageBoxes::critical(this, tr("Ошибка"), QString::fromUtf8(e.what()));
        }
        freezeTables();
        updateActions();
        return;
    }

    bool haveDriver = false;
    bool connected = false;
    try {
        Kdrv &drv = driverInstance();
        haveDriver = true;
        driverClose(drv);
        // The driver's own dialog: it belongs to the GUI thread.
        if (driverShowProperties(drv, this) == 0) {
            DeviceInfo device;
            if (operations->connectDevice(&device)) {
                serialNumber = device.serialNumber;
                createModels(device.platform50);
                deviceLabel->setText(tr("%1 №%2").arg(device.modelName, device.serialNumber));
                connected = true;
            }
        }
    } catch (const std::exception &e) {
        MessageBoxes::critical(this, tr("Ошибка"), QString::fromUtf8(e.what()));
    }

    if (!connected) {
        if (haveDriver) {
            try {
                driverClose(driverInstance());
            } catch (const std::exception &) {
            }
        }
        // The earlier device is no longer connected: neither its name nor
        // its tables may look as if it were.
        deviceLabel->clear();
        freezeTables();
    }
    ui->actionConnect->setChecked(connected);

    // Stored after every attempt; not when the library could not be loaded at all.
    if (haveDriver) {
        try {
            SettingsStore::open()->setValue(QStringLiteral("driverSettings"),
                                            driverSettingsJson(driverInstance()));
        } catch (const std::exception &e) {
            MessageBoxes::critical(this, tr("Ошибка"), QString::fromUtf8(e.what()));
        }
    }
    updateActions();
}

void MainWindow::freezeTables()
{
    // The tables stay to be looked at; editing them or adding rows would
    // only prepare work that no device takes.
    for (int i = 0; i < ui->twTables->count(); ++i) {
        QTableView *view = tableView(i);
        if (!view)
            continue;
        // The scroll bars stay; the cells, their check boxes and the row
        // buttons take no input.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->viewport()->setEnabled(false);
        view->setFocusPolicy(Qt::NoFocus);
        view->clearFocus();
        for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
            button->setEnabled(false);
    }
}

void MainWindow::createModels(bool platform50)
{
    qDeleteAll(models);
    models.clear();
    while (ui->twTables->count() > 0) {
        QWidget *page = ui->twTables->widget(0);
        ui->twTables->removeTab(0);
        delete page;
    }

    models = createTableModels(platform50, this);

    for (AbstractTableModel *model : qAsConst(models)) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new TableView(page);
        view->setModel(model);
        model->setupView(view);
        view->rememberColumnWidths(QStringLiteral("columnWidths/%1").arg(model->metaObject()->className()));
        // The goods tables are wider than a screen: keep the name in sight.
        view->setFrozenColumnCount(model->isCommodityTable() ? 1 : 0);
        layout->addWidget(view);
        ui->twTables->addTab(page, model->tableName());
        connect(
            model, &AbstractTableModel::editRefused, this,
            [this](const QString &text) { MessageBoxes::show(this, QMessageBox::Warning, tr("Ошибка"), text); },
            Qt::QueuedConnection);
        if (platform50)
            model->setCommodityQuantity(commodityQuantity);
    }

    clearSupported = platform50;
    ui->actionClear->setEnabled(clearSupported);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    {
        const auto settings = SettingsStore::open();
        settings->setValue(QStringLiteral("geometry"), saveGeometry());
        settings->setValue(QStringLiteral("state"), saveState(0));
        settings->setValue(QStringLiteral("quantity"), commodityQuantity);
    }
    try {
        Kdrv &drv = driverInstance();
        if (driverIsOpened(drv))
            driverClose(drv);
    } catch (const std::exception &) {
    }
    messageBox.hide();
    event->accept();
}

void MainWindow::showMessageBox(const QString &title, const QString &text)
{
    messageBox.setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    messageBox.setStandardButtons(QMessageBox::NoButton);
    messageBox.setWindowTitle(title);
    messageBox.setText(text);
    messageBox.setModal(true);
    messageBox.show();
}

void MainWindow::exitMessageBox()
{
    messageBox.accept();
}

void MainWindow::showErrorBox(const QString &text)
{
    MessageBoxes::show(nullptr, QMessageBox::Critical, QStringLiteral("Ошибка"), text);
}

void MainWindow::readTables(ReadMode mode)
{
    operations->read(mode);
}
void MainWindow::onWriteTriggered()
{
    operations->write();
}
void MainWindow::onSaveTriggered()
{
    operations->save();
}
void MainWindow::onOpenTriggered()
{
    operations->open();
}
void MainWindow::onClearTriggered()
{
    operations->clear();
}

void MainWindow::onAboutTriggered()
{
    DialogAbout about(this);
    about.exec();
}

void MainWindow::onOpenTools()
{
    Tools tools;
    tools.setQuantity(commodityQuantity);
    if (tools.exec() != QDialog::Accepted)
        return;
    // Every model hears the value, changed or not; only the 5.0 goods base keeps it.
    commodityQuantity = tools.quantity();
    for (AbstractTableModel *model : qAsConst(models))
        model->setCommodityQuantity(commodityQuantity);
}
