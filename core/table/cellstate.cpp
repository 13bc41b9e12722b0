/*
 * Lists states explicitly, so a new one gives an invalid QVariant until added.
 */
#include "core/table/cellstate.h"

QVariant stateValue(int state)
{
    switch (state) {
    case Changed:
    case ReadOnly:
    case Disabled:
    case Invalid:
        return state;
    default:
        return QVariant();
    }
}
