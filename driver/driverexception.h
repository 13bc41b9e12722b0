#ifndef DRIVEREXCEPTION_H
#define DRIVEREXCEPTION_H

#include <QByteArray>
#include <QString>

#include <exception>

// A negative result of a driver call: the library's error code and description.
class DriverException : public std::exception
{
public:
    DriverException(int code, const QString &description);

    int code() const { return m_code; }
    QString description() const { return m_description; }
    // UTF-8 of "[code] description".
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_description;
    QByteArray m_what;
};

// What a failure says to the user: a driver error's description without its
// code in brackets, a message of the program's own, or the text of another.
QString failureText(const std::exception &e);

#endif // DRIVEREXCEPTION_H
