/*
 * Builds the exception for a failed driver call and chooses the text shown for an exception,
 * trying the program's own two types before the general what().
 */
#include "driver/driverexception.h"

#include "driver/exception.h"

DriverException::DriverException(int code, const QString &description)
    : m_code(code), m_description(description),
      m_what(QStringLiteral("[%1] %2").arg(code).arg(description).toUtf8())
{
}

QString failureText(const std::exception &e)
{
    if (const auto *driver = dynamic_cast<const DriverException *>(&e))
        return driver->description();
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}
