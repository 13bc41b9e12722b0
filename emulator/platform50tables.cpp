/*
 * Carries out the table commands of a 5.0 device against a Platform50Data owned by the caller. A
 * request enters through execute, which picks a handler by group and command; the handler checks
 * the number of arguments, converts them one by one and either throws a DeviceError or returns a
 * Result. The handlers that write finish their checks before they touch the tables, so a refused
 * command leaves the data as it was. Record numbers are 1-based in requests and 0-based in the
 * vectors. Text writes also share a counter with the caller, which can block further texts until a
 * defragmentation or a table reset zeroes it.
 */
#include "platform50tables.h"

#include "deviceerror.h"

#include <QRegularExpression>

#include <cmath>

namespace {

enum Group { DefaultCommodityGroup = 40, TablesGroup = 41 };

// The numbers are shared by both groups: 68 and 100 mean a user in group 41 but the default
// commodity in group 40. That is why execute looks at the group before the command.
enum Command {
    TableInformation = 49,
    ReadGoods = 65,
    ReadText = 66,
    ReadUser = 68,
    WriteGoods = 97,
    WriteText = 98,
    Defragment = 99,
    WriteUser = 100,
    ResetGoods = 103,
    ResetOther = 104,
    FinishWrite = 128
};

// The values must stay contiguous with AgentsList the largest, since checkList accepts a number by
// comparing it with AgentsList alone.
enum List { GoodsList = 0, SuppliersList = 1, UnitsList = 2, AgentsList = 3 };

// The limit is far below 2^53, so a stored price survives the conversion to double in readGoods
// without losing a kopeck.
constexpr qint64 maxPrice = 1099511627775LL; // (2^40 - 1) kopecks

// Being noreturn, it lets callers go on as if the check had passed, and lets execute end in a
// default branch that returns nothing.
[[noreturn]] void fail(int code, const QString &description)
{
    throw DeviceError{code, description};
}

// Has to run before an argument is converted: the helpers below index the list with at(), which
// requires a valid index. The match is exact, so surplus arguments are refused as well.
void expectCount(int command, const QVector<ParamValue> &arguments, int count)
{
    if (arguments.size() != count)
        fail(ErrorBadParameter, QStringLiteral("Команда %1 ожидает аргументов: %2, передано: %3")
                                    .arg(command)
                                    .arg(count)
                                    .arg(arguments.size()));
}

// Converts one argument and checks it against an inclusive maximum. The index is 0-based, while
// the error text counts from 1: index 3 is reported as argument 4. A lower bound is left to the
// caller, which is why handlers test record numbers for 0 themselves.
uint32_t uintArg(int command, const QVector<ParamValue> &arguments, int index, const QString &what,
                 uint32_t max)
{
    uint32_t value = 0;
    if (!paramToUInt(arguments.at(index), &value))
        fail(ErrorBadParameter, QStringLiteral("Команда %1, аргумент %2 («%3»): ожидается целое число")
                                    .arg(command)
                                    .arg(index + 1)
                                    .arg(what));
    if (value > max)
        fail(ErrorBadParameter, QStringLiteral("Команда %1, аргумент %2 («%3»): значение %4 больше %5")
                                    .arg(command)
                                    .arg(index + 1)
                                    .arg(what)
                                    .arg(value)
                                    .arg(max));
    return value;
}

int byteArg(int command, const QVector<ParamValue> &arguments, int index, const QString &what)
{
    return static_cast<int>(uintArg(command, arguments, index, what, 255));
}

// The type is tested before the conversion, so a number is refused here even if it could be turned
// into text. The length is QString::size(), that is UTF-16 units and not bytes; a text of exactly
// maxLength passes, and so does an empty one.
QString textArg(int command, const QVector<ParamValue> &arguments, int index, const QString &what,
                int maxLength)
{
    QString text;
    if (arguments.at(index).type != ParamValue::String || !paramToString(arguments.at(index), &text))
        fail(ErrorBadParameter, QStringLiteral("Команда %1, аргумент %2 («%3»): ожидается текст")
                                    .arg(command)
                                    .arg(index + 1)
                                    .arg(what));
    if (text.size() > maxLength)
        fail(ErrorBadParameter, QStringLiteral("Команда %1, аргумент %2 («%3»): текст длиннее %4 символов")
                                    .arg(command)
                                    .arg(index + 1)
                                    .arg(what)
                                    .arg(maxLength));
    return text;
}

// Longest text of a tag in a list; 0 when the list has no such tag.
int textLimit(int list, int tag)
{
    // The 0 for a foreign tag doubles as the membership test: readText and writeText refuse a tag
    // when its limit is 0. A new tag therefore needs an entry here before either command will
    // accept it.
    switch (list) {
    case GoodsList:
        return tag == Tags::goodsName ? 128 : 0;
    case SuppliersList:
        switch (tag) {
        case Tags::supplierName:
            return 256;
        case Tags::supplierInn:
            return 12;
        case Tags::supplierPhone:
            return 19;
        default:
            return 0;
        }
    case UnitsList:
        return tag == Tags::unitName ? 16 : 0;
    case AgentsList:
        switch (tag) {
        case Tags::transferOperatorPhone:
        case Tags::agentPhone:
        case Tags::acceptorPhone:
            return 19;
        case Tags::agentOperation:
        case Tags::transferOperatorAddress:
            return 256;
        case Tags::transferOperatorName:
            return 64;
        case Tags::transferOperatorInn:
            return 12;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Reads the number with the full 32-bit range so that a value such as 4 gets the message about an
// unknown list and not the general one about a limit. Callers may rely on the result being 0 to 3.
int checkList(int command, const QVector<ParamValue> &arguments, int index)
{
    const uint32_t list = uintArg(command, arguments, index, QStringLiteral("номер списка"), 0xFFFFFFFFu);
    if (list > AgentsList)
        fail(ErrorBadParameter, QStringLiteral("Неизвестный номер списка: %1").arg(list));
    return static_cast<int>(list);
}

// Meant for fields that are not negative: the cast would turn -1 into 4294967295.
ParamValue intValue(int v)
{
    return ParamValue::fromInt(static_cast<uint32_t>(v));
}

// Filler for the numbers skipped when a record is written past the end of the goods vector, and
// the starting point of a record that did not exist before.
GoodsRecord emptyGoods()
{
    return GoodsRecord();
}

// The values a goods record may hold, beyond their sizes: the device refuses
// a record that would not work at the till. The empty record (flags 255) is
// the device's own and holds what it holds.
void checkGoodsRecord(const GoodsRecord &r)
{
    // Must come first: with flags 255 the remaining fields are not looked at, so such a record may
    // hold values that the checks below would refuse.
    if (r.flags == 255)
        return;
    // Both ends are allowed. The fields come from byteArg and can reach 255, so this is the
    // tighter check: department 5 passes and 6 is refused.
    const auto range = [](int value, int maximum, const QString &field) {
        if (value < 0 || value > maximum)
            fail(ErrorBadParameter,
                 QStringLiteral("Команда 97: %1 вне диапазона 0–%2: %3").arg(field).arg(maximum).arg(value));
    };
    range(r.department, 5, QStringLiteral("отдел"));
    range(r.supplier, 16, QStringLiteral("поставщик"));
    range(r.unit, 16, QStringLiteral("единица измерения"));
    range(r.agent, 16, QStringLiteral("агент"));
    if (!((r.plannedStatus >= 1 && r.plannedStatus <= 4) || r.plannedStatus == 255))
        fail(ErrorBadParameter,
             QStringLiteral("Команда 97: планируемый статус %1 не из списка 1–4, 255").arg(r.plannedStatus));
    // The two are compared only when neither is 0. So 1/2 passes, 2/2 and 3/2 are refused, and a
    // pair with a zero on either side is left alone.
    if (r.fractionNumerator != 0 && r.fractionDenominator != 0 &&
        r.fractionNumerator >= r.fractionDenominator)
        fail(ErrorBadParameter, QStringLiteral("Команда 97: числитель %1 не меньше знаменателя %2")
                                    .arg(r.fractionNumerator)
                                    .arg(r.fractionDenominator));
}

} // namespace

// Keeps references to data and textWrites, so both must outlive this object. Because the counter
// belongs to the caller, the count of text writes goes on from one Platform50Tables object to the
// next.
Platform50Tables::Platform50Tables(Platform50Data &data, int defragmentAfter, int &textWrites,
                                   int goodsCapacity)
    : data(data), defragmentAfter(defragmentAfter), textWrites(textWrites), goodsCapacity(goodsCapacity)
{
}

// Leaves no records at all, in contrast to the lists, which keep a fixed number of empty ones. The
// names go too, since they are stored inside the goods records.
void Platform50Tables::resetGoods(Platform50Data &data)
{
    data.goods.clear();
}

// Refills each list with listRecords empty records instead of clearing it, which agrees with the
// fixed record count that tableInformation reports. Users and goods are not touched.
void Platform50Tables::resetLists(Platform50Data &data)
{
    data.suppliers = QVector<TextRecord>(DeviceLimits::listRecords);
    data.units = QVector<TextRecord>(DeviceLimits::listRecords);
    data.agents = QVector<TextRecord>(DeviceLimits::listRecords);
    data.defaultCommodity = DefaultCommodity50();
}

Platform50Tables::Result Platform50Tables::execute(int group, int command,
                                                   const QVector<ParamValue> &arguments)
{
    // This group has just two commands and borrows the user numbers for them, so it is settled
    // before the switch, where the same numbers lead to the user table.
    if (group == DefaultCommodityGroup) {
        if (command == ReadUser)
            return readDefaultCommodity(arguments);
        if (command == WriteUser)
            return writeDefaultCommodity(arguments);
        fail(ErrorNotSupported, QStringLiteral("Команда %1 группы 40 не поддерживается").arg(command));
    }
    // An unknown group is a bad parameter, whereas an unknown command within a known group is
    // reported as not supported.
    if (group != TablesGroup)
        fail(ErrorBadParameter, QStringLiteral("Неизвестная группа таблиц: %1").arg(group));

    switch (command) {
    case TableInformation:
        return tableInformation(arguments);
    case ReadGoods:
        return readGoods(arguments);
    case ReadText:
        return readText(arguments);
    case ReadUser:
        return readUser(arguments);
    case WriteGoods:
        return writeGoods(arguments);
    case WriteText:
        return writeText(arguments);
    // Stored texts stay as they are; zeroing the shared counter is the whole effect, and it is
    // what lets writeText accept texts again. The result reports no change because the tables are
    // the same.
    case Defragment: {
        expectCount(command, arguments, 0);
        textWrites = 0;
        return Result();
    }
    case WriteUser:
        return writeUser(arguments);
    case ResetGoods:
    case ResetOther:
        return resetTables(command, arguments);
    // Alters nothing itself. It sets keepNow without changed, so a caller has to look at keepNow
    // on its own to store what earlier writes left behind.
    case FinishWrite: {
        expectCount(command, arguments, 0);
        Result result;
        result.keepNow = true;
        return result;
    }
    default:
        fail(ErrorNotSupported, QStringLiteral("Команда %1 группы 41 не поддерживается").arg(command));
    }
}

// Answers with the list number, its capacity, the records in use and the records present, in that
// order. For goods, present means the current length of the vector, which grows with writes; the
// other lists report listRecords for both capacity and count.
Platform50Tables::Result Platform50Tables::tableInformation(const QVector<ParamValue> &arguments) const
{
    expectCount(TableInformation, arguments, 1);
    const int list = checkList(TableInformation, arguments, 0);
    int capacity = DeviceLimits::listRecords;
    int count = DeviceLimits::listRecords;
    int used = 0;
    if (list == GoodsList) {
        capacity = goodsCapacity;
        count = data.goods.size();
        // Bit 0x80 of the flags marks a record as not in use, and the empty record with flags 255
        // has it set. With ten records of which three carry flags 255 the answer is 7 used out of
        // 10.
        for (const GoodsRecord &record : data.goods)
            used += (record.flags & 0x80) ? 0 : 1;
    } else {
        const QVector<TextRecord> &records = list == SuppliersList ? data.suppliers
                                             : list == UnitsList   ? data.units
                                                                   : data.agents;
        // A list record counts as used once at least one of its texts is not empty, whichever tag
        // that is.
        for (const TextRecord &record : records) {
            bool any = false;
            for (const QString &text : record)
                any = any || !text.isEmpty();
            used += any ? 1 : 0;
        }
    }
    Result result;
    result.answers = {intValue(list), intValue(capacity), intValue(used), intValue(count)};
    return result;
}

Platform50Tables::Result Platform50Tables::readGoods(const QVector<ParamValue> &arguments) const
{
    expectCount(ReadGoods, arguments, 1);
    const uint32_t n = uintArg(ReadGoods, arguments, 0, QStringLiteral("номер записи"), 0xFFFFFFFFu);
    // Zero is caught on its own because n - 1 below would give the index -1. It is a bad
    // parameter, while a number past the end is a missing record; callers can tell the two apart
    // by the code.
    if (n == 0)
        fail(ErrorBadParameter, QStringLiteral("Записи товаров нумеруются с 1"));
    if (n > static_cast<uint32_t>(data.goods.size()))
        fail(ErrorNoSuchRecord, QStringLiteral("Запись товара №%1 отсутствует").arg(n));
    const GoodsRecord &r = data.goods.at(static_cast<int>(n) - 1);
    Result result;
    // The order is that of the arguments of writeGoods after the record number, with one addition:
    // after the flags comes 1 or 0 for whether the record has a name. The answers therefore can't
    // be passed back unchanged as a write. The name itself is read with readText.
    result.answers = {ParamValue::fromString(r.barcode),
                      ParamValue::fromDouble(static_cast<double>(r.price)),
                      intValue(r.taxSystem),
                      intValue(r.taxNumber),
                      intValue(r.department),
                      intValue(r.paymentSubject),
                      intValue(r.paymentMethod),
                      intValue(r.supplier),
                      intValue(r.unit),
                      intValue(r.marking),
                      intValue(r.flags),
                      intValue(r.name.isEmpty() ? 0 : 1),
                      intValue(r.plannedStatus),
                      intValue(r.quantityMeasure),
                      intValue(r.fractionNumerator),
                      intValue(r.fractionDenominator),
                      intValue(r.agent)};
    return result;
}

// Builds the new record in a copy and stores it last, so a bad argument in any position leaves
// both the old record and the length of the vector untouched. The capacity serves as the maximum
// for the record number.
Platform50Tables::Result Platform50Tables::writeGoods(const QVector<ParamValue> &arguments)
{
    expectCount(WriteGoods, arguments, 17);
    const uint32_t n = uintArg(WriteGoods, arguments, 0, QStringLiteral("номер записи"),
                               static_cast<uint32_t>(goodsCapacity));
    if (n == 0)
        fail(ErrorBadParameter, QStringLiteral("Записи товаров нумеруются с 1"));

    // Starts from the stored record because the command carries no name: a name written earlier by
    // writeText has to survive. The other fields set below overwrite what was there.
    GoodsRecord r =
        static_cast<int>(n) <= data.goods.size() ? data.goods.at(static_cast<int>(n) - 1) : emptyGoods();
    const QString barcode = textArg(WriteGoods, arguments, 1, QStringLiteral("штрихкод"), 20);
    // Zero digits match as well, so a record without a barcode is accepted. The expression is
    // static to be compiled once and not on each write.
    static const QRegularExpression digits(QStringLiteral("^\\d*$"));
    if (!digits.match(barcode).hasMatch())
        fail(ErrorBadParameter, QStringLiteral("Штрихкод должен состоять из цифр: «%1»").arg(barcode));
    // Infinity and NaN have to be turned away before llround, whose result for them is
    // unspecified.
    double price = 0;
    if (!paramToDouble(arguments.at(2), &price) || !std::isfinite(price))
        fail(ErrorBadParameter, QStringLiteral("Команда 97, аргумент 3 («цена»): ожидается число"));
    // The price arrives as a double in kopecks and is rounded, halves away from zero: 99.5 becomes
    // 100. The range is tested after rounding, so -0.4 is stored as 0 while -0.5 becomes -1 and is
    // refused.
    const qint64 kopecks = std::llround(price);
    if (kopecks < 0 || kopecks > maxPrice)
        fail(ErrorBadParameter, QStringLiteral("Цена вне допустимого диапазона 0–%1 коп.: %2")
                                    .arg(maxPrice)
                                    .arg(price, 0, 'f', 0));
    r.barcode = barcode;
    r.price = kopecks;
    r.taxSystem = byteArg(WriteGoods, arguments, 3, QStringLiteral("система налогообложения"));
    r.taxNumber = byteArg(WriteGoods, arguments, 4, QStringLiteral("ставка налога"));
    r.department = byteArg(WriteGoods, arguments, 5, QStringLiteral("отдел"));
    r.paymentSubject = byteArg(WriteGoods, arguments, 6, QStringLiteral("предмет расчёта"));
    r.paymentMethod = byteArg(WriteGoods, arguments, 7, QStringLiteral("способ расчёта"));
    r.supplier = byteArg(WriteGoods, arguments, 8, QStringLiteral("поставщик"));
    r.unit = byteArg(WriteGoods, arguments, 9, QStringLiteral("единица измерения"));
    // The one numeric field here that is wider than a byte: it takes values up to 65535.
    r.marking = static_cast<int>(uintArg(WriteGoods, arguments, 10, QStringLiteral("тип маркировки"), 65535));
    r.flags = byteArg(WriteGoods, arguments, 11, QStringLiteral("флаги"));
    r.plannedStatus = byteArg(WriteGoods, arguments, 12, QStringLiteral("планируемый статус"));
    r.quantityMeasure = byteArg(WriteGoods, arguments, 13, QStringLiteral("мера количества"));
    r.fractionNumerator = byteArg(WriteGoods, arguments, 14, QStringLiteral("числитель"));
    r.fractionDenominator = byteArg(WriteGoods, arguments, 15, QStringLiteral("знаменатель"));
    r.agent = byteArg(WriteGoods, arguments, 16, QStringLiteral("агент"));
    // Comes after the last field is set, as it compares fields with each other, and before the
    // vector grows.
    checkGoodsRecord(r);

    // Fills the gap up to the requested number. With two records present, a write to number 5
    // appends three empty ones, and the last of them is then replaced by the new record.
    while (data.goods.size() < static_cast<int>(n))
        data.goods.append(emptyGoods());
    data.goods[static_cast<int>(n) - 1] = r;
    Result result;
    result.changed = true;
    return result;
}

// Reads one text by list, record number and tag. For goods the text is the name field of the
// record; the other lists keep their texts in a map by tag.
Platform50Tables::Result Platform50Tables::readText(const QVector<ParamValue> &arguments) const
{
    expectCount(ReadText, arguments, 3);
    const int list = checkList(ReadText, arguments, 0);
    const uint32_t n = uintArg(ReadText, arguments, 1, QStringLiteral("номер записи"), 0xFFFFFFFFu);
    const int tag = static_cast<int>(uintArg(ReadText, arguments, 2, QStringLiteral("тег"), 0xFFFFFFFFu));
    if (textLimit(list, tag) == 0)
        fail(ErrorBadParameter, QStringLiteral("Тег %1 не относится к списку %2").arg(tag).arg(list));
    if (n == 0)
        fail(ErrorBadParameter, QStringLiteral("Записи списков нумеруются с 1"));
    // Stays empty if the record lies past the end or lacks the tag, so these cases and an empty
    // stored text all end in the same missing-record error below.
    QString text;
    if (list == GoodsList) {
        if (n <= static_cast<uint32_t>(data.goods.size()))
            text = data.goods.at(static_cast<int>(n) - 1).name;
    } else {
        const QVector<TextRecord> &records = list == SuppliersList ? data.suppliers
                                             : list == UnitsList   ? data.units
                                                                   : data.agents;
        if (n <= static_cast<uint32_t>(records.size()))
            text = records.at(static_cast<int>(n) - 1).value(tag);
    }
    if (text.isEmpty())
        fail(ErrorNoSuchRecord,
             QStringLiteral("Текст с тегом %1 записи №%2 списка %3 отсутствует").arg(tag).arg(n).arg(list));
    Result result;
    result.answers = {ParamValue::fromString(text)};
    return result;
}

// Stores one text, and an empty one erases it. The refusal for lack of text memory comes after the
// argument checks, so a malformed request is reported as such even when memory is used up. With
// defragmentAfter 3, three writes succeed and the fourth is refused until the counter is zeroed.
Platform50Tables::Result Platform50Tables::writeText(const QVector<ParamValue> &arguments)
{
    expectCount(WriteText, arguments, 4);
    const int list = checkList(WriteText, arguments, 0);
    const int capacity = list == GoodsList ? goodsCapacity : DeviceLimits::listRecords;
    const uint32_t n = uintArg(WriteText, arguments, 1, QStringLiteral("номер записи"), 0xFFFFFFFFu);
    const int tag = static_cast<int>(uintArg(WriteText, arguments, 2, QStringLiteral("тег"), 0xFFFFFFFFu));
    const int limit = textLimit(list, tag);
    if (limit == 0)
        fail(ErrorBadParameter, QStringLiteral("Тег %1 не относится к списку %2").arg(tag).arg(list));
    if (n == 0 || n > static_cast<uint32_t>(capacity))
        fail(ErrorBadParameter,
             QStringLiteral("Номер записи списка %1 вне диапазона 1–%2: %3").arg(list).arg(capacity).arg(n));
    const QString text = textArg(WriteText, arguments, 3, QStringLiteral("текст"), limit);

    // Every text write takes fresh space in the device's text memory, which
    // only command 99 compacts again.
    if (defragmentAfter > 0 && textWrites >= defragmentAfter)
        fail(ErrorDefragment,
             QStringLiteral("Недостаточно памяти для текста: требуется дефрагментация памяти ККТ"));

    const int index = static_cast<int>(n) - 1;
    if (list == GoodsList) {
        // A name may arrive before the goods record it belongs to: the record is created empty
        // here, and a later writeGoods keeps the name.
        while (data.goods.size() <= index)
            data.goods.append(emptyGoods());
        data.goods[index].name = text;
    } else {
        QVector<TextRecord> &records = list == SuppliersList ? data.suppliers
                                       : list == UnitsList   ? data.units
                                                             : data.agents;
        while (records.size() <= index)
            records.append(TextRecord());
        // Erasing removes the tag instead of storing an empty string, so a record whose texts were
        // all erased ends up as an empty map.
        if (text.isEmpty())
            records[index].remove(tag);
        else
            records[index].insert(tag, text);
    }
    // Counted only once the text is stored, so refused writes cost nothing. Erasing a text counts
    // like any other write.
    ++textWrites;
    Result result;
    result.changed = true;
    return result;
}

// The first answer repeats the requested number. A number past the last user gives
// ErrorNoMoreUsers, so a caller can step upwards from 1 until that code appears.
Platform50Tables::Result Platform50Tables::readUser(const QVector<ParamValue> &arguments) const
{
    expectCount(ReadUser, arguments, 1);
    const uint32_t n = uintArg(ReadUser, arguments, 0, QStringLiteral("номер пользователя"), 0xFFFFFFFFu);
    if (n == 0)
        fail(ErrorBadParameter, QStringLiteral("Пользователи нумеруются с 1"));
    if (n > static_cast<uint32_t>(data.users.size()))
        fail(ErrorNoMoreUsers, QStringLiteral("Пользователь №%1 отсутствует").arg(n));
    const User50 &user = data.users.at(static_cast<int>(n) - 1);
    Result result;
    result.answers = {intValue(static_cast<int>(n)), ParamValue::fromString(user.name),
                      ParamValue::fromString(user.inn), ParamValue::fromString(user.password),
                      intValue(user.role)};
    return result;
}

Platform50Tables::Result Platform50Tables::writeUser(const QVector<ParamValue> &arguments)
{
    expectCount(WriteUser, arguments, 5);
    const uint32_t n = uintArg(WriteUser, arguments, 0, QStringLiteral("номер пользователя"),
                               static_cast<uint32_t>(DeviceLimits::users50));
    if (n == 0)
        fail(ErrorBadParameter, QStringLiteral("Пользователи нумеруются с 1"));
    // Begins with a blank user, not the stored one, since the command brings all the fields. If an
    // argument is refused, the exception leaves before the table is touched.
    User50 user;
    user.name = textArg(WriteUser, arguments, 1, QStringLiteral("имя"), 64);
    user.inn = textArg(WriteUser, arguments, 2, QStringLiteral("ИНН"), 12);
    user.password = textArg(WriteUser, arguments, 3, QStringLiteral("пароль"), 8);
    user.role = static_cast<int>(uintArg(WriteUser, arguments, 4, QStringLiteral("роль"), 3));
    // Writing past the end creates blank users in between, and readUser then finds those as
    // existing records.
    while (data.users.size() < static_cast<int>(n))
        data.users.append(User50());
    data.users[static_cast<int>(n) - 1] = user;
    Result result;
    result.changed = true;
    return result;
}

// Checks its count under the number of ReadUser, so an error message names command 68, as the
// request did.
Platform50Tables::Result Platform50Tables::readDefaultCommodity(const QVector<ParamValue> &arguments) const
{
    expectCount(ReadUser, arguments, 0);
    const DefaultCommodity50 &d = data.defaultCommodity;
    Result result;
    result.answers = {intValue(d.taxSystem), intValue(d.taxNumber), intValue(d.department),
                      intValue(d.paymentSubject), intValue(d.paymentMethod)};
    return result;
}

Platform50Tables::Result Platform50Tables::writeDefaultCommodity(const QVector<ParamValue> &arguments)
{
    expectCount(WriteUser, arguments, 5);
    // Collected in a local value and assigned in one step, so that a bad fifth argument can't
    // leave the first four already changed.
    DefaultCommodity50 d;
    d.taxSystem = byteArg(WriteUser, arguments, 0, QStringLiteral("система налогообложения"));
    d.taxNumber = byteArg(WriteUser, arguments, 1, QStringLiteral("ставка налога"));
    d.department = byteArg(WriteUser, arguments, 2, QStringLiteral("отдел"));
    d.paymentSubject = byteArg(WriteUser, arguments, 3, QStringLiteral("предмет расчёта"));
    d.paymentMethod = byteArg(WriteUser, arguments, 4, QStringLiteral("способ расчёта"));
    data.defaultCommodity = d;
    Result result;
    result.changed = true;
    return result;
}

// Command 103 takes a list number and resets that one list; command 104 takes no arguments and
// resets suppliers, units, agents and the default commodity together. Goods are cleared only by
// 103 with list 0, and neither command touches the users.
Platform50Tables::Result Platform50Tables::resetTables(int command, const QVector<ParamValue> &arguments)
{
    if (command == ResetGoods) {
        expectCount(command, arguments, 1);
        const int list = checkList(command, arguments, 0);
        switch (list) {
        case GoodsList:
            resetGoods(data);
            break;
        case SuppliersList:
            data.suppliers = QVector<TextRecord>(DeviceLimits::listRecords);
            break;
        case UnitsList:
            data.units = QVector<TextRecord>(DeviceLimits::listRecords);
            break;
        // Stands for the agents list: checkList has already limited the number to 0 to 3.
        default:
            data.agents = QVector<TextRecord>(DeviceLimits::listRecords);
            break;
        }
    } else {
        expectCount(command, arguments, 0);
        resetLists(data);
    }
    // The whole text counter is zeroed even if just one list was reset, so a reset frees text
    // writes in the same way as a defragmentation.
    textWrites = 0;
    Result result;
    result.changed = true;
    // Unlike the single writes, a reset asks to be stored at once and doesn't wait for the finish
    // command.
    result.keepNow = true;
    return result;
}
