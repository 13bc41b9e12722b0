#include "cli/fleetchildprocess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

FleetChildProcess::FleetChildProcess(QObject *parent) : QProcess(parent), parent(::getpid()) {}

void FleetChildProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The fleet may have died before the line above took effect. (The
    // fleet's own signal handlers are still in place until exec: no raise.)
    if (::getppid() != parent)
        ::_exit(128 + SIGTERM);
}
