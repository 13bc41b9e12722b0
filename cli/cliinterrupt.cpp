/*
 * Brings three termination signals out of the handler and into the Qt event loop. onSignal()
 * writes to one end of a socket pair, and a notifier on the other end wakes takeSignal(). The pair
 * is a single file-wide one, so only one object can use it at a time.
 */
#include "cli/cliinterrupt.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int number)
{
    const char byte = char(number);
    // Nothing else is safe in a signal handler; a full socket already says it.
    const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    (void)written;
}

} // namespace

CliInterrupt::CliInterrupt(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds) != 0)
        return;
    notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &CliInterrupt::takeSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handledSignals)
        sigaction(number, &action, nullptr);
}

CliInterrupt::~CliInterrupt()
{
    // The handlers go before the ends close, so a late signal no longer reaches onSignal().
    for (const int number : handledSignals)
        signal(number, SIG_DFL);
    delete notifier;
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void CliInterrupt::takeSignal()
{
    char byte = 0;
    const ssize_t taken = ::read(pipeEnds[1], &byte, 1);
    if (taken != 1)
        return;
    int expected = 0;
    // Succeeds only while seen is 0, so a later SIGTERM does not replace an earlier SIGINT.
    seen.compare_exchange_strong(expected, int(byte));
    emit interrupted(int(byte));
}
