// Placeholder until the emulator lands.
#include "driver/kdrv10.h"
extern "C" const char *libkdrv_get_version_string(void) { return "0"; }
