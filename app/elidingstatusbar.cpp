#include "app/elidingstatusbar.h"

#include <QPainter>
#include <QSizeGrip>

ElidingStatusBar::ElidingStatusBar(QWidget *parent) : QStatusBar(parent)
{
    connect(this, &QStatusBar::messageChanged, this, [this](const QString &message) { setToolTip(message); });
}

QString ElidingStatusBar::shownMessage() const
{
    const int gap = fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 3;
    return fontMetrics().elidedText(currentMessage(), Qt::ElideMiddle, qMax(0, messageArea(gap).width()));
}

void ElidingStatusBar::paintEvent(QPaintEvent *event)
{
    QStatusBar::paintEvent(event);
    const QString message = currentMessage();
    const QString shown = shownMessage();
    if (shown == message)
        return;
    // The bar drew the whole message, cut off 2 pixels before the permanent
    // widgets: the shortened one goes over it.
    QPainter painter(this);
    painter.fillRect(messageArea(2), palette().window());
    painter.setPen(palette().windowText().color());
    painter.drawText(messageArea(2), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QRect ElidingStatusBar::messageArea(int gap) const
{
    // As QStatusBar places its message: from 6 pixels in to `gap` before
    // the permanent widgets (the only widgets shown with a message).
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int left = 6;
    int right = width() - 12;
    for (const QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || qobject_cast<const QSizeGrip *>(child))
            continue;
        if (rightToLeft)
            left = qMax(left, child->x() + child->width() + gap);
        else
            right = qMin(right, child->x() - gap);
    }
    return QRect(left, 0, right - left, height());
}
