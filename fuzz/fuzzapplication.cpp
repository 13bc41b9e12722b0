/*
 * Gives the fuzz targets their Qt surroundings, turns raw bytes into rows through the CSV reader,
 * and prints both row lists before aborting when a check fails. importIntoTables calls ensure
 * before readRows, so the default locale is set before anything is parsed.
 */
#include "fuzzapplication.h"

#include "core/csv/csvfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>

void FuzzApplication::ensure()
{
    // An application object that already exists ends the call here, which leaves the default
    // locale as it was.
    if (QCoreApplication::instance())
        return;
    // Kept for the life of the process, as argv must be.
    static int argc = 1;
    static char name[] = "lemris-fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

QList<QStringList> FuzzApplication::readRows(const QByteArray &bytes)
{
    // QBuffer needs a non-const array that outlives it, so the copy is declared first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QList<QStringList> rows;
    readCsv(buffer, rows);
    return rows;
}

namespace {

void dump(const char *label, const QList<QStringList> &rows)
{
    std::fprintf(stderr, "%s: %d rows\n", label, int(rows.size()));
    // The heading gives the full count, but of 500 rows only 0 to 19 are printed.
    for (int i = 0; i < rows.size() && i < 20; ++i) {
        QStringList quoted;
        for (const QString &field : rows.at(i))
            quoted << QLatin1Char('<') + field.toHtmlEscaped() + QLatin1Char('>');
        std::fprintf(stderr, "  %d: %s\n", i, qPrintable(quoted.join(QLatin1Char(' '))));
    }
}

} // namespace

void FuzzApplication::fail(const char *what, const QList<QStringList> &expected,
                           const QList<QStringList> &actual)
{
    std::fprintf(stderr, "Property failed: %s\n", what);
    dump("expected", expected);
    dump("actual", actual);
    std::abort();
}
