#ifndef MESSAGEBOXES_H
#define MESSAGEBOXES_H

#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QString>

// Every modal message box of the program goes through here, so tests can
// answer them: while scripted, a box is not shown but recorded, and answered
// with the next scripted button (or its default button when none is left).
class MessageBoxes
{
public:
    struct Shown
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    // Shows a box with the given buttons and answers the button pressed.
    static QMessageBox::StandardButton
    show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
         Qt::TextFormat format = Qt::AutoText,
         const QMap<QMessageBox::StandardButton, QString> &buttonTexts = {});
    static void critical(QWidget *parent, const QString &title, const QString &text);

    // Test hooks.
    static void startScript(const QList<QMessageBox::StandardButton> &answers = {});
    static void stopScript();
    static bool scripted();
    static QList<Shown> shown();
    static void clearShown();
};

#endif // MESSAGEBOXES_H
