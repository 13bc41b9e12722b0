#ifndef LOCALENUMBER_H
#define LOCALENUMBER_H

#include <QLocale>
#include <QString>

// Fractions as the user reads them: the locale's decimal separator and its
// digit groups («10 995 116 277,75» under Russian settings). Every text that
// shows a price takes it from here; the values the tables hold, their files,
// the clipboard's data and the device keep their own form («83.00»).
class LocaleNumber
{
public:
    // Grouped: as a cell and a message show it.
    static QString text(double value, int decimals);
    // Without groups («1234,50»): as an editor shows it, as a spreadsheet takes it.
    static QString ungrouped(double value, int decimals);
    // A price, in rubles: two decimals, grouped.
    static QString price(double rubles) { return text(rubles, 2); }

    // The locale of these texts; by default the user's (QLocale()). Set once
    // at the start, before any other thread runs.
    static void setLocale(const QLocale &locale);
    static QLocale locale();
};

#endif // LOCALENUMBER_H
