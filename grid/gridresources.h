#ifndef GRIDRESOURCES_H
#define GRIDRESOURCES_H

// Registers the grid's icons (a static library's resources are registered
// by hand); any number of calls.
void initGridResources();

#endif // GRIDRESOURCES_H
