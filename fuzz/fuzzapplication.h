#ifndef FUZZAPPLICATION_H
#define FUZZAPPLICATION_H

#include <QList>
#include <QStringList>

// What every fuzz target sets up once: an offscreen application object for
// the models (created on first call, kept to the end) and the Russian locale
// the program runs under.
class FuzzApplication
{
public:
    static void ensure();

    // The rows of bytes as the CSV reader gives them, read in one go.
    static QList<QStringList> readRows(const QByteArray &bytes);

    // Stops the process with a report on stderr when a checked property fails.
    [[noreturn]] static void fail(const char *what, const QList<QStringList> &expected,
                                  const QList<QStringList> &actual);
};

#endif // FUZZAPPLICATION_H
