/*
 * Reads and checks the options that belong to the prices command and stores them in the shared
 * CliOptions. For each name it does not know, CliOptions asks takesValue() first, then parse()
 * with the value found. check() runs once after all arguments, when the command is known.
 */
#include "cli/clipriceoptions.h"

#include "cli/clioptions.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CliPriceOptions", text);
}

} // namespace

// Must list every option for which parse() uses a value. --add-new is left out because it is a
// plain flag.
bool CliPriceOptions::takesValue(const QString &name)
{
    for (const char *option : {"--match", "--price", "--name", "--markup", "--round"}) {
        if (name == QLatin1String(option))
            return true;
    }
    return false;
}

int CliPriceOptions::roundKopecks(const QString &text)
{
    bool ok = false;
    const double step = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return 0;
    for (const int kopecks : {1, 10, 100}) {
        // Compares with a tolerance because a step such as 0.01 has no exact double. "0.1" gives
        // 10 and "1" gives 100, while "0.5" gives 50, matches none and returns 0.
        if (qAbs(step * 100 - kopecks) < 1e-9)
            return kopecks;
    }
    return 0;
}

// The result says whether the name is known, and *error whether the value is good. A wrong value
// may already be stored in *o, so the caller must drop it when *error is not empty.
bool CliPriceOptions::parse(const QString &name, const QString &value, CliOptions *o, QString *error)
{
    error->clear();
    if (name == QLatin1String("--match")) {
        o->match = value.trimmed().toLower();
        if (o->match != QLatin1String("barcode") && o->match != QLatin1String("number") &&
            o->match != QLatin1String("name"))
            *error = tr("Параметр --match принимает barcode, number или name, указано «%1».").arg(value);
    } else if (name == QLatin1String("--price")) {
        o->priceColumn = value;
    } else if (name == QLatin1String("--name")) {
        o->nameColumn = value;
    } else if (name == QLatin1String("--markup")) {
        bool ok = false;
        o->markup = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        // Written as a negated range so that NaN, for which every comparison is false, is refused
        // as well. -99.5 passes and -100 does not.
        if (!ok || !(o->markup > -100 && o->markup <= 10000))
            *error = tr("Наценка (--markup) — число процентов больше -100 и не более 10000, указано «%1».")
                         .arg(value);
    } else if (name == QLatin1String("--round")) {
        o->roundKopecks = roundKopecks(value);
        if (o->roundKopecks == 0)
            *error = tr("Округление (--round) — 0.01, 0.10 или 1.00, указано «%1».").arg(value);
    } else if (name == QLatin1String("--add-new")) {
        o->addNew = true;
    } else {
        return false;
    }
    return true;
}

bool CliPriceOptions::check(const CliOptions &o, QString *error)
{
    const bool prices = o.command == CliOptions::Command::Prices;
    // Judges what was given by its difference from the defaults in CliOptions, so a changed
    // default there must be changed here too. The columns are tested with isNull(), so a non-null
    // empty text counts as given.
    const bool given = !o.match.isEmpty() || !o.priceColumn.isNull() || !o.nameColumn.isNull() ||
                       o.markup != 0 || o.roundKopecks != 1 || o.addNew;
    if (!prices && given) {
        *error = tr("Параметры --match, --price, --name, --markup, --round и --add-new применяются только "
                    "с командой prices.");
        return false;
    }
    if (!prices)
        return true;
    // The rules in CliOptions ask for --in only with write and sync, so prices asks for its own
    // here.
    if (o.in.isEmpty()) {
        *error = tr("Для команды prices укажите прайс-лист: --in ФАЙЛ.");
        return false;
    }
    if (o.match.isEmpty()) {
        *error = tr("Для команды prices укажите, как искать товары: --match barcode, number или name.");
        return false;
    }
    return true;
}

QString CliPriceOptions::usage()
{
    // Goes in the middle of the general help, so the last line must keep its line break.
    return tr("  prices --in ФАЙЛ --match barcode|number|name\n"
              "                             привести цены товаров в ККТ к прайс-листу (CSV, .xlsx или\n"
              "                             .ods): записываются только изменённые товары\n"
              "    --price СТОЛБЕЦ          столбец цены (заголовок или номер от 1); по умолчанию\n"
              "                             угадывается по заголовку\n"
              "    --name СТОЛБЕЦ           столбец названия: только с ним меняются названия и\n"
              "                             добавляются новые товары\n"
              "    --markup П               наценка в процентах\n"
              "    --round 0.01|0.10|1.00   округление цены\n"
              "    --add-new                товары, которых нет в ККТ, добавить на свободные места\n"
              "                             (с названием и ценой)\n"
              "    --dry-run                только показать, что изменится\n");
}
