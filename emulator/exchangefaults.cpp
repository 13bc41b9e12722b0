/*
 * Decides which exchanges with the emulated device fail, following the settings. configure takes
 * over the rules, opened starts the counts of a new connection, and exchange is then called once
 * per driver call and returns the error due, if one is. Three kinds of failure share the counters:
 * one numbered exchange, a lost link and random failures. The list of function names serves to
 * check the failFunction setting.
 */
#include "exchangefaults.h"

#include "emulatorsettings.h"

namespace {

QStringList listExchangeFunctions()
{
    QStringList names = {QStringLiteral("set_settings"),          QStringLiteral("get_settings"),
                         QStringLiteral("set_single_setting"),    QStringLiteral("get_single_setting"),
                         QStringLiteral("apply_single_settings"), QStringLiteral("is_opened")};
    const char *const kinds[] = {"param", "non_printable_param", "user_param"};
    // Setters exist for each kind and type, getters for "param" alone: "user_param" with "int"
    // gives "set_user_param_int", but there is no "get_user_param_int".
    const char *const types[] = {"bool", "int", "double", "str", "bytearray", "datetime"};
    for (const char *kind : kinds) {
        for (const char *type : types)
            names << QStringLiteral("set_%1_%2").arg(QLatin1String(kind), QLatin1String(type));
    }
    for (const char *type : types)
        names << QStringLiteral("get_param_%1").arg(QLatin1String(type));
    names << QStringLiteral("log_write_ex") << QStringLiteral("close") << QStringLiteral("query_data")
          << QStringLiteral("read_model_flags") << QStringLiteral("read_device_setting_raw")
          << QStringLiteral("write_device_setting_raw") << QStringLiteral("commit_settings")
          << QStringLiteral("begin_read_records") << QStringLiteral("read_next_record")
          << QStringLiteral("end_read_records");
    return names;
}

} // namespace

// "libkdrv_read_next_record" and "read_next_record" both give "read_next_record"; the prefix is
// matched with its case.
QString ExchangeFaults::withoutPrefix(const QString &name)
{
    const QLatin1String prefix("libkdrv_");
    const QString trimmed = name.trimmed();
    return trimmed.startsWith(prefix) ? trimmed.mid(prefix.size()) : trimmed;
}

const QStringList &ExchangeFaults::exchangeFunctions()
{
    static const QStringList names = listExchangeFunctions();
    return names;
}

bool ExchangeFaults::isExchangeFunction(const QString &name)
{
    return exchangeFunctions().contains(withoutPrefix(name));
}

QString ExchangeFaults::describe(int code)
{
    switch (code) {
    case ErrorNotOpened:
        return QStringLiteral("Порт не открыт: соединение с ККТ не установлено");
    case ErrorNoLink:
        return QStringLiteral("Нет связи с ККТ: устройство не отвечает");
    case ErrorDataFile:
        return QStringLiteral("Ошибка памяти ККТ: данные не сохранены");
    case ErrorBadParameter:
        return QStringLiteral("Неверное значение параметра");
    case ErrorNotSupported:
        return QStringLiteral("Команда не поддерживается этой ККТ");
    case ErrorNoAnswer:
        return QStringLiteral("Нет значения ответа");
    case ErrorNoMoreUsers:
        return QStringLiteral("Пользователь отсутствует");
    case ErrorNoMoreRecords:
        return QStringLiteral("Строка за пределами таблицы");
    case ErrorNoSuchRecord:
        return QStringLiteral("Запись отсутствует");
    case ErrorDefragment:
        return QStringLiteral("Недостаточно памяти для текста: требуется дефрагментация памяти ККТ");
    // failCode may be any number from 1 to 65535, so codes without a text of their own need this
    // answer.
    default:
        return QStringLiteral("Ошибка ККТ (код %1)").arg(code);
    }
}

// Clearing fired arms the numbered failure again. The counters and a lost link are left alone, so
// new settings given during a connection go on from the current count until opened() resets it.
void ExchangeFaults::configure(const EmulatorSettings &settings)
{
    failAt = settings.failAt;
    failFunction = withoutPrefix(settings.failFunction);
    failCode = settings.failCode;
    linkLostAfter = settings.linkLostAfter;
    failRate = settings.failRate;
    failSeed = static_cast<quint32>(settings.failSeed);
    random.seed(failSeed);
    fired = false;
}

// fired is left as it is: a numbered failure that has already happened does not come back after a
// reconnect, though matching starts from zero again.
void ExchangeFaults::opened()
{
    total = 0;
    matching = 0;
    linkLost = false;
    // Each connection meets the same random failures.
    random.seed(failSeed);
}

std::optional<DeviceError> ExchangeFaults::exchange(QLatin1String function)
{
    // total counts every exchange and drives the lost link; matching counts only those of
    // failFunction and drives failAt.
    ++total;
    const bool matches = failFunction.isEmpty() || function == failFunction;
    if (matches)
        ++matching;
    // Drawn for every matching exchange, so the sequence depends on nothing else.
    const bool randomFailure = matches && failRate > 0 && random.generateDouble() < failRate;

    // With linkLostAfter 3, exchanges 1 to 3 go through and the fourth fails. linkLost then holds
    // until opened(), whichever function is called.
    if (linkLostAfter > 0 && total > linkLostAfter)
        linkLost = true;
    if (linkLost)
        return DeviceError{ErrorNoLink, describe(ErrorNoLink)};
    // With failAt 2 and failFunction "read_next_record", the second read fails however many other
    // calls come between, and a retry passes as the third. A link already lost returns earlier, so
    // it does not use up this failure.
    if (matches && failAt > 0 && !fired && matching == failAt) {
        fired = true;
        return DeviceError{failCode, describe(failCode)};
    }
    if (randomFailure)
        return DeviceError{failCode, describe(failCode)};
    return std::nullopt;
}
