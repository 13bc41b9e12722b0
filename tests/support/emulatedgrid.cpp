/*
 * Shows real table models in the real grid view, backed by an emulated device. The driver is
 * loaded once per test class, while the settings file, message box script and owner object are
 * renewed for each test. A test reads the models with readTables, hands one to showView, sends
 * keys to the focused view and compares what cells and shownText return.
 */
#include "emulatedgrid.h"

#include "core/settings/settingsstore.h"
#include "core/table/tablemodelfactory.h"
#include "grid/messageboxes.h"
#include "grid/viewsetup.h"
#include "keyinput.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QtTest>

void EmulatedGrid::startTestCase()
{
    // Resources linked in from a static library are not registered unless this macro is run.
    Q_INIT_RESOURCE(resources);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

void EmulatedGrid::startTest()
{
    // The old file goes before the store is pointed at it, so no setting carries over from the
    // previous test.
    QFile::remove(dir.filePath("settings.ini"));
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
    owner = std::make_unique<QObject>();
}

void EmulatedGrid::endTest()
{
    // The owner goes first, while the driver and the settings store are still in place.
    owner.reset();
    MessageBoxes::stopScript();
    SettingsStore::useFile(QString());
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

QString EmulatedGrid::shownText(const TableView &view, const QModelIndex &index)
{
    // A missing delegate or one of another class yields a marker text, so a comparison fails
    // instead of crashing.
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(view.itemDelegate(index));
    return delegate ? delegate->displayText(index.data(), view.locale()) : QStringLiteral("<no delegate>");
}

QVector<AbstractTableModel *> EmulatedGrid::readTables(bool platform50, bool read)
{
    // Each platform has its own data file, and startTest does not remove either of them.
    const QJsonObject settings{{"modelCode", 82},
                               {"platform", platform50 ? "5.0" : "2.5"},
                               {"serialNumber", "0082000000000007"},
                               {"dataFile", dir.filePath(platform50 ? "device50.json" : "device25.json")},
                               {"delayMs", 0}};
    driverApplySettings(*kdrv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*kdrv);
    const QVector<AbstractTableModel *> models = createTableModels(platform50, owner.get());
    for (AbstractTableModel *model : models) {
        model->setCommodityQuantity(20);
        if (read)
            model->readFromDevice();
    }
    return models;
}

std::unique_ptr<TableView> EmulatedGrid::showView(AbstractTableModel *model)
{
    auto view = std::make_unique<TableView>();
    view->resize(700, 400);
    view->setModel(model);
    setupView(view.get(), model);
    // The key holds the model's class name, so each model class keeps its own widths.
    view->rememberColumnWidths(QStringLiteral("columnWidths/%1").arg(model->metaObject()->className()));
    view->setFrozenColumnCount(model->isCommodityTable() ? 1 : 0);
    view->show();
    QApplication::setActiveWindow(view.get());
    // Key presses go to the focused widget, so the window has to be active before a test types; a
    // timeout only warns.
    if (!QTest::qWaitForWindowActive(view.get()))
        qWarning("view not active");
    view->setFocus();
    return view;
}

void EmulatedGrid::press(int key, Qt::KeyboardModifiers modifiers)
{
    pressKey(key, modifiers);
}

void EmulatedGrid::type(const QString &text)
{
    typeText(text);
}

QWidget *EmulatedGrid::openEditor(const TableView &view)
{
    return view.isEditing() ? view.indexWidget(view.currentIndex()) : nullptr;
}

QVariantList EmulatedGrid::cells(const QAbstractItemModel *model)
{
    // Each cell adds two entries, row by row, and a missing role adds an invalid value, so
    // positions stay fixed. With 3 columns, row 1, column 2 is at 2 * (1 * 3 + 2) = 10 for its
    // value and 11 for its check state.
    QVariantList all;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            all << index.data(Qt::EditRole) << index.data(Qt::CheckStateRole);
        }
    }
    return all;
}
