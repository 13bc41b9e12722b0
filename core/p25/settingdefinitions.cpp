/*
 * Builds the settings list of a platform 2.5 device, giving every setting a name, a value kind, an
 * editor and, where needed, converters. The first request constructs one DefinitionTable. Its
 * constructor marks the runs of reserved numbers, then expands each compact table line through
 * define, which picks the converter functions and lets makeEditor turn the small Editor
 * description into a CellEditor. Both steps place entries by setting number, so reserved runs and
 * table lines together have to cover the whole range. Names and option texts are translated during
 * that construction, so they stay in the language active at the first request.
 */
#include "core/p25/settingdefinitions.h"

#include "core/p25/settingconverters.h"

#include <QCoreApplication>

namespace {

using Options = QMap<qint64, QString>;

// How a setting's value travels: directly as an integer or a text, or
// through one of the converters.
enum Access { Integer, Text, Ipv4, Mac, Date, Pin, Password };

// Plain data that the helper functions below fill and makeEditor later turns into a CellEditor.
// The helpers fill it by position, so a field added or moved here shifts the values in their brace
// lists.
struct Editor
{
    // Decides which other fields makeEditor reads: minimum and maximum for Number, options for
    // List, mask and maxLength for Masked, maxLength alone for PlainText and Hidden.
    enum Kind { ViewDefault, Number, List, Masked, PlainText, Hidden } kind = ViewDefault;
    // 64 bits wide because a limit can exceed a 32-bit int: setting 128 goes up to 4294967295.
    qint64 minimum = 0;
    qint64 maximum = 0;
    QString mask;
    int maxLength = 0;
    Options options;
};

Editor number(qint64 minimum, qint64 maximum)
{
    return {Editor::Number, minimum, maximum, {}, 0, {}};
}
Editor list(const Options &options)
{
    return {Editor::List, 0, 0, {}, 0, options};
}
// The mask follows Qt's input mask syntax: 0 is an optional digit, H a required hexadecimal digit,
// and the character after the semicolon stands for a blank. "000000;_" thus takes up to six digits
// and shows an empty field as six underscores.
Editor masked(const char *mask)
{
    return {Editor::Masked, 0, 0, QString::fromLatin1(mask), 6, {}};
}
Editor text(int maxLength)
{
    return {Editor::PlainText, 0, 0, {}, maxLength, {}};
}
// Digits typed without being shown (secrets).
Editor hidden(int digits)
{
    // The digit count travels in maxLength, from which makeEditor builds the pattern of allowed
    // input; hidden(4) ends as one to four digits.
    return {Editor::Hidden, 0, 0, {}, digits, {}};
}
Editor viewDefault()
{
    // An empty brace list keeps the member defaults, and the default kind is ViewDefault.
    return {};
}

// Only setting 87, the MAC address, asks for ShownDisabled; the other table lines leave the last
// field out and get Enabled.
enum Shown { Enabled, ShownDisabled };

// One line of the table: number (= device field), name, value kind, access,
// editor.
struct Line
{
    int number;
    QString name;
    // Addresses carry 0 because they travel through converters both ways. Dates, the PIN and the
    // password carry 2 and yet count as text, since SettingDefinition25::isText also looks at
    // whether readValue is set.
    int valueKind;
    Access access;
    Editor editor;
    Shown shown = Enabled;
};

// Reserved settings come in runs of numbers, by value kind.
struct Run
{
    // Both ends belong to the run: {100, 104} covers five settings and {22, 22} just one.
    int first;
    int last;
};

// Exists to give the construction a class with its own tr(); a single object of it is made, in
// settingDefinitions25.
class DefinitionTable
{
    // Sets the context under which tr() looks up the texts of this table. Translation files are
    // keyed by it, so another name here would leave the texts untranslated until those files
    // follow.
    Q_DECLARE_TR_FUNCTIONS(Korvel25ModelSettings)

public:
    DefinitionTable();

    QVector<SettingDefinition25> definitions;

private:
    static QVector<Line> lines();
    // These two lists are filled when the program's static objects are initialised, while the
    // table is built on request. A request from a static initialiser of another source file could
    // come before that and find the lists empty.
    static const QVector<Run> reservedOfKind1;
    static const QVector<Run> reservedOfKind2;

    SettingDefinition25 define(const Line &line);
    static CellEditor makeEditor(const Line &line);
};

// Must equal the highest setting number, because the constructor sizes the list with it and then
// writes by index. The 83 table lines and the 72 reserved numbers (17 of kind 1, 55 of kind 2) add
// up to it.
const int settingCount = 155;

// clang-format off
const QVector<Run> DefinitionTable::reservedOfKind1 = {
    {22, 22}, {24, 25}, {47, 47}, {81, 81}, {100, 104}, {108, 109}, {112, 112}, {121, 121}, {123, 124}, {141, 141},
};
// No number here may also appear in reservedOfKind1 or in lines(): nothing checks for it, and the
// step that runs later in the constructor would silently win.
const QVector<Run> DefinitionTable::reservedOfKind2 = {
    {2, 5}, {8, 14}, {16, 17}, {20, 20}, {26, 29}, {31, 31}, {33, 35}, {37, 40}, {43, 45}, {48, 50}, {56, 58},
    {60, 60}, {62, 65}, {67, 74}, {76, 76}, {78, 80}, {82, 82}, {84, 84}, {92, 92},
};

// Every setting that is not reserved, in setting order.
QVector<Line> DefinitionTable::lines()
{
    // The code is the number of digits before the decimal point: 3 stands for amounts up to
    // 999.99.
    const Options amountDigits = {
        {1, tr("1 - 9.99")},
        {2, tr("2 - 99.99")},
        {3, tr("3 - 999.99")},
        {4, tr("4 - 9999.99")},
        {5, tr("5 - 99999.99")},
        {6, tr("6 - 999999.99")},
        {7, tr("7 - 9999999.99")},
        {8, tr("8 - 99999999.99")},
    };
    // Code 0 turns the automatic entry off; codes 1 to 28 are the operator numbers themselves.
    const Options operators = {
        {0, tr("Запрещена")},
        {1, tr("Разрешено с оператором 1")},
        {2, tr("Разрешено с оператором 2")},
        {3, tr("Разрешено с оператором 3")},
        {4, tr("Разрешено с оператором 4")},
        {5, tr("Разрешено с оператором 5")},
        {6, tr("Разрешено с оператором 6")},
        {7, tr("Разрешено с оператором 7")},
        {8, tr("Разрешено с оператором 8")},
        {9, tr("Разрешено с оператором 9")},
        {10, tr("Разрешено с оператором 10")},
        {11, tr("Разрешено с оператором 11")},
        {12, tr("Разрешено с оператором 12")},
        {13, tr("Разрешено с оператором 13")},
        {14, tr("Разрешено с оператором 14")},
        {15, tr("Разрешено с оператором 15")},
        {16, tr("Разрешено с оператором 16")},
        {17, tr("Разрешено с оператором 17")},
        {18, tr("Разрешено с оператором 18")},
        {19, tr("Разрешено с оператором 19")},
        {20, tr("Разрешено с оператором 20")},
        {21, tr("Разрешено с оператором 21")},
        {22, tr("Разрешено с оператором 22")},
        {23, tr("Разрешено с оператором 23")},
        {24, tr("Разрешено с оператором 24")},
        {25, tr("Разрешено с оператором 25")},
        {26, tr("Разрешено с оператором 26")},
        {27, tr("Разрешено с оператором 27")},
        {28, tr("Разрешено с оператором 28")},
    };
    // Shared by settings 32 and 142, so a change here reaches both.
    const Options fonts = {
        {1, tr("12х16 пикселей (макс. 32 симв.)")},
        {2, tr("12х10 пикселей (макс. 32 симв.)")},
        {3, tr("10x14 пикселей (макс. 36 симв.)")},
        {4, tr("9x14 пикселей  (макс. 42 симв.)")},
    };
    const Options qrCorrection = {
        {1, tr("1 – минимальный уровень коррекции ошибок")},
        {2, tr("2 – средний уровень коррекции ошибок")},
        {3, tr("3 – высокий уровень коррекции ошибок")},
        {4, tr("4 – максимальный уровень коррекции ошибок")},
    };
    const Options powerOff = {
        {0, tr("Выключать по кнопке")},
        {1, tr("Выключать по команде (кнопка выключения будет блокирована)")},
        {2, tr("Выключать и по кнопке, и по команде")},
    };
    // The codes have gaps (there is no 3 and no 8), so an entry is identified by its key and not
    // by its position in the list.
    const Options taxSystems = {
        {0, tr("Не выбрана")},
        {1, tr("Общая СНО")},
        {2, tr("Упрощённая СНО (Доход)")},
        {4, tr("Упрощённая СНО (Доход минус Расход)")},
        {16, tr("Единый сельскохозяйственный налог")},
        {32, tr("Патентная система налогообложения")},
    };
    const Options paymentMethods = {
        {0, tr("По умолчанию")},
        {1, tr("Предоплата 100%")},
        {2, tr("Предоплата")},
        {3, tr("Аванс")},
        {4, tr("Полный расчет")},
        {5, tr("Частичный расчет и кредит")},
        {6, tr("Передача в кредит")},
        {7, tr("Оплата кредита")},
    };
    const Options paymentSubjects = {
        {0, tr("По умолчанию")},
        {1, tr("Товар")},
        {2, tr("Подакцизный товар")},
        {3, tr("Работа")},
        {4, tr("Услуга")},
        {5, tr("Ставка азартной игры")},
        {6, tr("Выигрыш азартной игры")},
        {7, tr("Лотерейный билет")},
        {8, tr("Выигрыш лотереи")},
        {9, tr("Предоставление РИД")},
        {10, tr("Платеж")},
        {11, tr("Агентское вознаграждение")},
        {12, tr("Выплата")},
        {13, tr("Иной предмет расчета")},
        {14, tr("Имущественное право")},
        {15, tr("Внереализационный доход")},
        {16, tr("Иные платежи и взносы")},
        {17, tr("Торговый сбор")},
        {18, tr("Курортный сбор")},
        {19, tr("Залог")},
        {20, tr("Расход")},
        {21, tr("Взносы на обязательное пенсионное страхование ИП")},
        {22, tr("Взносы на обязательное пенсионное страхование")},
        {23, tr("Взносы на обязательное медицинское страхование ИП")},
        {24, tr("Взносы на обязательное медицинское страхование")},
        {25, tr("Взносы на обязательное социальное страхование")},
        {26, tr("Платёж казино")},
    };
    // Codes in the device's order of the texts.
    const Options goodsJournal = {
        {0, tr("Не ведётся")},
        {1, tr("Ведётся")},
        {2, tr("Ведётся, не очищается при закрытии смены")},
    };
    // Codes in the device's order of the texts.
    const Options paymentForms = {
        {0, tr("По умолчанию (наличными)")},
        {1, tr("Наличными")},
        {2, tr("Безналичными")},
        {3, tr("Аванс")},
        {4, tr("Кредит")},
        {5, tr("Встречное предоставление")},
    };
    // Code 6 is 2 + 4, the cash software mode and the ticket mode together.
    const Options kktModes = {
        {0, tr("Вестор (обычная касса)")},
        {2, tr("С кассовым ПО (как фискальный регистратор)")},
        {4, tr("Билетный режим")},
        {6, tr("С кассовым ПО + Билетный режим")},
    };
    const Options taxes = {
        {0, tr("По умолчанию")},
        {1, tr("НДС 20%")},
        {2, tr("НДС 10%")},
        {3, tr("НДС расч. 20/120")},
        {4, tr("НДС расч. 10/110")},
        {5, tr("НДС 0%")},
        {6, tr("Без НДС")},
    };
    // Code 3 is 1 + 2, the bank terminal and the scales together.
    const Options externalDevices = {
        {0, tr("Запрещено")},
        {1, tr("Использовать банк. терминал")},
        {2, tr("Использовать весы")},
        {3, tr("Использовать весы и банк. терминал")},
    };
    // Code 3 is 1 + 2 and prints both tags, though the smaller code belongs to the higher tag
    // number: 1 is tag 1117, 2 is tag 1046.
    const Options tags1046and1117 = {
        {0, tr("Не печатать")},
        {1, tr("Печатать тег 1117 (адрес отправителя)")},
        {2, tr("Печатать тег 1046 (наименование ОФД)")},
        {3, tr("Печатать теги 1046 и 1117")},
    };
    // The constructor files each line by its number, so the order here is for the reader only. A
    // number given twice keeps the later line; a number missing both here and in the reserved runs
    // leaves an entry with an empty name and value kind 0. The texts of settings 107 and 154 name
    // fields 88 and 151 and have to follow if those numbers change.
    return {
        {1, tr("Номер ККТ в магазине"), 1, Integer, number(1, 255)},
        {6, tr("Работа по кодам товаров"), 2, Integer, list({{0, tr("Запрещена")}, {1, tr("Разрешена")}})},
        {7, tr("Разрядность вводимых сумм"), 2, Integer, list(amountDigits)},
        {15, tr("Печать названия секции"), 2, Integer, list({{0, tr("Запрещена")}, {1, tr("Разрешена на ЧЛ (в чеках и в отчете по секциям)")}})},
        {18, tr("Параметры печати суточного отчета с гашением"), 1, Integer, number(0, 255)},
        {19, tr("Яркость печати на чековой ленте"), 2, Integer, number(1, 15)},
        {21, tr("Автоматический вход в режим «Оформления кассовых чеков»"), 2, Integer, list(operators)},
        {23, tr("Пароль доступа"), 2, Password, hidden(4)},
        {30, tr("Межстрочный интервал ЧЛ"), 2, Integer, number(0, 15)},
        {32, tr("Шрифт ЧЛ"), 2, Integer, list(fonts)},
        {36, tr("Количество строк клише"), 2, Integer, number(0, 20)},
        {41, tr("Печатать разделители в суточных отчетах"), 2, Integer, list({{0, tr("Не печатать")}, {1, tr("Печатать")}})},
        {42, tr("Печатать номер секции"), 2, Integer, list({{0, tr("Не печатать")}, {1, tr("Печатать")}})},
        {46, tr("Печать необнуляемой суммы в X- и Z-отчетах"), 1, Integer, list({{0, tr("Не печатать")}, {1, tr("Только Z-отчет")}, {2, tr("Только X-отчет")}, {3, tr("X-отчет и Z-отчет")}})},
        {51, tr("Печать текста командой «Печать строки»"), 2, Integer, list({{0, tr("Запрещена")}, {1, tr("Разрешена на ЧЛ")}})},
        {52, tr("Режим перехода на летнее/зимнее время"), 2, Integer, list({{0, tr("Не переходить")}, {1, tr("Переходить, не оповещать")}, {2, tr("Переходить, оповещать кассира")}})},
        {53, tr("Дата перехода на летнее время"), 2, Date, masked("000000;_")},
        {54, tr("Дата перехода на зимнее время"), 2, Date, masked("000000;_")},
        {55, tr("Количество символов в строке"), 2, Integer, number(24, 42)},
        {59, tr("Код символа для разделителя"), 3, Text, text(1)},
        {61, tr("Проверять время"), 2, Integer, number(0, 99)},
        {66, tr("Смещение области печати слева (знакомест)"), 2, Integer, number(0, 24)},
        {75, tr("Печать налогов в Х- и Z-отчете"), 2, Integer, list({{0, tr("Запрещено")}, {1, tr("Печатать на ЧЛ")}})},
        {77, tr("Минимальная яркость термокомпенсации на чековой ленте"), 2, Integer, number(1, 15)},
        {83, tr("Печать служебных сообщений"), 1, Integer, number(0, 255)},
        {85, tr("Протокол работы ККТ"), 1, Integer, list({{0, tr("КОРВЕЛ 2.4")}, {2, tr("КОРВЕЛ 3.0")}})},
        {86, tr("Пин-код (Bluetooth)"), 2, Pin, hidden(8)},
        {87, tr("MAC-адрес (при работе по интерфейсу Ethernet)"), 0, Mac, masked("HH:HH:HH:HH:HH:HH;_"), ShownDisabled},
        {88, tr("IP-адрес (при работе по интерфейсу Ethernet)"), 0, Ipv4, masked("000.000.000.000;_")},
        {89, tr("Маска подсети (при работе по интерфейсу Ethernet)"), 0, Ipv4, masked("000.000.000.000;_")},
        {90, tr("Шлюз (при работе по интерфейсу Ethernet)"), 0, Ipv4, masked("000.000.000.000;_")},
        {91, tr("Порт (при работе по интерфейсу Ethernet)"), 2, Integer, number(0, 65535)},
        {93, tr("Уровень коррекции ошибок QR-кода"), 1, Integer, list(qrCorrection)},
        {94, tr("Количество строк заголовка клише"), 2, Integer, viewDefault()},
        {95, tr("Расстояние от ТПГ до гребенки"), 1, Integer, number(0, 255)},
        {96, tr("Расстояние от отрывного ножа до гребенки"), 1, Integer, number(0, 255)},
        {97, tr("Звуковая индикация"), 1, Integer, number(0, 255)},
        {98, tr("Настройка печати документа"), 1, Integer, number(0, 255)},
        {99, tr("Режим выключения ККТ"), 2, Integer, list(powerOff)},
        {105, tr("Дополнительные параметры печати суточного отчета с гашением (2)"), 1, Integer, number(0, 255)},
        {106, tr("Печать реквизитов чека на аннулированных чеках («подвал чека»)"), 1, Integer, list({{0, tr("Не печатать")}, {4, tr("Печатать")}})},
        {107, tr("Получение адреса от сервера DHCP"), 1, Integer, list({{0, tr("Выключено (используется адрес из поля 88)")}, {1, tr("Включено")}})},
        {110, tr("Система налогообложения по умолчанию"), 1, Integer, list(taxSystems)},
        {111, tr("Шаблоны чека"), 1, Integer, list({{1, tr("Шаблон 1")}, {2, tr("Шаблон 2")}})},
        {113, tr("Признак способа расчета (1214) по умолчанию"), 1, Integer, list(paymentMethods)},
        {114, tr("Работа с налогами"), 1, Integer, number(0, 255)},
        {115, tr("Учет наличности"), 1, Integer, list({{0, tr("Включен")}, {1, tr("Выключен")}})},
        {116, tr("Печать признака способа расчета (1214)"), 1, Integer, list({{0, tr("Не печатать")}, {1, tr("Печатать")}})},
        {117, tr("Печать признака предмета расчета (1212)"), 1, Integer, list({{0, tr("Не печатать")}, {1, tr("Полное наименование")}, {2, tr("Сокращенное наименование")}})},
        {118, tr("Дополнительные параметры печати суточного отчета с гашением (3)"), 1, Integer, number(0, 255)},
        {119, tr("Параметры печати клише"), 1, Integer, list({{0, tr("Автоматически печатать клише")}, {1, tr("Печатать клише только по команде «Печать клише <6Ch>»")}})},
        {120, tr("Признак предмета расчета (1212) по умолчанию"), 1, Integer, list(paymentSubjects)},
        {122, tr("Частота обмена с ФН (кбит/сек)"), 2, Integer, number(50, 400)},
        {125, tr("Работа с необязательными реквизитами"), 1, Integer, list({{0, tr("Не передавать необязательные реквизиты ОФД")}, {1, tr("Передавать необязательные реквизиты ОФД")}})},
        {126, tr("Интервал ожидания инициализация ФН после подачи питания ККТ (сек.)"), 1, Integer, number(5, 255)},
        {127, tr("Интервал ожидания обработки команды в ФН (сек.)"), 1, Integer, number(10, 255)},
        {128, tr("Максимальный объем чека в ФН (байты)"), 1, Integer, number(0, 4294967295)},
        {129, tr("Ведение журнала товаров"), 2, Integer, list(goodsJournal)},
        {130, tr("Таймаут на выключение подсветки дисплея (мин.)"), 2, Integer, number(0, 60)},
        {131, tr("Единица измерения по умолчанию"), 2, Integer, number(0, 16)},
        {132, tr("Поставщик по умолчанию"), 2, Integer, number(0, 16)},
        {133, tr("Тип чека по умолчанию"), 2, Integer, list({{1, tr("Приход")}, {2, tr("Расход")}, {3, tr("Возврат прихода")}, {4, tr("Возврат расхода")}})},
        {134, tr("Запрашивать абонентский номер покупателя/клиента"), 2, Integer, list({{0, tr("Не запрашивать")}, {1, tr("Запрашивать")}})},
        {135, tr("Форма расчета по умолчанию"), 2, Integer, list(paymentForms)},
        {136, tr("Режим работы ККТ"), 2, Integer, list(kktModes)},
        {137, tr("Печать пароля доступа к точке доступа (при работе по Wi-Fi)"), 1, Integer, list({{0, tr("Не печатать пароль")}, {1, tr("Печатать пароль")}})},
        {138, tr("Блокировка при переполнении ЭЖ"), 1, Integer, list({{0, tr("Не блокировать")}, {1, tr("Блокировать работу по Протоколу ККТ")}, {2, tr("Блокировать работу с Личным кабинетом")}})},
        {139, tr("Регулировка яркости дисплея"), 1, Integer, number(1, 10)},
        {140, tr("Регулировка контрастности дисплея"), 1, Integer, number(1, 10)},
        {142, tr("Шрифт реквизитов в чеке"), 2, Integer, list(fonts)},
        {143, tr("Налог по умолчанию"), 2, Integer, list(taxes)},
        {144, tr("Секция по умолчанию"), 2, Integer, number(0, 16)},
        {145, tr("Использовать внешние устройства"), 2, Integer, list(externalDevices)},
        {146, tr("Сопряжение с BT-устройством"), 2, Integer, list({{0, tr("Запрещено")}, {1, tr("Разрешено")}})},
        {147, tr("Настройка печати тегов 1046 и 1117 в кассовых чеках"), 1, Integer, list(tags1046and1117)},
        {148, tr("Электронный журнал"), 2, Integer, list({{0, tr("Выключен")}, {1, tr("Включен")}})},
        {149, tr("Добавлять код товара в наименование"), 2, Integer, list({{0, tr("Не добавлять")}, {1, tr("Добавлять")}})},
        {150, tr("Округление копеек"), 2, Integer, list({{0, tr("Не округлять")}, {1, tr("Округлять")}})},
        {151, tr("IP-адрес (при работе по интерфейсу Wi-Fi)"), 0, Ipv4, masked("000.000.000.000;_")},
        {152, tr("Маска подсети (при работе по интерфейсу Wi-Fi)"), 0, Ipv4, masked("000.000.000.000;_")},
        {153, tr("Шлюз (при работе по интерфейсу Wi-Fi)"), 0, Ipv4, masked("000.000.000.000;_")},
        {154, tr("Получение адреса от сервера DHCP (при работе по интерфейсу Wi-Fi)"), 1, Integer, list({{0, tr("Выключено (используется адрес из поля 151)")}, {1, tr("Включено")}})},
        {155, tr("Печатать ИНН поставщика (тэг 1226)"), 1, Integer, list({{0, tr("Не печатать")}, {1, tr("Печатать")}})},
    };
}
// clang-format on

DefinitionTable::DefinitionTable() : definitions(settingCount)
{
    const QString reservedName = tr("Зарезервировано");
    // The lambda fills only name, kind and the reserved mark. Editor, options and converters keep
    // their defaults, so a reserved setting has no conversion of its own.
    auto reserve = [&](const QVector<Run> &runs, int valueKind) {
        for (const Run &run : runs) {
            for (int n = run.first; n <= run.last; ++n) {
                // Setting numbers start at 1 and indexes at 0: run {24, 25} fills entries 23 and
                // 24.
                SettingDefinition25 &definition = definitions[n - 1];
                definition.name = reservedName;
                definition.valueKind = valueKind;
                definition.reserved = true;
            }
        }
    };
    // Runs before the table lines are filed. The assignment in the loop below replaces an entry as
    // a whole, so a number present in both places would end up as an ordinary setting with
    // reserved false.
    reserve(reservedOfKind1, 1);
    reserve(reservedOfKind2, 2);
    const QVector<Line> all = lines();
    for (const Line &line : all)
        definitions[line.number - 1] = define(line);
}

// Expands one table line into the full definition. The marks that the rest of the program asks for
// are derived from the line's access and editor kind, so they cannot disagree with the table.
SettingDefinition25 DefinitionTable::define(const Line &line)
{
    SettingDefinition25 definition;
    definition.name = line.name;
    definition.valueKind = line.valueKind;
    // Filled for list editors only; the other helpers leave the options empty, which tells a
    // reader of the definition that the value is no code.
    definition.options = line.editor.options;
    definition.editor = makeEditor(line);
    definition.disabled = line.shown == ShownDisabled;
    // Secrecy follows from the editor: the lines made with hidden(), settings 23 and 86, are the
    // secret ones.
    definition.secret = line.editor.kind == Editor::Hidden;
    definition.ipv4 = line.access == Ipv4;
    definition.date = line.access == Date;
    // Only setting 59 gets a limit here, of one character. For masked and hidden editors maxLength
    // stays 0 in the definition, as their limit lives in the CellEditor alone.
    if (line.editor.kind == Editor::PlainText)
        definition.maxLength = line.editor.maxLength;
    using namespace SettingConverters;
    // There is no default case, so a compiler that checks enum switches can point here when an
    // access is added without its converters.
    switch (line.access) {
    case Integer:
    case Text:
        // Both functions stay empty, which means direct access. Whether the value is then held as
        // text or as a 64-bit integer depends on valueKind alone.
        break;
    case Ipv4:
        definition.readValue = readIpv4;
        definition.writeValue = writeIpv4;
        break;
    case Mac:
        definition.readValue = readMac;
        definition.writeValue = writeMac;
        break;
    case Date:
        definition.readValue = readDate;
        definition.writeValue = writeDate;
        break;
    case Pin:
        definition.readValue = readPin;
        definition.writeValue = writePin;
        break;
    case Password:
        // Written back directly, as text.
        definition.readValue = readPassword;
        // With writeValue left empty, this is the one access whose two directions differ: reading
        // goes through a converter, writing does not.
        break;
    }
    return definition;
}

// Takes the whole line and not just its editor because an Ipv4 line needs an extra check that the
// mask cannot express.
CellEditor DefinitionTable::makeEditor(const Line &line)
{
    const Editor &editor = line.editor;
    switch (editor.kind) {
    case Editor::ViewDefault:
        return CellEditor();
    case Editor::List:
        return CellEditor::list(editor.options);
    case Editor::Number:
        return CellEditor::wholeNumber(editor.minimum, editor.maximum);
    case Editor::Masked:
        if (line.access == Ipv4) {
            // The mask alone lets a part over 255 through, which the address cannot hold.
            return CellEditor::masked(editor.maxLength, editor.mask, [](const QString &input) {
                QString typed = input;
                typed.remove(QLatin1Char('_')); // the mask's blank
                bool ok = false;
                // Only the verdict is wanted, so the converted bytes are dropped. Using the same
                // function as the conversion keeps the editor's rule and the converter's rule from
                // drifting apart.
                SettingConverters::ipv4FromText(typed, &ok);
                return ok;
            });
        }
        return CellEditor::masked(editor.maxLength, editor.mask);
    case Editor::PlainText:
        return CellEditor::text(editor.maxLength);
    case Editor::Hidden:
        // For the password this gives the pattern \d{1,4}, for the PIN \d{1,8}: digits only, and
        // at least one of them.
        return CellEditor::text(editor.maxLength, QStringLiteral("\\d{1,%1}").arg(editor.maxLength), true);
    }
    // Reached only with a kind outside the enum; it gives the function a result on every path.
    return CellEditor();
}

} // namespace

const QVector<SettingDefinition25> &settingDefinitions25()
{
    // Constructed once, even when several threads ask at the same moment, and kept until the
    // program ends, so callers may hold on to the reference.
    static const DefinitionTable table;
    return table.definitions;
}
