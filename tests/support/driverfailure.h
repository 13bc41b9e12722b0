#ifndef DRIVERFAILURE_H
#define DRIVERFAILURE_H

#include <QString>

#include <functional>

// The driver error code a call fails with (its DriverException), 0 when it
// succeeds; the description goes to *description when given.
int driverFailureCode(const std::function<void()> &call, QString *description = nullptr);

#endif // DRIVERFAILURE_H
