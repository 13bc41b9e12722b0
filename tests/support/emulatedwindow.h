#ifndef EMULATEDWINDOW_H
#define EMULATEDWINDOW_H

#include "app/mainwindow.h"

#include "driver/driverhelpers.h"

#include <QTemporaryDir>

#include <memory>

// The main window against an emulated 5.0 device, as the window tests use
// it: a test class derives from it and calls each step from its slot of the
// same name.
class EmulatedWindow
{
protected:
    // The Russian locale, the emulator loaded as the driver.
    void initTestCase();
    // A fresh settings file and device for each test, boxes scripted.
    void init();
    // The window closed, the scripts stopped, the device closed.
    void cleanup();
    // A shown window connected through its own dialog.
    void openWindow();
    // Connects the window through its own dialog, accepted as it comes.
    void connectWindow();

    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
    std::unique_ptr<MainWindow> window;
};

#endif // EMULATEDWINDOW_H
