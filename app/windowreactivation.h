#ifndef WINDOWREACTIVATION_H
#define WINDOWREACTIVATION_H

#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard back to a window when a dialog of the program closes
// and nothing else took it: the window's shortcuts (F5, Ctrl+Shift+W) go
// only to the active window, and where the system does not activate the
// window under a closed dialog (some X11 set-ups, offscreen) the arrows
// still moved in the grid while every shortcut did nothing until a click.
// Only the hiding of a dialog of the program while it, or no window of the
// program, held the keyboard brings the window back.
class WindowReactivation : public QObject
{
    Q_OBJECT

public:
    // Watches every dialog of the application on behalf of `window`.
    explicit WindowReactivation(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reactivate();

    QPointer<QWidget> m_window;
    bool m_pending = false;
};

#endif // WINDOWREACTIVATION_H
