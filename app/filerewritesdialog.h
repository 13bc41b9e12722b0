#ifndef FILEREWRITESDIALOG_H
#define FILEREWRITESDIALOG_H

#include "core/table/filerewrite.h"

#include <QDialog>
#include <QVector>

#include <functional>

class QTreeWidget;
class QPushButton;

// Before a file goes over what was read: the cells whose values the file
// changes only as a spreadsheet rewrites them (FileRewrite), in a scrolling
// list in a box no taller than the screen. The user keeps the device's
// values there (the default), takes the file's, or cancels the open.
class FileRewritesDialog : public QDialog
{
    Q_OBJECT

public:
    enum Choice { KeepDevice, TakeFile, Cancel };

    explicit FileRewritesDialog(const QVector<FileRewrite> &rewrites, QWidget *parent = nullptr);

    Choice choice() const { return chosen; }
    // One row per cell: table, record, column, the device's value, the file's.
    QTreeWidget *list() const { return cells; }
    QPushButton *keepButton() const { return keep; }
    QPushButton *takeButton() const { return take; }
    // «Сохранить список…»: every cell, a line each, to a text file.
    QPushButton *saveButton() const { return save; }

    // Shows the list and answers the user's choice. While message boxes are
    // scripted (tests) it goes through them as text, answered with Yes
    // (keep), No (take) or Cancel, unless a test handler is set.
    static Choice ask(QWidget *parent, const QVector<FileRewrite> &rewrites);
    // Test hook: while set, ask() shows the dialog without a modal loop and
    // hands it to `act`, which works it as a user would; a dialog it leaves
    // open cancels. An empty function removes the hook.
    static void setTestHandler(std::function<void(FileRewritesDialog &)> act);

private:
    QTreeWidget *cells;
    QPushButton *keep;
    QPushButton *take;
    QPushButton *save;
    Choice chosen = Cancel;
};

#endif // FILEREWRITESDIALOG_H
