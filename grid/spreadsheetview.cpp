#include "grid/spreadsheetview.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isCtrlEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

SpreadsheetView::SpreadsheetView(QWidget *parent) : QTableView(parent)
{
    // Not CurrentChanged: an editor that opens wherever the cursor lands
    // turns the arrow keys into value changes.
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    // Rectangles of cells, whole rows or columns from the headers, Shift+arrows, Ctrl+A.
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectItems);
}

QModelIndex SpreadsheetView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+arrows go to the edge of the table, as in a spreadsheet (the
    // table's columns have no gaps to stop at), and keep the other axis.
    const QModelIndex current = currentIndex();
    if ((modifiers & Qt::ControlModifier) && current.isValid()) {
        switch (action) {
        case MoveUp:
        case MoveDown: {
            const QModelIndex edge =
                QTableView::moveCursor(action == MoveUp ? MoveHome : MoveEnd, Qt::ControlModifier);
            return edge.isValid() ? model()->index(edge.row(), current.column()) : current;
        }
        case MoveLeft:
        case MoveRight:
            return QTableView::moveCursor(action == MoveLeft ? MoveHome : MoveEnd, Qt::NoModifier);
        default:
            break;
        }
    }
    return QTableView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags SpreadsheetView::selectionCommand(const QModelIndex &index,
                                                                      const QEvent *event) const
{
    // Ctrl+Shift+arrows select up to the edge; the base class would move
    // the cursor alone when Ctrl is held.
    if (event && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                           key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        if (arrow && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
            const QKeyEvent shifted(QEvent::KeyPress, key->key(), Qt::ShiftModifier);
            return QTableView::selectionCommand(index, &shifted);
        }
    }
    return QTableView::selectionCommand(index, event);
}

void SpreadsheetView::keyPressEvent(QKeyEvent *event)
{
    if (isEnter(event) && !isEditing() && currentIndex().isValid()) {
        if (edit(currentIndex(), EditKeyPressed, nullptr)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool SpreadsheetView::openEditor(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    return QTableView::edit(index, trigger, event);
}

void SpreadsheetView::editorOpened(const QModelIndex &) {}

void SpreadsheetView::putIntoSelection(QWidget *) {}

bool SpreadsheetView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!openEditor(index, trigger, event))
        return false;
    m_editIndex = index;
    QWidget *editor = indexWidget(index);
    if (!editor)
        return true; // the delegate took the event itself (a check box)
    // Installed after the delegate's filter, so it sees the editor's keys first.
    editor->installEventFilter(this);
    editorOpened(index);
    if (trigger != AnyKeyPressed) {
        if (auto *comboBox = qobject_cast<QComboBox *>(editor))
            comboBox->showPopup();
    }
    // F2 (and Enter) go on with the value, as in a spreadsheet: the caret
    // at its end, nothing selected to be typed over.
    if (trigger == EditKeyPressed) {
        if (auto *lineEdit = qobject_cast<QLineEdit *>(editor)) {
            lineEdit->deselect();
            lineEdit->end(false);
        }
    }
    return true;
}

bool SpreadsheetView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QWidget *>(watched) &&
        static_cast<QWidget *>(watched)->parentWidget() == viewport()) {
        if (isCtrlEnter(static_cast<QKeyEvent *>(event))) {
            putIntoSelection(static_cast<QWidget *>(watched));
            return true;
        }
        m_enterPressed = isEnter(static_cast<QKeyEvent *>(event));
    }
    return QTableView::eventFilter(watched, event);
}

void SpreadsheetView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The delegates close on Enter with SubmitModelCache, but so does a
    // change of the current row; only the first moves down.
    const bool enter =
        m_enterPressed && hint == QAbstractItemDelegate::SubmitModelCache && !m_changingCurrent;
    m_enterPressed = false;

    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // Tab moves on like an arrow key, without opening the next editor.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveCurrent(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious);
        return;
    }
    QTableView::closeEditor(editor, hint);
    if (enter)
        moveCurrent(MoveDown);
}

void SpreadsheetView::moveCurrent(CursorAction action)
{
    const QModelIndex next = moveCursor(action, Qt::NoModifier);
    if (next.isValid() && next != currentIndex())
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
}

void SpreadsheetView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    m_changingCurrent = true;
    QTableView::currentChanged(current, previous);
    m_changingCurrent = false;
}
