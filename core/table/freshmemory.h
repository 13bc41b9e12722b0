#ifndef FRESHMEMORY_H
#define FRESHMEMORY_H

#include <QtGlobal>

// Memory a table is about to fill whole (room reserved for the million rows
// of a read or an open) is faulted in by the system in one call instead of
// page by page as the rows are written: on a virtual machine a fault per
// page costs several times the writing itself. Where the system cannot,
// nothing happens and the pages come as they are written.
namespace FreshMemory {

void populate(const void *data, qsizetype bytes);

} // namespace FreshMemory

#endif // FRESHMEMORY_H
