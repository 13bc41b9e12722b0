/*
 * Turns one static table of edit commands into menu actions and grid keys. The constructor makes a
 * QAction per table entry, addTo puts those shared actions into a menu and refreshes their enabled
 * state as it opens, and commandOfKey matches a key press against the same table. A triggered
 * action ends in run, which calls the entry's TableView slot. An entry's position is its identity:
 * the Command value, the table index and the index in m_actions have to agree, so a new command
 * goes into the enum and the table at the same place.
 */
#include "grid/gridactions.h"

#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "core/table/rowstore.h"
#include "grid/tableview.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace {

struct EditCommand
{
    const char *text;
    // The key's name after the text, as its cap has it, where the toolkit's name differs.
    const char *keyName;
    // A StandardKey in this list gives its primary binding alone, and these are what the QAction
    // gets; the remaining bindings are matched through standardKey in commandOfKey.
    QList<QKeySequence> shortcuts;
    // Every key the platform binds to it is the grid's key too (Ctrl+Insert for Ctrl+C).
    QKeySequence::StandardKey standardKey;
    void (TableView::*slot)();
    bool separatorBefore;
};

// In the order of GridActions::Command.
const QVector<EditCommand> &editCommands()
{
    // Built on the first call, not at program load, since the platform's key bindings are known
    // once the application object exists.
    static const QVector<EditCommand> commands{
        {QT_TRANSLATE_NOOP("GridActions", "Отменить"),
         nullptr,
         {QKeySequence::Undo},
         QKeySequence::Undo,
         &TableView::undo,
         false},
        // Ctrl+Y as well, as spreadsheets take both.
        {QT_TRANSLATE_NOOP("GridActions", "Повторить"),
         nullptr,
         {QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z), QKeySequence(Qt::CTRL + Qt::Key_Y)},
         QKeySequence::Redo,
         &TableView::redo,
         false},
        {QT_TRANSLATE_NOOP("GridActions", "Копировать"),
         nullptr,
         {QKeySequence::Copy},
         QKeySequence::Copy,
         &TableView::copySelection,
         true},
        {QT_TRANSLATE_NOOP("GridActions", "Вставить"),
         nullptr,
         {QKeySequence::Paste},
         QKeySequence::Paste,
         &TableView::pasteClipboard,
         false},
        // The toolkit's own name for the key is "Del".
        {QT_TRANSLATE_NOOP("GridActions", "Очистить"),
         QT_TRANSLATE_NOOP("GridActions", "Delete"),
         {QKeySequence(Qt::Key_Delete)},
         QKeySequence::UnknownKey,
         &TableView::clearSelectedCells,
         false},
        {QT_TRANSLATE_NOOP("GridActions", "Заполнить вниз"),
         nullptr,
         {QKeySequence(Qt::CTRL + Qt::Key_D)},
         QKeySequence::UnknownKey,
         &TableView::fillDown,
         false},
        {QT_TRANSLATE_NOOP("GridActions", "Вернуть значение из ККТ"),
         nullptr,
         {},
         QKeySequence::UnknownKey,
         &TableView::revertSelection,
         true},
    };
    return commands;
}

} // namespace

GridActions::GridActions(QObject *parent) : QObject(parent)
{
    const QVector<EditCommand> &commands = editCommands();
    for (int command = 0; command < commands.size(); ++command) {
        const EditCommand &entry = commands.at(command);
        QString text = tr(entry.text);
        // A menu shows what follows the tab in its shortcut column, in place of the action's own
        // key name.
        if (entry.keyName)
            text += QLatin1Char('\t') + tr(entry.keyName);
        auto *action = new QAction(text, this);
        action->setShortcuts(entry.shortcuts);
        // m_view is read at the trigger, not captured, so setView redirects actions that already
        // sit in menus.
        connect(action, &QAction::triggered, this, [this, command] { run(Command(command), m_view); });
        m_actions.append(action);
    }
}

void GridActions::setView(TableView *view)
{
    m_view = view;
}

void GridActions::addTo(QMenu *menu)
{
    const QVector<EditCommand> &commands = editCommands();
    for (int command = 0; command < commands.size(); ++command) {
        if (commands.at(command).separatorBefore)
            menu->addSeparator();
        menu->addAction(m_actions.at(command));
    }
    connect(menu, &QMenu::aboutToShow, this, &GridActions::updateEnabled);
    // Greyed while a menu shows only: the keys follow the grid's table as it is when pressed.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        for (QAction *action : qAsConst(m_actions))
            action->setEnabled(true);
    });
}

void GridActions::updateEnabled()
{
    // With no view, table or history, Undo and Redo go grey; Copy, Paste, Clear and FillDown are
    // left enabled whatever the table holds.
    AbstractTableModel *table = m_view ? m_view->tableModel() : nullptr;
    EditHistory *history = table ? table->editHistory() : nullptr;
    action(Undo)->setEnabled(history && history->canUndo());
    action(Redo)->setEnabled(history && history->canRedo());
    RowStore *store = table ? table->rowStore() : nullptr;
    action(Revert)->setEnabled(store && store->hasSnapshot());
}

std::optional<GridActions::Command> GridActions::commandOfKey(const QKeyEvent *event)
{
    // As QKeyEvent::matches compares.
    const QKeySequence pressed((int(event->modifiers()) | event->key()) &
                               ~int(Qt::KeypadModifier | Qt::GroupSwitchModifier));
    const QVector<EditCommand> &commands = editCommands();
    for (int command = 0; command < commands.size(); ++command) {
        const EditCommand &entry = commands.at(command);
        // Keypad Delete arrives with KeypadModifier, which the mask removed, so it matches Clear;
        // Revert has no keys and is not returned from here.
        if (entry.shortcuts.contains(pressed) ||
            (entry.standardKey != QKeySequence::UnknownKey &&
             QKeySequence::keyBindings(entry.standardKey).contains(pressed)))
            return Command(command);
    }
    return std::nullopt;
}

void GridActions::run(Command command, TableView *view)
{
    // m_view turns null when its view is destroyed, so a late trigger ends here.
    if (view)
        (view->*editCommands().at(command).slot)();
}
