#ifndef APP_FILEDIALOGS_H
#define APP_FILEDIALOGS_H

// The file dialogs' wrapper lives in the grid layer, beside the message
// boxes' one, so that boxes there can offer to save what they list.
#include "grid/filedialogs.h"

#endif // APP_FILEDIALOGS_H
