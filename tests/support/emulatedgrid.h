#ifndef EMULATEDGRID_H
#define EMULATEDGRID_H

#include "core/table/abstracttablemodel.h"
#include "driver/driverhelpers.h"
#include "grid/tableview.h"

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVector>

#include <memory>

// The grid's tests' fixture: every table model of a platform read from the
// emulated device (Russian locale, a settings file of its own per test) and
// shown in the real view, set up as the main window sets it up. A test class
// derives from it and calls its start and end from its own slots.
class EmulatedGrid
{
protected:
    // From initTestCase, init and cleanup.
    void startTestCase();
    void startTest();
    void endTest();

    // The models of one platform on the emulated device, read unless `read` is false.
    QVector<AbstractTableModel *> readTables(bool platform50, bool read = true);
    // A shown, active view of `model`, set up as the main window does.
    static std::unique_ptr<TableView> showView(AbstractTableModel *model);
    // Keys go where the keyboard focus is, as they would from the keyboard.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void type(const QString &text);
    static QWidget *openEditor(const TableView &view);
    // Every cell's value and check state.
    static QVariantList cells(const QAbstractItemModel *model);
    // The text a cell shows, as its delegate paints it.
    static QString shownText(const TableView &view, const QModelIndex &index);

private:
    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
    std::unique_ptr<QObject> owner;
};

#endif // EMULATEDGRID_H
