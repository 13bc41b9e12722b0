/*
 * Formats numbers with one process-wide locale, looked up on each call and falling back to Qt's
 * default until one is set.
 */
#include "core/table/localenumber.h"

#include <optional>

namespace {

std::optional<QLocale> &chosen()
{
    static std::optional<QLocale> locale;
    return locale;
}

} // namespace

QString LocaleNumber::text(double value, int decimals)
{
    return locale().toString(value, 'f', decimals);
}

QString LocaleNumber::ungrouped(double value, int decimals)
{
    QLocale plain = locale();
    // OR-ing keeps the locale's other options, and only this copy changes, not the stored locale.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', decimals);
}

void LocaleNumber::setLocale(const QLocale &locale)
{
    chosen() = locale;
}

QLocale LocaleNumber::locale()
{
    return chosen() ? *chosen() : QLocale();
}
