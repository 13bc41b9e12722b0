#include "app/windowreactivation.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

WindowReactivation::WindowReactivation(QWidget *window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

bool WindowReactivation::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog shown and closed at once (a short operation's progress) may
    // hear of its activation only once hidden: the keyboard is then nowhere.
    if (event->type() == QEvent::WindowActivate && !m_pending) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && dialog != m_window && !dialog->isVisible()) {
            m_pending = true;
            QTimer::singleShot(0, this, &WindowReactivation::reactivate);
        }
    }
    if (event->type() == QEvent::Hide && !m_pending) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        // The dialog held the keyboard as it closed (or no window of the
        // program had it, where no window manager hands it round): nobody
        // else will give it back.
        QWidget *active = QApplication::activeWindow();
        if (dialog && dialog->isWindow() && dialog != m_window && (active == dialog || !active)) {
            m_pending = true;
            // After the dialog's own closing, and after a next dialog it opens, if any.
            QTimer::singleShot(0, this, &WindowReactivation::reactivate);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowReactivation::reactivate()
{
    m_pending = false;
    if (!m_window || !m_window->isVisible() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return;
    QWidget *active = QApplication::activeWindow();
    if (active && active != m_window && active->isVisible())
        return; // another window of the program has it
    if (active != m_window)
        m_window->activateWindow();
}
