#include "driver/driverexception.h"

DriverException::DriverException(int code, const QString &description)
    : m_code(code), m_description(description),
      m_what(QStringLiteral("[%1] %2").arg(code).arg(description).toUtf8())
{
}
