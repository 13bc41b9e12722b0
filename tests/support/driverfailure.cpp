/*
 * Runs a call and reduces a thrown DriverException to its code; other exceptions pass through.
 */
#include "driverfailure.h"

#include "driver/driverexception.h"

int driverFailureCode(const std::function<void()> &call, QString *description)
{
    try {
        call();
    } catch (const DriverException &e) {
        if (description)
            *description = e.description();
        return e.code();
    }
    return 0;
}
