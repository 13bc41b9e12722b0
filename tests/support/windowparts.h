#ifndef WINDOWPARTS_H
#define WINDOWPARTS_H

#include "app/mainwindow.h"
#include "core/table/abstracttablemodel.h"
#include "grid/tableview.h"

#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVector>
#include <QtGlobal>

// The parts of the main window a test reaches as a user does, by what they
// are: its commands by their object names, the tool bar, the tabs and the
// table shown in each tab.

inline QAction *windowAction(const MainWindow &window, const char *name)
{
    auto *action = window.findChild<QAction *>(QLatin1String(name));
    if (!action)
        qFatal("The main window has no action %s", name);
    return action;
}

inline QToolBar *windowToolBar(const MainWindow &window)
{
    return window.findChild<QToolBar *>(QStringLiteral("toolBar"));
}

inline QTabWidget *windowTabs(const MainWindow &window)
{
    return window.findChild<QTabWidget *>(QStringLiteral("twTables"));
}

// The tool button of the "Прочитать" command, whose menu holds the three reads.
inline QToolButton *readButton(const MainWindow &window)
{
    return qobject_cast<QToolButton *>(
        windowToolBar(window)->widgetForAction(windowAction(window, "actionRead")));
}

// The table of tab `index`.
inline AbstractTableModel *windowModel(const MainWindow &window, int index)
{
    auto *view = qobject_cast<TableView *>(window.tableView(index));
    return view ? view->tableModel() : nullptr;
}

// The tables of every tab, in tab order.
inline QVector<AbstractTableModel *> windowModels(const MainWindow &window)
{
    QVector<AbstractTableModel *> models;
    for (int i = 0; i < windowTabs(window)->count(); ++i)
        models << windowModel(window, i);
    return models;
}

#endif // WINDOWPARTS_H
