#ifndef GRIDACTIONS_H
#define GRIDACTIONS_H

#include <QObject>
#include <QPointer>
#include <QVector>

#include <optional>

class QAction;
class QKeyEvent;
class QMenu;
class TableView;

// The grid's edit commands, each defined here once: a QAction with its text,
// shortcut, enabled state and slot on one TableView, and the keys the grid
// takes for it. The window's «Правка» menu and the grid's context menu show
// the same actions; the grid's keys run the same commands.
class GridActions : public QObject
{
    Q_OBJECT

public:
    // In the order of the menus.
    enum Command { Undo, Redo, Copy, Paste, Clear, FillDown, Revert };

    explicit GridActions(QObject *parent = nullptr);

    // The grid the commands act on; none leaves them doing nothing.
    void setView(TableView *view);
    TableView *view() const { return m_view; }

    QAction *action(Command command) const { return m_actions.at(command); }
    QList<QAction *> actions() const { return m_actions; }
    // Adds the commands to `menu`, greyed while it shows as the grid's table
    // allows (nothing to undo, no device's values to go back to).
    void addTo(QMenu *menu);

    // The command the grid takes `event` for, when it is one.
    static std::optional<Command> commandOfKey(const QKeyEvent *event);
    static void run(Command command, TableView *view);

private:
    void updateEnabled();

    QPointer<TableView> m_view;
    QList<QAction *> m_actions;
};

#endif // GRIDACTIONS_H
