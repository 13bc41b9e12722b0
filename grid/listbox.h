#ifndef LISTBOX_H
#define LISTBOX_H

#include <QDialog>
#include <QMap>
#include <QMessageBox>
#include <QStringList>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QListView;

// A message box for a list of any length: its text, the lines in a list that
// scrolls, a question the buttons answer, and «Сохранить список…», which
// writes the lines to a text file. The box is never taller or wider than the
// screen, however many lines it holds.
//
// While message boxes are scripted (tests) ask() goes through MessageBoxes
// as one text (the text, the lines, the question), unless a test handler is set.
class ListBox : public QDialog
{
    Q_OBJECT

public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;
    using ButtonTexts = QMap<QMessageBox::StandardButton, QString>;

    ListBox(QMessageBox::Icon icon, const QString &title, const QString &text, const QStringList &lines,
            QWidget *parent = nullptr);

    // The words under the list, such as the question the buttons answer.
    void setQuestion(const QString &question);
    // Standard buttons (OK alone unless set); `texts` name them, the common
    // ones have Russian names of their own.
    void setButtons(Buttons buttons, Button defaultButton = QMessageBox::NoButton,
                    const ButtonTexts &texts = {});
    // The button pressed; Escape or the window's close answers Cancel (or
    // the only button).
    Button answer() const { return pressed; }
    const QStringList &lines() const { return listed; }
    // Writes the text and the lines to `path` (UTF-8, a line each); false
    // after saying why it could not.
    bool saveTo(const QString &path);
    // Asks where to save `lines` (under `title` and `text`) and writes them
    // there: the path saved to, empty when the user cancelled or the write
    // failed (said in a box).
    static QString saveAs(QWidget *parent, const QString &title, const QString &text,
                          const QStringList &lines);

    static Button ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                      const QStringList &lines, const QString &question = QString(),
                      Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton,
                      const ButtonTexts &texts = {});
    // A text of unknown length: a short one in a plain message box as it
    // is, a long one as its first paragraph above the rest as a list.
    static Button askText(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                          Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton,
                          const ButtonTexts &texts = {});
    // The most lines a text may have to go into a plain message box.
    static constexpr int maxPlainLines = 24;

    // Test hook: while set, ask() shows the box without a modal loop and
    // hands it to `act`, which works it as a user would; a box it leaves
    // open answers as Escape would. An empty function removes the hook.
    static void setTestHandler(std::function<void(ListBox &)> act);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    static bool write(QWidget *parent, const QString &path, const QString &title, const QString &text,
                      const QStringList &lines);
    void saveList();
    void fitScreen();

    QString intro;
    QStringList listed;
    QLabel *textLabel;
    QListView *list;
    QLabel *questionLabel;
    QLabel *savedLabel;
    QDialogButtonBox *buttonBox;
    Button pressed = QMessageBox::NoButton;
    Button escapeButton = QMessageBox::Ok;
};

#endif // LISTBOX_H
