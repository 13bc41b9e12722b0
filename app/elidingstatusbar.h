#ifndef ELIDINGSTATUSBAR_H
#define ELIDINGSTATUSBAR_H

#include <QStatusBar>

// The window's status bar. A message too long for the room beside the
// permanent widgets (a file's path, in a narrow window) is shortened in its
// middle, so that its start and its end (the file's name, the rows) stay in
// view, and is shown whole in the tooltip; currentMessage() stays whole.
class ElidingStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit ElidingStatusBar(QWidget *parent = nullptr);

    // The message as it is drawn now.
    QString shownMessage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the message is drawn: left of the permanent widgets, `gap`
    // pixels before them.
    QRect messageArea(int gap) const;
};

#endif // ELIDINGSTATUSBAR_H
