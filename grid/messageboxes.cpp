/*
 * Runs a modal message box, or stands in for one while a script is active. Both ways go through
 * show(), which looks at one script state shared by the whole process: it records the box, then
 * takes the next answer from the front of the queue. Starting or stopping a script replaces that
 * state whole, so recorded boxes have to be read before stopScript().
 */
#include "grid/messageboxes.h"

#include <QAbstractButton>

namespace {
struct Script
{
    bool active = false;
    QList<QMessageBox::StandardButton> answers;
    QList<MessageBoxes::Shown> shown;
};
Script &script()
{
    static Script s;
    return s;
}
} // namespace

QMessageBox::StandardButton MessageBoxes::show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                               const QString &text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton,
                                               Qt::TextFormat format,
                                               const QMap<QMessageBox::StandardButton, QString> &buttonTexts)
{
    if (script().active) {
        script().shown.append({icon, title, text});
        if (!script().answers.isEmpty())
            return script().answers.takeFirst();
        // With the queue empty, a box that names no default button is answered with OK.
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(format);
    for (auto it = buttonTexts.cbegin(); it != buttonTexts.cend(); ++it) {
        // button() gives null for a button the box does not have, so the map may name more buttons
        // than are shown.
        if (QAbstractButton *button = box.button(it.key()))
            button->setText(it.value());
    }
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int result = box.exec();
    return static_cast<QMessageBox::StandardButton>(result);
}

void MessageBoxes::critical(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, QMessageBox::Critical, title, text);
}

void MessageBoxes::startScript(const QList<QMessageBox::StandardButton> &answers)
{
    script() = Script{true, answers, {}};
}

void MessageBoxes::stopScript()
{
    script() = Script{};
}
bool MessageBoxes::scripted()
{
    return script().active;
}
QList<MessageBoxes::Shown> MessageBoxes::shown()
{
    return script().shown;
}
void MessageBoxes::clearShown()
{
    // The script stays active and its unused answers stay queued.
    script().shown.clear();
}
