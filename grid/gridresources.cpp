/*
 * A function-local static makes the registration run on the first call alone.
 */
#include "grid/gridresources.h"

#include <QtGlobal>

void initGridResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(grid);
        return true;
    }();
    Q_UNUSED(registered)
}
