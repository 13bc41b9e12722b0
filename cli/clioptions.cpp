/*
 * Turns the argument list into a CliOptions that is checked as a whole. parse() hands each
 * argument to readArgument(), which looks it up in optionTable(), then offers it to
 * CliPriceOptions, and last takes it as the command word. Once all are read, checkCombination()
 * tests the result against ruleTable and the prices command's own check. Everything gathers in a
 * local Parsed, and the first error ends the run with its message. The rules come last because
 * options may stand before or after the command.
 */
#include "cli/clioptions.h"

#include "cli/clipriceoptions.h"

#include <QCoreApplication>
#include <QHash>
#include <QVector>

#include <functional>

namespace {

using Command = CliOptions::Command;

// The context given here must stay the same as the one in the QT_TRANSLATE_NOOP entries of
// ruleTable, or their translations are not found.
QString tr(const char *text)
{
    return QCoreApplication::translate("CliOptions", text);
}

// A whole number in [low, high], or -1.
int number(const QString &text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // -1 can mean failure only while low is at least 0; both callers pass 1. Text that is no int,
    // or overflows one, fails through ok.
    return ok && n >= low && n <= high ? n : -1;
}

// The options as they are being read.
struct Parsed
{
    CliOptions options;
    // Needed apart from the list: "--tables all" leaves tables empty and allButGoods false, just
    // as if nothing were given, yet the first rule must still refuse it for a command such as
    // info.
    bool tablesGiven = false;
};

// Names are trimmed, lowered and kept once each, so "Goods, units,goods" gives goods and units. A
// repeated --tables adds to the earlier list. "all" stores nothing, since an empty list already
// means every table.
bool readTables(Parsed &p, const QString &value, QString *error)
{
    p.tablesGiven = true;
    const QStringList names = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString table : names) {
        table = table.trimmed().toLower();
        if (table == QLatin1String("all-but-goods"))
            p.options.allButGoods = true;
        else if (table == QLatin1String("all"))
            continue;
        else if (!CliOptions::tableNames().contains(table)) {
            *error = tr("Неизвестная таблица «%1». Таблицы: %2, all-but-goods.")
                         .arg(table, CliOptions::tableNames().join(QStringLiteral(", ")));
            return false;
        } else if (!p.options.tables.contains(table))
            p.options.tables << table;
    }
    // "" and "," both split into nothing. Without this check they would leave the list empty,
    // which means all tables.
    if (names.isEmpty()) {
        *error = tr("Для параметра --tables не указаны таблицы.");
        return false;
    }
    return true;
}

// The lower limit of 1 keeps 0 free to mean that no quantity was given. A refused value leaves -1
// in p, but parse() then drops p.
bool readQuantity(Parsed &p, const QString &value, QString *error)
{
    p.options.quantity = number(value, 1, 1000000);
    if (p.options.quantity >= 0)
        return true;
    *error = tr("Количество товара должно быть целым числом от 1 до 1000000, указано «%1».").arg(value);
    return false;
}

bool readJobs(Parsed &p, const QString &value, QString *error)
{
    p.options.jobs = number(value, 1, 256);
    if (p.options.jobs >= 0)
        return true;
    *error = tr("Число одновременных запусков (-j) должно быть от 1 до 256, указано «%1».").arg(value);
    return false;
}

using Reader = std::function<bool(Parsed &p, const QString &value, QString *error)>;

// One option: its name, whether a value follows it (as the next argument or
// after "="), whether it is the fleet's own (kept from the fleet's children),
// and what it sets; false with the message when its value cannot be taken.
struct Option
{
    QString name;
    bool takesValue;
    bool fleetOnly;
    Reader read;
};

// Builds a table entry that sets one bool of CliOptions through a pointer to member. Its reader
// can ignore the value because readArgument() has already refused one for an option with
// takesValue false.
Option flag(const char *name, bool CliOptions::*member, bool fleetOnly = false)
{
    return {QLatin1String(name), false, fleetOnly, [member](Parsed &p, const QString &, QString *) {
                p.options.*member = true;
                return true;
            }};
}

// Stores the value unchecked, and the last one given wins. An empty value passes here; for --out
// and --in the rules then see it as not given.
Option text(const char *name, QString CliOptions::*member, bool fleetOnly = false)
{
    return {QLatin1String(name), true, fleetOnly, [member](Parsed &p, const QString &value, QString *) {
                p.options.*member = value;
                return true;
            }};
}

bool readHelp(Parsed &p, const QString &, QString *)
{
    // Replaces a command read earlier, so "read --help" shows the help instead of complaining of a
    // missing --out.
    p.options.command = Command::Help;
    return true;
}

bool readDriverSettings(Parsed &p, const QString &value, QString *)
{
    p.options.driverSettings = value;
    // Tells settings given as an empty text from settings not given at all, which driverSettings
    // alone could not.
    p.options.hasDriverSettings = true;
    return true;
}

// Names are compared whole, so "-j4" matches no entry and the number must be the next argument. A
// new option needs an entry here; one that does not suit every command also needs a rule in
// ruleTable.
const QVector<Option> &optionTable()
{
    static const QVector<Option> options = {
        {QStringLiteral("--help"), false, false, readHelp},
        {QStringLiteral("-h"), false, false, readHelp},
        {QStringLiteral("--tables"), true, false, readTables},
        text("--out", &CliOptions::out),
        text("--in", &CliOptions::in),
        {QStringLiteral("--driver-settings"), true, false, readDriverSettings},
        {QStringLiteral("--quantity"), true, false, readQuantity},
        text("--fleet", &CliOptions::fleetFile, true),
        {QStringLiteral("-j"), true, true, readJobs},
        flag("--json", &CliOptions::json, true),
        flag("--dry-run", &CliOptions::dryRun),
        flag("--skip-bad-rows", &CliOptions::skipBadRows),
        flag("--take-file-values", &CliOptions::takeFileValues),
        flag("--yes", &CliOptions::yes),
        flag("--quiet", &CliOptions::quiet),
        flag("--result-json", &CliOptions::resultJson),
    };
    return options;
}

// The pointer stays valid because the table is static and const. Null means only that the option
// is not in this table; it may still belong to the prices command.
const Option *findOption(const QString &name)
{
    for (const Option &option : optionTable()) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// A word that is no option: the command, once.
bool readCommand(Parsed &p, const QString &word, QString *error)
{
    static const QHash<QString, Command> commands = {
        {QStringLiteral("info"), Command::Info},    {QStringLiteral("read"), Command::Read},
        {QStringLiteral("write"), Command::Write},  {QStringLiteral("sync"), Command::Sync},
        {QStringLiteral("clear"), Command::Clear},  {QStringLiteral("help"), Command::Help},
        {QStringLiteral("prices"), Command::Prices}};
    // Only the first command word is taken. With "read write", the second word finds command
    // already set and is refused as an extra argument.
    if (p.options.command == Command::None && commands.contains(word)) {
        p.options.command = commands.value(word);
        return true;
    }
    *error = p.options.command == Command::None ? tr("Неизвестная команда «%1».").arg(word)
                                                : tr("Лишний аргумент «%1».").arg(word);
    return false;
}

// Reads arguments.at(*i), and the value after it when it takes one (moving
// *i on to that value).
bool readArgument(const QStringList &arguments, int *i, Parsed &p, QString *error)
{
    QString name = arguments.at(*i);
    QString value;
    bool hasValue = false;
    // Splits at the first "=", so "--out=a=b.csv" gives --out and "a=b.csv". Only names with two
    // dashes are split: "-j=4" stays whole and is then unknown.
    const int equals = name.indexOf(QLatin1Char('='));
    if (name.startsWith(QLatin1String("--")) && equals > 0) {
        value = name.mid(equals + 1);
        name = name.left(equals);
        hasValue = true;
    }
    const Option *option = findOption(name);
    // Whether a value follows must be known before the option is read, so for names outside the
    // table the prices options are asked first and parsed further down.
    const bool takesValue = option ? option->takesValue : CliPriceOptions::takesValue(name);
    if (takesValue && !hasValue) {
        if (*i + 1 >= arguments.size()) {
            *error = tr("Для параметра %1 не указано значение.").arg(name);
            return false;
        }
        // Moves the caller's index onto the value, and the loop in parse() then steps past it. The
        // value is taken even when it begins with a dash, which lets "--markup -10" work.
        value = arguments.at(++*i);
    } else if (!takesValue && hasValue) {
        *error = tr("Параметр %1 не принимает значения.").arg(name);
        return false;
    }
    // The fleet's own options stay out of what its children get.
    if (!option || !option->fleetOnly) {
        // When the value was a separate argument, *i already points at it and the option stands
        // one before. "--out a.csv" is thus kept as two arguments, and "--out=a.csv" as the one it
        // was. The command word passes here too, so the children get it.
        p.options.childArguments << arguments.at(takesValue && !hasValue ? *i - 1 : *i);
        if (takesValue && !hasValue)
            p.options.childArguments << value;
    }
    // From here the argument is tried in a fixed order: this table, the prices options, a dash
    // that marks an unknown option, and at last the command word.
    if (option)
        return option->read(p, value, error);
    // The prices command's own options, read apart.
    QString refusal;
    // True means only that the option was recognised; whether its value was good shows in refusal
    // being empty.
    if (CliPriceOptions::parse(name, value, &p.options, &refusal)) {
        *error = refusal;
        return refusal.isEmpty();
    }
    if (name.startsWith(QLatin1Char('-'))) {
        *error = tr("Неизвестный параметр %1.").arg(name);
        return false;
    }
    return readCommand(p, name, error);
}

// A combination the command cannot run, and what is said of it.
struct Rule
{
    // A plain function pointer is enough because the lambdas in ruleTable capture nothing. The
    // text is kept untranslated and goes through tr() only when the rule is reported.
    bool (*broken)(const Parsed &p);
    const char *text;
};

bool takesTables(Command command)
{
    return command == Command::Read || command == Command::Write || command == Command::Sync;
}

// Leaves out prices, though it reads --in as well: the rules that use this function name prices
// themselves where it matters, and its missing file is reported by CliPriceOptions::check().
bool takesFile(Command command)
{
    return command == Command::Write || command == Command::Sync;
}

// The order decides which message the user sees, since only the first broken rule is reported.
// "clear --out a.csv" is refused for --out, before the rule that asks for --yes.
const Rule ruleTable[] = {
    {[](const Parsed &p) { return p.tablesGiven && !takesTables(p.options.command); },
     QT_TRANSLATE_NOOP("CliOptions", "Параметр --tables применяется только с командами read, write и sync.")},
    {[](const Parsed &p) { return p.options.allButGoods && !p.options.tables.isEmpty(); },
     QT_TRANSLATE_NOOP("CliOptions", "all-but-goods не сочетается с именами таблиц в --tables.")},
    {[](const Parsed &p) { return p.options.command == Command::Read && p.options.out.isEmpty(); },
     QT_TRANSLATE_NOOP("CliOptions", "Для команды read укажите файл: --out ФАЙЛ.")},
    {[](const Parsed &p) { return takesFile(p.options.command) && p.options.in.isEmpty(); },
     QT_TRANSLATE_NOOP("CliOptions", "Для команд write и sync укажите файл: --in ФАЙЛ.")},
    {[](const Parsed &p) { return !p.options.out.isEmpty() && p.options.command != Command::Read; },
     QT_TRANSLATE_NOOP("CliOptions", "Параметр --out применяется только с командой read.")},
    {[](const Parsed &p) {
         // The prices command takes its price list through --in, so it is let through here.
         return !p.options.in.isEmpty() && !takesFile(p.options.command) &&
                p.options.command != Command::Prices;
     },
     QT_TRANSLATE_NOOP("CliOptions", "Параметр --in применяется только с командами write и sync.")},
    {[](const Parsed &p) {
         // A prices run can also be a dry one, besides sync.
         return p.options.dryRun && p.options.command != Command::Sync &&
                p.options.command != Command::Prices;
     },
     QT_TRANSLATE_NOOP("CliOptions", "Параметр --dry-run применяется только с командой sync.")},
    {[](const Parsed &p) { return p.options.skipBadRows && !takesFile(p.options.command); },
     QT_TRANSLATE_NOOP("CliOptions",
                       "Параметр --skip-bad-rows применяется только с командами write и sync.")},
    // Only a sync takes a file over what it read.
    {[](const Parsed &p) { return p.options.takeFileValues && p.options.command != Command::Sync; },
     QT_TRANSLATE_NOOP("CliOptions", "Параметр --take-file-values применяется только с командой sync.")},
    {[](const Parsed &p) { return p.options.command == Command::Clear && !p.options.yes; },
     QT_TRANSLATE_NOOP("CliOptions",
                       "Команда clear очищает таблицы в ККТ (база товаров, единицы измерения, поставщики, "
                       "платёжные агенты и товар по умолчанию). Чтобы выполнить её, добавьте --yes.")},
    {[](const Parsed &p) { return (p.options.jobs != 1 || p.options.json) && p.options.fleetFile.isEmpty(); },
     QT_TRANSLATE_NOOP("CliOptions", "Параметры -j и --json применяются только с --fleet.")},
};

// The options together, once every argument is read.
bool checkCombination(const Parsed &p, QString *error)
{
    // Help skips every rule, so it can be asked for beside options that do not fit together. Their
    // values must still have been readable, since readArgument() runs first.
    if (p.options.command == Command::Help)
        return true;
    if (p.options.command == Command::None) {
        *error = tr("Не указана команда: info, read, write, sync или clear.");
        return false;
    }
    for (const Rule &rule : ruleTable) {
        if (rule.broken(p)) {
            *error = tr(rule.text);
            return false;
        }
    }
    // Runs for every command, not just prices, because it also refuses prices options given to
    // another command.
    return CliPriceOptions::check(p.options, error);
}

} // namespace

// Names must be in lower case, since readTables() lowers what the user typed before looking it up
// here.
const QStringList &CliOptions::tableNames()
{
    static const QStringList names = {QStringLiteral("goods"),   QStringLiteral("suppliers"),
                                      QStringLiteral("units"),   QStringLiteral("agents"),
                                      QStringLiteral("default"), QStringLiteral("users"),
                                      QStringLiteral("settings")};
    return names;
}

// On failure *options is left as it was, and *error holds the message. An empty argument list
// fails too, for want of a command.
bool CliOptions::parse(const QStringList &arguments, CliOptions *options, QString *error)
{
    Parsed p;
    for (int i = 0; i < arguments.size(); ++i) {
        if (!readArgument(arguments, &i, p, error))
            return false;
    }
    if (!checkCombination(p, error))
        return false;
    *options = p.options;
    return true;
}

QString CliOptions::usage()
{
    // The only place marker is %1, which takes the prices command's lines. Another % followed by a
    // digit in this text would be read as a marker by arg().
    return tr("Использование: lemris-cli КОМАНДА [ПАРАМЕТРЫ]\n"
              "\n"
              "Команды:\n"
              "  info                       модель, заводской номер, платформа, ёмкость базы товаров\n"
              "  read --out ФАЙЛ            прочитать таблицы из ККТ и сохранить в файл CSV\n"
              "  write --in ФАЙЛ            записать в ККТ таблицы из файла CSV\n"
              "  sync --in ФАЙЛ [--dry-run] записать в ККТ только то, чем файл отличается от ККТ\n"
              "  --skip-bad-rows            (write, sync) пропустить строки файла, которые таблицы\n"
              "                             не могут принять; без него такой файл не записывается\n"
              "  --take-file-values         (sync) взять из файла значения, изменённые так, как их\n"
              "                             меняют электронные таблицы; без него остаются значения ККТ\n"
              "  clear --yes                очистить таблицы в ККТ (платформа 5.0)\n"
              "%1"
              "\n"
              "Параметры:\n"
              "  --tables СПИСОК            таблицы через запятую: goods, suppliers, units, agents,\n"
              "                             default, users, settings или all-but-goods; по умолчанию все\n"
              "  --driver-settings ТЕКСТ|@ФАЙЛ  настройки подключения (JSON); по умолчанию\n"
              "                             настройки, сохранённые окном программы\n"
              "  --quantity N               сколько записей товара читать (платформа 5.0)\n"
              "  --quiet                    без хода выполнения\n"
              "  --result-json              последней строкой вывода — итог в JSON\n"
              "  --fleet ФАЙЛ [-j N] [--json]  выполнить команду на каждой ККТ из файла\n"
              "\n"
              "Коды завершения: 0 — успешно; 1 — ошибка ККТ; 2 — неверные параметры или файл;\n"
              "3 — выполнено с предупреждениями; 130 — прервано (Ctrl+C).\n")
        .arg(CliPriceOptions::usage());
}
