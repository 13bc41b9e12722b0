/*
 * QItemDelegate calls drawFocus() as a step of painting; the empty override makes that step draw
 * nothing.
 */
#include "grid/delegates/nofocusitemdelegate.h"

NoFocusItemDelegate::NoFocusItemDelegate(QObject *parent) : QItemDelegate(parent) {}

void NoFocusItemDelegate::drawFocus(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QRect &rect) const
{
    Q_UNUSED(painter)
    Q_UNUSED(option)
    Q_UNUSED(rect)
}
