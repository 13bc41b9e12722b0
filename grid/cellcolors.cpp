#include "grid/cellcolors.h"

#include "core/table/cellstate.h"

QVariant stateColor(int state)
{
    switch (state) {
    case Changed:
        return QColor(QStringLiteral("#a8e4a0"));
    case ReadOnly:
        return QColor(QStringLiteral("#d3d3d3"));
    case Disabled:
        return QColor(QStringLiteral("#fcdd76"));
    case Invalid:
        return QColor(QStringLiteral("#fd7c6e"));
    default:
        return QVariant();
    }
}

QVariant contrastTextColor(const QColor &background)
{
    if (!background.isValid())
        return QVariant();
    // (0.299 R + 0.587 G + 0.114 B) / 255 > 0.5, in whole numbers: in doubles
    // some backgrounds that weigh exactly 0.5 come out a hair above it.
    const int weighted = 299 * background.red() + 587 * background.green() + 114 * background.blue();
    return 2 * weighted > 255 * 1000 ? QColor(Qt::black) : QColor(Qt::white);
}
