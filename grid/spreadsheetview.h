#ifndef SPREADSHEETVIEW_H
#define SPREADSHEETVIEW_H

#include <QPersistentModelIndex>
#include <QTableView>

// A table view that moves and edits as a spreadsheet does. Moving (arrows,
// Page Up/Down, Home/End, Tab) never opens an editor or changes a value;
// Ctrl+arrows go to the table's edge, Ctrl+Shift+arrows select up to it. An
// editor opens on a double click, F2, Enter or a typed character (which
// becomes the editor's first content); a list editor opened other than by
// typing shows its list at once. F2 and Enter put the caret at the end of
// the value. In an editor Enter commits and moves down, Tab commits and
// moves to the next cell, Escape leaves the value as it was, Ctrl+Enter
// hands the editor to putIntoSelection.
class SpreadsheetView : public QTableView
{
    Q_OBJECT

public:
    explicit SpreadsheetView(QWidget *parent = nullptr);

    bool isEditing() const { return state() == EditingState; }
    // Opens the editor of `index` (the override below hides the base's).
    void edit(const QModelIndex &index) { QTableView::edit(index); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

    // Opens the editor of `index` (or changes its check box) as the base
    // class does; true when it did either.
    virtual bool openEditor(const QModelIndex &index, EditTrigger trigger, QEvent *event);
    // An editor of `index` has opened, before a list editor shows its list.
    virtual void editorOpened(const QModelIndex &index);
    // Ctrl+Enter in `editor`; nothing here: a subclass puts its value into
    // the selected cells.
    virtual void putIntoSelection(QWidget *editor);
    // The cell whose editor is open, or was last.
    QModelIndex editIndex() const { return m_editIndex; }

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void moveCurrent(CursorAction action);

    // Set while Enter in an editor is being handled: its commit moves down.
    bool m_enterPressed = false;
    bool m_changingCurrent = false;
    QPersistentModelIndex m_editIndex;
};

#endif // SPREADSHEETVIEW_H
