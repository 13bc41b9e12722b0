#ifndef EXCEPTION_H
#define EXCEPTION_H

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of the program's own (not a driver error), with a user-readable message.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_what(message.toUtf8()) {}

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

#endif // EXCEPTION_H
