#ifndef FREEDMEMORY_H
#define FREEDMEMORY_H

// The C library keeps memory a program freed for its next allocations, up
// to tens of megabytes after large blocks (glibc raises its thresholds to
// the largest block freed). After work on a long table that allocated and
// freed such blocks (a sort's keys, a search's parts), release() gives what
// is free back to the system, so the program's resident memory is what its
// tables and views hold. The next such work maps fresh pages again.
namespace FreedMemory {

void release();

} // namespace FreedMemory

#endif // FREEDMEMORY_H
