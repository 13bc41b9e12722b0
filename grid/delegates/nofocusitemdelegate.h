#ifndef NOFOCUSITEMDELEGATE_H
#define NOFOCUSITEMDELEGATE_H

#include <QItemDelegate>

// Paints items like QItemDelegate but without the focus rectangle.
class NoFocusItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit NoFocusItemDelegate(QObject *parent = nullptr);

protected:
    void drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const override;
};

#endif // NOFOCUSITEMDELEGATE_H
