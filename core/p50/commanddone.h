#ifndef COMMANDDONE_H
#define COMMANDDONE_H

#include "driver/driverexception.h"

// A table request failed after the device had carried out its command
// (begin_read_records answered): stepping through the answers or closing the
// exchange failed. A write command that ends so took effect, and its record
// counts as written.
class CommandDone : public DriverException
{
public:
    using DriverException::DriverException;

    // Throws `e` again with another description, keeping its kind.
    [[noreturn]] static void rethrow(const DriverException &e, const QString &description)
    {
        if (dynamic_cast<const CommandDone *>(&e))
            throw CommandDone(e.code(), description);
        throw DriverException(e.code(), description);
    }
};

#endif // COMMANDDONE_H
