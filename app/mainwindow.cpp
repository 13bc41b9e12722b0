#include "app/mainwindow.h"
#include "grid/viewsetup.h"
#include "ui_mainwindow.h"

#include "app/dialogabout.h"
#include "app/pricelistdialog.h"
#include "app/tableoperations.h"
#include "app/tools.h"
#include "app/windowreactivation.h"
#include "app/writesummarydialog.h"
#include "core/device/deviceconnection.h"
#include "core/settings/settingsstore.h"
#include "core/settings/sharedsettings.h"
#include "grid/findbar.h"
#include "grid/gridactions.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"

#include "core/search/tablefilterproxy.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "core/tasks/tabletasks.h"
#include "core/tasks/writesummary.h"
#include "driver/driverexception.h"

#include <QAbstractItemDelegate>
#include <QAbstractProxyModel>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Below this the tool bar, the tabs and the status bar no longer fit.
constexpr QSize minimumWindowSize(760, 460);
// The first size when none is stored: room for the goods columns, within the screen.
constexpr QSize firstWindowSize(1280, 800);

// Tool tips name the key of their command.
void showShortcutInToolTip(QAction *action, const QString &shortcutText)
{
    if (!shortcutText.isEmpty())
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->toolTip(), shortcutText));
}

void showShortcutInToolTip(QAction *action)
{
    showShortcutInToolTip(action, action->shortcut().toString(QKeySequence::NativeText));
}

} // namespace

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
    connect(ui->actionQuit, &QAction::triggered, this, &MainWindow::close);

    QFile style(QStringLiteral(":/style.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));

    setMinimumSize(minimumWindowSize);
    {
        const auto settings = SettingsStore::open();
        if (!restoreGeometry(settings->value(QStringLiteral("geometry")).toByteArray()))
            setFirstGeometry();
        restoreState(settings->value(QStringLiteral("state")).toByteArray(), 0);
    }
    commodityQuantity = SharedSettings::goodsQuantity();

    // The read button's menu is the "Прочитать" submenu of the menu bar too.
    auto *menu = new QMenu(this);
    menu->addAction(ui->actionReadAll);
    menu->addAction(ui->actionReadGoods);
    menu->addAction(ui->actionReadOthers);
    ui->actionRead->setMenu(menu);
    connect(ui->actionReadAll, &QAction::triggered, this, [this] { askAndRead(ReadMode::AllTables); });
    connect(ui->actionReadGoods, &QAction::triggered, this,
            [this] { askAndRead(ReadMode::CommoditiesOnly); });
    connect(ui->actionReadOthers, &QAction::triggered, this,
            [this] { askAndRead(ReadMode::AllButCommodities); });
    readButton = qobject_cast<QToolButton *>(ui->toolBar->widgetForAction(ui->actionRead));
    readButton->setPopupMode(QToolButton::InstantPopup);
    ui->toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Keys work wherever the focus is in the window, menus open or not.
    addActions({ui->actionReadAll, ui->actionReadGoods, ui->actionReadOthers, ui->actionQuit});
    for (QAction *action : {ui->actionOpen, ui->actionSave, ui->actionWrite, ui->actionQuit})
        showShortcutInToolTip(action);
    showShortcutInToolTip(
        ui->actionRead,
        tr("%1 — все таблицы").arg(ui->actionReadAll->shortcut().toString(QKeySequence::NativeText)));

    createEditMenu();

    // A price list into the goods table, in the «Файл» menu after «Сохранить».
    auto *priceList = new QAction(tr("Прайс-лист…"), this);
    const QList<QAction *> fileActions = ui->menuFile->actions();
    ui->menuFile->insertAction(fileActions.value(fileActions.indexOf(ui->actionSave) + 1), priceList);
    connect(priceList, &QAction::triggered, this,
            [this] { PriceListDialog::offer(this, models, operations->isRunning()); });

    countsLabel = new QLabel(this);
    statusBar()->addPermanentWidget(countsLabel);
    // One update of the counts per turn of the event loop, however many
    // changes arrived in it.
    countsTimer.setSingleShot(true);
    countsTimer.setInterval(0);
    connect(&countsTimer, &QTimer::timeout, this, &MainWindow::updateCounts);
    connect(ui->twTables, &QTabWidget::currentChanged, this, &MainWindow::followCurrentTable);
    connect(&counts, &TableCounts::outdated, this, &MainWindow::scheduleCounts);

    operations = new TableOperations(this);
    // The window's keys work again as soon as any dialog closes.
    new WindowReactivation(this);
    connect(operations, &TableOperations::succeeded, this,
            [this](const QString &text) { statusBar()->showMessage(text); });
    connect(operations, &TableOperations::taskFinished, this, &MainWindow::scheduleCounts);

    updateActions();
    // Measured again once shown: before, the buttons are not yet polished.
    QTimer::singleShot(0, this, &MainWindow::fitToolBar);
    QTimer::singleShot(0, this, &MainWindow::checkDriver);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::setTableFactory(const TableFactory &factory)
{
    tableFactory = factory;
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

void MainWindow::showRow(int table, int row, int column)
{
    QTableView *view = tableView(table);
    if (!view || table >= models.size())
        return;
    ui->twTables->setCurrentIndex(table);
    // The view may show the rows through proxies (filter, sort): the cell is
    // found through each of them.
    QVector<QAbstractProxyModel *> proxies;
    auto *outer = qobject_cast<QAbstractProxyModel *>(view->model());
    for (; outer; outer = qobject_cast<QAbstractProxyModel *>(outer->sourceModel()))
        proxies.prepend(outer);
    QModelIndex index = models.at(table)->index(row, column);
    for (QAbstractProxyModel *proxy : qAsConst(proxies))
        index = proxy->mapFromSource(index);
    if (!index.isValid()) {
        statusBar()->showMessage(tr("Строка %1 сейчас не показана в таблице.")
                                     .arg(models.at(table)->headerData(row, Qt::Vertical).toString()));
        return;
    }
    view->setFocus();
    view->setCurrentIndex(index);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

FindBar *MainWindow::findBar(int index) const
{
    QWidget *page = ui->twTables->widget(index);
    return page ? page->findChild<FindBar *>() : nullptr;
}

void MainWindow::createEditMenu()
{
    auto *menu = new QMenu(tr("&Правка"), this);
    ui->menubar->insertMenu(ui->menuDevice->menuAction(), menu);
    // The grid's edit commands, on the current table's grid, whose context
    // menu shows the same actions.
    auto *gridActions = new GridActions(this);
    gridActions->addTo(menu);
    // The grid takes these keys itself while it has the focus (and an
    // editor takes its own); the menu's shortcuts serve elsewhere.
    addActions(gridActions->actions());
    connect(ui->twTables, &QTabWidget::currentChanged, gridActions, [this, gridActions] {
        auto *view = qobject_cast<TableView *>(tableView(ui->twTables->currentIndex()));
        if (view)
            view->setEditActions(gridActions);
        gridActions->setView(view);
    });
    menu->addSeparator();
    const auto add = [this, menu](const QString &text, const QKeySequence &key, auto slot) {
        QAction *action = menu->addAction(text);
        action->setShortcut(key);
        // Wherever the focus is in the window, the find bar's field included.
        addAction(action);
        connect(action, &QAction::triggered, this, [this, slot] {
            if (FindBar *bar = findBar(ui->twTables->currentIndex()))
                slot(bar);
        });
        return action;
    };
    QAction *find =
        add(tr("Найти…"), QKeySequence(Qt::CTRL | Qt::Key_F), [](FindBar *bar) { bar->openFind(); });
    // In the tool bar too: the find bar is not hidden behind its key.
    find->setIconText(tr("Найти"));
    find->setIcon(QIcon(QStringLiteral(":/icons/find_64.png")));
    find->setToolTip(tr("Найти в таблице"));
    showShortcutInToolTip(find);
    ui->toolBar->insertAction(ui->actionTools, find);
    // Greyed while there is no table to look in; tabs come and go with the device.
    find->setEnabled(false);
    connect(ui->twTables, &QTabWidget::currentChanged, find,
            [this, find] { find->setEnabled(ui->twTables->count() > 0); });
    add(tr("Найти далее"), QKeySequence(Qt::Key_F3), [](FindBar *bar) {
        if (bar->isHidden() || bar->textEdit()->text().isEmpty())
            bar->openFind();
        else
            bar->findNext(false);
    });
    add(tr("Найти назад"), QKeySequence(Qt::SHIFT | Qt::Key_F3), [](FindBar *bar) {
        if (bar->isHidden() || bar->textEdit()->text().isEmpty())
            bar->openFind();
        else
            bar->findNext(true);
    });
    menu->addSeparator();
    add(tr("Перейти к записи…"), QKeySequence(Qt::CTRL | Qt::Key_G), [](FindBar *bar) { bar->openGoTo(); });
}

void MainWindow::reapplyFilters()
{
    for (int i = 0; i < ui->twTables->count(); ++i) {
        if (FindBar *bar = findBar(i))
            bar->reapply();
    }
}

QString MainWindow::deviceText() const
{
    return deviceLabel->text();
}

bool MainWindow::applyStoredDriverSettings()
{
    return DeviceConnection::applySettings(SharedSettings::driverSettings(),
                                           DeviceConnection::Refusal::KeepCurrent) ==
           DeviceConnection::Applied::Yes;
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
                             .arg(driverDownloadUrl().toHtmlEscaped(), tr("центра загрузок КОРВЕЛ")) +
                         QLatin1Char('.');
    MessageBoxes::show(this, QMessageBox::Warning, tr("Драйвер ККТ v.10 не обнаружен"), text, QMessageBox::Ok,
                       QMessageBox::Ok, Qt::RichText);
    if (!applyStoredDriverSettings())
        close();
}

void MainWindow::updateActions()
{
    const bool connected = ui->actionConnect->isChecked();
    for (QAction *action : {ui->actionRead, ui->actionReadAll, ui->actionReadGoods, ui->actionReadOthers})
        action->setEnabled(connected);
    readButton->setEnabled(connected);
    ui->actionWrite->setEnabled(connected);
    ui->actionOpen->setEnabled(connected);
    ui->actionSave->setEnabled(connected);
    ui->actionTools->setEnabled(connected);
    ui->actionClear->setEnabled(connected && clearSupported);
    ui->actionConnect->setEnabled(true);
    ui->actionAbout->setEnabled(true);
    // The device label may have changed with the connection.
    fitToolBar();
}

void MainWindow::onConnectTriggered(bool enableConnect)
{
    if (!enableConnect) {
        if (!confirmUnwritten(Leaving::Disconnect)) {
            ui->actionConnect->setChecked(true);
            return;
        }
        try {
            DeviceConnection::close();
        } catch (const std::exception &e) {
            ui->actionConnect->setChecked(false);
            MessageBoxes::critical(this, tr("Ошибка"), failureText(e));
        }
        // The device is gone: neither its name nor the word on its last
        // operation may look as if it were still there.
        deviceLabel->clear();
        statusBar()->clearMessage();
        freezeTables();
        updateActions();
        return;
    }

    bool haveDriver = false;
    bool connected = false;
    try {
        DeviceConnection::loadDriver();
        haveDriver = true;
        DeviceConnection::close();
        // The driver's own dialog: it belongs to the GUI thread.
        if (DeviceConnection::showProperties(reinterpret_cast<void *>(winId()))) {
            DeviceInfo device;
            if (operations->connectDevice(&device)) {
                serialNumber = device.serialNumber;
                createModels(device.platform50);
                deviceLabel->setText(tr("%1 №%2").arg(device.modelName, device.serialNumber));
                connected = true;
            }
        }
    } catch (const std::exception &e) {
        MessageBoxes::critical(this, tr("Ошибка"), failureText(e));
    }

    if (!connected) {
        if (haveDriver)
            DeviceConnection::closeQuietly();
        // The earlier device is no longer connected: neither its name nor
        // its tables may look as if it were.
        deviceLabel->clear();
        freezeTables();
    }
    ui->actionConnect->setChecked(connected);

    // Stored after every attempt; not when the library could not be loaded at all.
    if (haveDriver) {
        try {
            SharedSettings::setDriverSettings(DeviceConnection::settings());
        } catch (const std::exception &e) {
            MessageBoxes::critical(this, tr("Ошибка"), failureText(e));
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

    models = tableFactory ? tableFactory(platform50, this) : createTableModels(platform50, this);
    operations->setModels(models);

    for (AbstractTableModel *model : qAsConst(models)) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new TableView(page);
        view->setTableModel(model);
        setupView(view, model);
        view->rememberColumnWidths(QStringLiteral("columnWidths/%1").arg(model->metaObject()->className()));
        // The goods tables are wider than a screen: keep the name in sight.
        view->setFrozenColumnCount(model->isCommodityTable() ? 1 : 0);
        layout->addWidget(new FindBar(view, page));
        layout->addWidget(view);
        ui->twTables->addTab(page, model->tableName());
        connect(view, &TableView::appendRequested, operations, &TableOperations::append);
        connect(
            model, &AbstractTableModel::editRefused, this,
            [this](const QString &text) {
                MessageBoxes::show(this, QMessageBox::Warning, tr("Ошибка"), text);
            },
            Qt::QueuedConnection);
        // A write's messages come from the worker: shown on this thread.
        connect(model, &AbstractTableModel::showMessage, this, &MainWindow::showMessageBox,
                Qt::QueuedConnection);
        connect(model, &AbstractTableModel::closeMessage, this, &MainWindow::exitMessageBox,
                Qt::QueuedConnection);
        connect(model, &AbstractTableModel::showError, this, &MainWindow::showErrorBox, Qt::QueuedConnection);
        if (platform50)
            model->setCommodityQuantity(commodityQuantity);
    }

    clearSupported = platform50;
    ui->actionClear->setEnabled(clearSupported);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!confirmUnwritten(Leaving::Close)) {
        event->ignore();
        return;
    }
    {
        const auto settings = SettingsStore::open();
        settings->setValue(QStringLiteral("geometry"), saveGeometry());
        settings->setValue(QStringLiteral("state"), saveState(0));
    }
    SharedSettings::setGoodsQuantity(commodityQuantity);
    DeviceConnection::closeIfOpened();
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
    reapplyFilters();
}
void MainWindow::writeTables()
{
    // A cell editor still open commits its value before anything is written.
    ui->twTables->setFocus();
    if (confirmWrite())
        operations->write();
}
void MainWindow::onWriteTriggered()
{
    writeTables();
}
void MainWindow::onSaveTriggered()
{
    operations->save(serialNumber);
}
void MainWindow::askAndRead(ReadMode mode)
{
    QVector<AbstractTableModel *> replaced;
    for (AbstractTableModel *model : qAsConst(models)) {
        if (TableTasks::takesPart(model, mode))
            replaced << model;
    }
    if (confirmUnwritten(Leaving::Read, replaced))
        readTables(mode);
}

void MainWindow::onOpenTriggered()
{
    QVector<AbstractTableModel *> replaced;
    for (AbstractTableModel *model : qAsConst(models)) {
        if (model->hasFileSection())
            replaced << model;
    }
    if (!confirmUnwritten(Leaving::Open, replaced))
        return;
    operations->open();
    reapplyFilters();
}
void MainWindow::onClearTriggered()
{
    if (!confirmUnwritten(Leaving::Clear))
        return;
    operations->clear();
    reapplyFilters();
}

void MainWindow::onAboutTriggered()
{
    DialogAbout about(this);
    about.exec();
}

void MainWindow::onOpenTools()
{
    // Over the window, not a window of its own that can go behind it.
    Tools tools(this);
    tools.setQuantity(commodityQuantity);
    tools.setPlatform50(clearSupported);
    if (tools.exec() != QDialog::Accepted)
        return;
    // Every model hears the value, changed or not; only the 5.0 goods base keeps it.
    commodityQuantity = tools.quantity();
    for (AbstractTableModel *model : qAsConst(models))
        model->setCommodityQuantity(commodityQuantity);
}

int MainWindow::changedRowTotal() const
{
    int total = 0;
    for (const AbstractTableModel *model : models)
        total += model->changedRowCount();
    return total;
}

void MainWindow::commitOpenEditor()
{
    QTableView *view = tableView(ui->twTables->currentIndex());
    // The tables open no persistent editors: a widget at the current cell is
    // the editor the user is typing in.
    if (!view)
        return;
    if (QWidget *editor = view->indexWidget(view->currentIndex()))
        emit view->itemDelegate(view->currentIndex())->commitData(editor);
}

bool MainWindow::confirmUnwritten(Leaving reason, const QVector<AbstractTableModel *> &concerned)
{
    commitOpenEditor();
    QStringList tables;
    QVector<AbstractTableModel *> changed;
    for (AbstractTableModel *model : concerned.isEmpty() ? models : concerned) {
        if (const int n = model->changedRowCount()) {
            tables << tr("«%1»: изменено строк: %2").arg(model->tableName(), QLocale().toString(n));
            changed << model;
        }
    }
    if (tables.isEmpty())
        return true;

    // A write needs the connection: without it the changes can only be dropped.
    const bool canWrite = ui->actionWrite->isEnabled();
    QString text = tr("Изменения не записаны в ККТ:") + QStringLiteral("\n") +
                   tables.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    switch (reason) {
    case Leaving::Close:
        text += canWrite ? tr("Записать их перед закрытием программы?")
                         : tr("Подключения к ККТ нет, записать их нельзя. Закрыть программу без записи?");
        break;
    case Leaving::Disconnect:
        text += tr("Записать их перед отключением от ККТ?");
        break;
    case Leaving::Read:
        text += tr("Чтение заменит их значениями из ККТ. Записать их перед чтением?");
        break;
    case Leaving::Open:
        text += canWrite ? tr("Строки файла заменят их. Записать их перед открытием файла?")
                         : tr("Строки файла заменят их, а подключения к ККТ нет, записать их нельзя. "
                              "Открыть файл без записи?");
        break;
    case Leaving::Clear:
        text += tr("Очистка таблиц в ККТ их не сохранит. Записать их перед очисткой?");
        break;
    }
    const auto buttons = canWrite ? QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel
                                  : QMessageBox::Discard | QMessageBox::Cancel;
    const auto answer = MessageBoxes::show(this, QMessageBox::Warning, tr("Изменения не записаны"), text,
                                           buttons, QMessageBox::Cancel, Qt::PlainText,
                                           {{QMessageBox::Save, tr("Записать")},
                                            {QMessageBox::Discard, tr("Не записывать")},
                                            {QMessageBox::Cancel, tr("Отмена")}});
    if (answer == QMessageBox::Discard) {
        // Gone, whatever comes next: no later write may send them, and a
        // file opened next goes over what the device holds.
        for (AbstractTableModel *model : qAsConst(changed))
            model->discardChanges();
        return true;
    }
    if (answer != QMessageBox::Save)
        return false;

    bool written = false;
    const auto link = connect(operations, &TableOperations::succeeded, this, [&written] { written = true; });
    writeTables();
    disconnect(link);
    // A table that refused its rows has said so; its changes are still there.
    return written && changedRowTotal() == 0;
}

bool MainWindow::confirmWrite()
{
    const WriteSummary summary(models);
    if (summary.rowsToWriteTotal() == 0)
        return true;
    const WriteSummaryDialog::Choice choice = WriteSummaryDialog::ask(this, summary);
    if (choice.kind == WriteSummaryDialog::Choice::ShowRow)
        showRow(choice.table, choice.row, choice.column);
    return choice.kind == WriteSummaryDialog::Choice::Write;
}

QString MainWindow::countsText() const
{
    return countsLabel->text();
}

void MainWindow::followCurrentTable()
{
    auto *view = qobject_cast<TableView *>(tableView(ui->twTables->currentIndex()));
    counts.follow(view ? view->tableModel() : nullptr);
    for (const auto &link : qAsConst(shownLinks))
        disconnect(link);
    shownLinks.clear();
    // The rows shown change with the filters too.
    if (TableFilterProxy *proxy = view ? view->filterProxy() : nullptr) {
        shownLinks << connect(proxy, &QAbstractItemModel::modelReset, this, &MainWindow::scheduleCounts)
                   << connect(proxy, &QAbstractItemModel::rowsInserted, this, &MainWindow::scheduleCounts);
    }
}

void MainWindow::scheduleCounts()
{
    // Rows arriving during a read are counted once, when the read is over.
    if (!operations->isTaskRunning())
        countsTimer.start();
}

void MainWindow::updateCounts()
{
    counts.refresh();
    if (!counts.model()) {
        countsLabel->clear();
        return;
    }
    const QLocale locale;
    auto *view = qobject_cast<TableView *>(tableView(ui->twTables->currentIndex()));
    const TableFilterProxy *proxy = view ? view->filterProxy() : nullptr;
    if (proxy && proxy->hidesRows()) {
        countsLabel->setText(tr("Показано %1 из %2, изменено: %3, с ошибками: %4")
                                 .arg(locale.toString(proxy->rowCount()), locale.toString(counts.rows()),
                                      locale.toString(counts.changed()), locale.toString(counts.invalid())));
        return;
    }
    countsLabel->setText(tr("Строк: %1, изменено: %2, с ошибками: %3")
                             .arg(locale.toString(counts.rows()), locale.toString(counts.changed()),
                                  locale.toString(counts.invalid())));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitToolBar();
}

void MainWindow::fitToolBar()
{
    // Texts beside the icons, else under them, else icons alone: the first
    // that fits (the spacer takes no room of its own). Measured with a
    // device's name shown, one there or not, so that connecting does not
    // change the buttons' look in the same window.
    QToolBar *bar = ui->toolBar;
    const QString device = deviceLabel->text();
    if (device.isEmpty())
        deviceLabel->setText(tr("КОРВЕЛ-Ф00 №0000000000000000"));
    Qt::ToolButtonStyle fitting = Qt::ToolButtonIconOnly;
    for (const Qt::ToolButtonStyle style : {Qt::ToolButtonTextBesideIcon, Qt::ToolButtonTextUnderIcon}) {
        bar->setToolButtonStyle(style);
        if (bar->sizeHint().width() <= width()) {
            fitting = style;
            break;
        }
    }
    bar->setToolButtonStyle(fitting);
    deviceLabel->setText(device);
}

void MainWindow::setFirstGeometry()
{
    const QScreen *screen = this->screen();
    if (!screen) {
        resize(firstWindowSize);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = firstWindowSize.boundedTo(available.size() * 9 / 10).expandedTo(minimumWindowSize);
    setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, available));
}
