/*
 * Runs the real main window against an emulated device. initTestCase loads the driver once, and
 * init must come before openWindow because the window connects with the settings stored there.
 * cleanup takes everything down in reverse, window first.
 */
#include "emulatedwindow.h"

#include "core/settings/settingsstore.h"
#include "emulateddevice.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"
#include "windowparts.h"

#include "driver/driverhelpers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

void EmulatedWindow::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QStandardPaths::setTestModeEnabled(true);
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

void EmulatedWindow::init()
{
    QFile::remove(dir.filePath("settings.ini"));
    QFile::remove(dir.filePath("device.json"));
    // The store must point at the test's file before useEmulatedDevice writes the driver settings
    // into it.
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
    useEmulatedDevice(*kdrv, dir.filePath("device.json"));
}

void EmulatedWindow::cleanup()
{
    window.reset();
    MessageBoxes::stopScript();
    FileDialogs::stopScript();
    SettingsStore::useFile(QString());
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

void EmulatedWindow::openWindow()
{
    window = std::make_unique<MainWindow>();
    window->show();
    connectWindow();
}

void EmulatedWindow::connectWindow()
{
    // Queued before the trigger, because the modal dialog blocks trigger() until it is closed; the
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, window.get(), [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->accept();
    });
    windowAction(*window, "actionConnect")->trigger();
    QVERIFY(windowAction(*window, "actionConnect")->isChecked());
}
