#include "cli/clioptions.h"

#include "cli/clipriceoptions.h"

#include <QCoreApplication>
#include <QHash>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CliOptions", text);
}

const QStringList valueOptions = {QStringLiteral("--tables"),   QStringLiteral("--out"),
                                  QStringLiteral("--in"),       QStringLiteral("--driver-settings"),
                                  QStringLiteral("--quantity"), QStringLiteral("--fleet"),
                                  QStringLiteral("-j")};

// A whole number in [low, high], or -1.
int number(const QString &text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= low && n <= high ? n : -1;
}

} // namespace

const QStringList &CliOptions::tableNames()
{
    static const QStringList names = {QStringLiteral("goods"),   QStringLiteral("suppliers"),
                                      QStringLiteral("units"),   QStringLiteral("agents"),
                                      QStringLiteral("default"), QStringLiteral("users"),
                                      QStringLiteral("settings")};
    return names;
}

bool CliOptions::parse(const QStringList &arguments, CliOptions *options, QString *error)
{
    static const QHash<QString, Command> commands = {
        {QStringLiteral("info"), Command::Info},   {QStringLiteral("read"), Command::Read},
        {QStringLiteral("write"), Command::Write}, {QStringLiteral("sync"), Command::Sync},
        {QStringLiteral("clear"), Command::Clear}, {QStringLiteral("help"), Command::Help}};
    CliOptions o;
    bool tablesGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        const int equals = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        const bool takesValue = valueOptions.contains(name) || CliPriceOptions::takesValue(name);
        if (takesValue && !hasValue) {
            if (i + 1 >= arguments.size()) {
                *error = tr("Для параметра %1 не указано значение.").arg(name);
                return false;
            }
            value = arguments.at(++i);
        } else if (!takesValue && hasValue) {
            *error = tr("Параметр %1 не принимает значения.").arg(name);
            return false;
        }
        // The fleet's own options stay out of what its children get.
        const bool fleetOption = name == QLatin1String("--fleet") || name == QLatin1String("-j") ||
                                 name == QLatin1String("--json");
        if (!fleetOption) {
            o.childArguments << arguments.at(takesValue && !hasValue ? i - 1 : i);
            if (takesValue && !hasValue)
                o.childArguments << value;
        }

        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            o.command = Command::Help;
        } else if (name == QLatin1String("--tables")) {
            tablesGiven = true;
            const QStringList names = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString table : names) {
                table = table.trimmed().toLower();
                if (table == QLatin1String("all-but-goods"))
                    o.allButGoods = true;
                else if (table == QLatin1String("all"))
                    continue;
                else if (!tableNames().contains(table)) {
                    *error = tr("Неизвестная таблица «%1». Таблицы: %2, all-but-goods.")
                                 .arg(table, tableNames().join(QStringLiteral(", ")));
                    return false;
                } else if (!o.tables.contains(table))
                    o.tables << table;
            }
            if (names.isEmpty()) {
                *error = tr("Для параметра --tables не указаны таблицы.");
                return false;
            }
        } else if (name == QLatin1String("--out")) {
            o.out = value;
        } else if (name == QLatin1String("--in")) {
            o.in = value;
        } else if (name == QLatin1String("--driver-settings")) {
            o.driverSettings = value;
            o.hasDriverSettings = true;
        } else if (name == QLatin1String("--quantity")) {
            o.quantity = number(value, 1, 1000000);
            if (o.quantity < 0) {
                *error = tr("Количество товара должно быть целым числом от 1 до 1000000, указано «%1».")
                             .arg(value);
                return false;
            }
        } else if (name == QLatin1String("--fleet")) {
            o.fleetFile = value;
        } else if (name == QLatin1String("-j")) {
            o.jobs = number(value, 1, 256);
            if (o.jobs < 0) {
                *error =
                    tr("Число одновременных запусков (-j) должно быть от 1 до 256, указано «%1».").arg(value);
                return false;
            }
        } else if (name == QLatin1String("--json")) {
            o.json = true;
        } else if (name == QLatin1String("--dry-run")) {
            o.dryRun = true;
        } else if (name == QLatin1String("--skip-bad-rows")) {
            o.skipBadRows = true;
        } else if (name == QLatin1String("--yes")) {
            o.yes = true;
        } else if (name == QLatin1String("--quiet")) {
            o.quiet = true;
        } else if (name == QLatin1String("--result-json")) {
            o.resultJson = true;
        } else if (CliPriceOptions::parse(name, value, &o, error)) {
            if (!error->isEmpty())
                return false;
        } else if (name.startsWith(QLatin1Char('-'))) {
            *error = tr("Неизвестный параметр %1.").arg(name);
            return false;
        } else if (o.command == Command::None && name == QLatin1String("prices")) {
            o.command = Command::Prices;
        } else if (o.command == Command::None && commands.contains(name)) {
            o.command = commands.value(name);
        } else {
            *error = o.command == Command::None ? tr("Неизвестная команда «%1».").arg(name)
                                                : tr("Лишний аргумент «%1».").arg(name);
            return false;
        }
    }

    if (o.command == Command::Help) {
        *options = o;
        return true;
    }
    if (o.command == Command::None) {
        *error = tr("Не указана команда: info, read, write, sync или clear.");
        return false;
    }
    const bool takesTables =
        o.command == Command::Read || o.command == Command::Write || o.command == Command::Sync;
    if (tablesGiven && !takesTables) {
        *error = tr("Параметр --tables применяется только с командами read, write и sync.");
        return false;
    }
    if (o.allButGoods && !o.tables.isEmpty()) {
        *error = tr("all-but-goods не сочетается с именами таблиц в --tables.");
        return false;
    }
    if (o.command == Command::Read && o.out.isEmpty()) {
        *error = tr("Для команды read укажите файл: --out ФАЙЛ.");
        return false;
    }
    if (!CliPriceOptions::check(o, error))
        return false;
    if ((o.command == Command::Write || o.command == Command::Sync) && o.in.isEmpty()) {
        *error = tr("Для команд write и sync укажите файл: --in ФАЙЛ.");
        return false;
    }
    if (!o.out.isEmpty() && o.command != Command::Read) {
        *error = tr("Параметр --out применяется только с командой read.");
        return false;
    }
    if (!o.in.isEmpty() && o.command != Command::Write && o.command != Command::Sync &&
        o.command != Command::Prices) {
        *error = tr("Параметр --in применяется только с командами write и sync.");
        return false;
    }
    if (o.dryRun && o.command != Command::Sync && o.command != Command::Prices) {
        *error = tr("Параметр --dry-run применяется только с командой sync.");
        return false;
    }
    if (o.skipBadRows && o.command != Command::Write && o.command != Command::Sync) {
        *error = tr("Параметр --skip-bad-rows применяется только с командами write и sync.");
        return false;
    }
    if (o.command == Command::Clear && !o.yes) {
        *error = tr("Команда clear очищает таблицы в ККТ (база товаров, единицы измерения, поставщики, "
                    "платёжные агенты и товар по умолчанию). Чтобы выполнить её, добавьте --yes.");
        return false;
    }
    if ((o.jobs != 1 || o.json) && o.fleetFile.isEmpty()) {
        *error = tr("Параметры -j и --json применяются только с --fleet.");
        return false;
    }
    *options = o;
    return true;
}

QString CliOptions::usage()
{
    return tr("Использование: lemris-cli КОМАНДА [ПАРАМЕТРЫ]\n"
              "\n"
              "Команды:\n"
              "  info                       модель, заводской номер, платформа, ёмкость базы товаров\n"
              "  read --out ФАЙЛ            прочитать таблицы из ККТ и сохранить в файл CSV\n"
              "  write --in ФАЙЛ            записать в ККТ таблицы из файла CSV\n"
              "  sync --in ФАЙЛ [--dry-run] записать в ККТ только то, чем файл отличается от ККТ\n"
              "  --skip-bad-rows            (write, sync) пропустить строки файла, которые таблицы\n"
              "                             не могут принять; без него такой файл не записывается\n"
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
