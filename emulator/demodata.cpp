/*
 * Builds the demo content of both platforms from fixed tables and seeded random numbers, so each
 * run gives the same goods, users and suppliers. goods() cycles through the product table and lets
 * category and unit decide the brand, department, barcode and codes of a record; platform50() and
 * platform25() add the smaller lists around it. Within one generator each draw depends on the ones
 * before it, so adding, removing or reordering a random call changes what is generated after it.
 * The goods have generators of their own and do not disturb the tax numbers.
 */
#include "demodata.h"

#include <QRandomGenerator>

namespace {

// Decides the kind of barcode a product gets, its number in the unit list and, on 5.0, its
// quantity measure.
enum class Unit { Piece, Kilo, Litre, Metre, Pack, Service };

// Selects the brand list and the Placement; Services and Payments have no brands and share one
// placement.
enum class Category {
    Dairy,
    Bakery,
    Grocery,
    Meat,
    Produce,
    Drinks,
    Beer,
    Sweets,
    Household,
    Goods,
    Services,
    Payments
};

// A row of the assortment, from which goods() makes several records when the count exceeds the
// number of rows.
struct Product
{
    const char *name;
    Unit unit;
    // Whole rubles, both ends included. The kopecks come on top, so a row of 79 to 119 can cost up
    // to 119.99.
    int minRubles;
    int maxRubles;
    Category category;
};

// The shop's assortment; each entry appears in a few brands or origins.
const Product products[] = {
    {"Молоко пастеризованное 3,2% 930 мл", Unit::Piece, 79, 119, Category::Dairy},
    {"Молоко ультрапастеризованное 2,5% 1 л", Unit::Piece, 84, 109, Category::Dairy},
    {"Кефир 2,5% 900 г", Unit::Piece, 72, 99, Category::Dairy},
    {"Сметана 20% 300 г", Unit::Piece, 89, 139, Category::Dairy},
    {"Творог 9% 180 г", Unit::Piece, 99, 149, Category::Dairy},
    {"Масло сливочное 82,5% 180 г", Unit::Piece, 179, 259, Category::Dairy},
    {"Сыр Российский", Unit::Kilo, 649, 899, Category::Dairy},
    {"Сыр Гауда", Unit::Kilo, 749, 1099, Category::Dairy},
    {"Йогурт питьевой клубника 290 г", Unit::Piece, 59, 89, Category::Dairy},
    {"Ряженка 4% 500 мл", Unit::Piece, 69, 95, Category::Dairy},
    {"Сырок глазированный 45 г", Unit::Piece, 39, 59, Category::Dairy},
    {"Хлеб Бородинский 400 г", Unit::Piece, 49, 69, Category::Bakery},
    {"Батон нарезной 400 г", Unit::Piece, 42, 59, Category::Bakery},
    {"Лаваш армянский 200 г", Unit::Piece, 45, 65, Category::Bakery},
    {"Булочка с маком 100 г", Unit::Piece, 25, 39, Category::Bakery},
    {"Хлебцы ржаные 100 г", Unit::Piece, 55, 89, Category::Bakery},
    {"Сушки ванильные", Unit::Kilo, 189, 259, Category::Bakery},
    {"Гречка ядрица 900 г", Unit::Piece, 79, 129, Category::Grocery},
    {"Рис круглозерный 900 г", Unit::Piece, 89, 139, Category::Grocery},
    {"Макароны спагетти 450 г", Unit::Piece, 59, 119, Category::Grocery},
    {"Мука пшеничная высший сорт 2 кг", Unit::Piece, 99, 149, Category::Grocery},
    {"Сахар-песок 1 кг", Unit::Piece, 79, 99, Category::Grocery},
    {"Соль поваренная 1 кг", Unit::Piece, 19, 35, Category::Grocery},
    {"Масло подсолнечное рафинированное 1 л", Unit::Piece, 129, 179, Category::Grocery},
    {"Хлопья овсяные 500 г", Unit::Piece, 59, 95, Category::Grocery},
    {"Чай чёрный байховый 100 пак.", Unit::Piece, 159, 349, Category::Grocery},
    {"Кофе молотый 250 г", Unit::Piece, 299, 549, Category::Grocery},
    {"Кофе растворимый 95 г", Unit::Piece, 249, 499, Category::Grocery},
    {"Какао-порошок 100 г", Unit::Piece, 89, 159, Category::Grocery},
    {"Горошек зелёный 400 г", Unit::Piece, 79, 119, Category::Grocery},
    {"Кукуруза сладкая 340 г", Unit::Piece, 89, 129, Category::Grocery},
    {"Фасоль красная 400 г", Unit::Piece, 89, 139, Category::Grocery},
    {"Тушёнка говяжья 325 г", Unit::Piece, 189, 289, Category::Grocery},
    {"Шпроты в масле 160 г", Unit::Piece, 119, 179, Category::Grocery},
    {"Майонез 67% 390 г", Unit::Piece, 99, 149, Category::Grocery},
    {"Кетчуп томатный 350 г", Unit::Piece, 89, 139, Category::Grocery},
    {"Горчица русская 100 г", Unit::Piece, 39, 69, Category::Grocery},
    {"Мёд цветочный 250 г", Unit::Piece, 229, 349, Category::Grocery},
    {"Варенье клубничное 350 г", Unit::Piece, 149, 219, Category::Grocery},
    {"Крупа пшённая 800 г", Unit::Piece, 59, 89, Category::Grocery},
    {"Яйцо куриное С1 10 шт", Unit::Pack, 99, 149, Category::Grocery},
    {"Говядина лопатка", Unit::Kilo, 599, 799, Category::Meat},
    {"Свинина шейка", Unit::Kilo, 449, 599, Category::Meat},
    {"Филе куриное охлаждённое", Unit::Kilo, 349, 459, Category::Meat},
    {"Фарш домашний", Unit::Kilo, 399, 529, Category::Meat},
    {"Колбаса докторская", Unit::Kilo, 589, 799, Category::Meat},
    {"Сосиски молочные 470 г", Unit::Piece, 229, 329, Category::Meat},
    {"Сельдь слабосолёная", Unit::Kilo, 329, 449, Category::Meat},
    {"Минтай филе мороженое", Unit::Kilo, 379, 499, Category::Meat},
    {"Пельмени Сибирские 800 г", Unit::Piece, 299, 449, Category::Meat},
    {"Котлеты куриные 500 г", Unit::Piece, 219, 299, Category::Meat},
    {"Картофель", Unit::Kilo, 29, 59, Category::Produce},
    {"Морковь", Unit::Kilo, 35, 69, Category::Produce},
    {"Лук репчатый", Unit::Kilo, 29, 55, Category::Produce},
    {"Капуста белокочанная", Unit::Kilo, 25, 49, Category::Produce},
    {"Огурцы среднеплодные", Unit::Kilo, 119, 229, Category::Produce},
    {"Помидоры розовые", Unit::Kilo, 189, 349, Category::Produce},
    {"Яблоки Голден", Unit::Kilo, 119, 169, Category::Produce},
    {"Бананы", Unit::Kilo, 99, 139, Category::Produce},
    {"Апельсины", Unit::Kilo, 119, 169, Category::Produce},
    {"Лимоны", Unit::Kilo, 149, 229, Category::Produce},
    {"Мандарины", Unit::Kilo, 139, 219, Category::Produce},
    {"Виноград кишмиш", Unit::Kilo, 249, 399, Category::Produce},
    {"Чеснок", Unit::Kilo, 259, 399, Category::Produce},
    {"Свёкла", Unit::Kilo, 29, 49, Category::Produce},
    {"Перец болгарский", Unit::Kilo, 249, 379, Category::Produce},
    {"Укроп, пучок", Unit::Piece, 35, 59, Category::Produce},
    {"Вода питьевая негазированная 1,5 л", Unit::Piece, 39, 69, Category::Drinks},
    {"Вода минеральная газированная 0,5 л", Unit::Piece, 49, 99, Category::Drinks},
    {"Сок яблочный 1 л", Unit::Piece, 99, 149, Category::Drinks},
    {"Морс клюквенный 1 л", Unit::Piece, 109, 159, Category::Drinks},
    {"Квас хлебный 1,5 л", Unit::Piece, 89, 129, Category::Drinks},
    {"Лимонад Тархун 0,5 л", Unit::Piece, 59, 89, Category::Drinks},
    {"Квас разливной", Unit::Litre, 69, 99, Category::Drinks},
    {"Пиво светлое 0,45 л", Unit::Piece, 79, 159, Category::Beer},
    {"Пиво тёмное 0,5 л", Unit::Piece, 89, 169, Category::Beer},
    {"Шоколад молочный 90 г", Unit::Piece, 89, 139, Category::Sweets},
    {"Конфеты Мишка косолапый", Unit::Kilo, 899, 1199, Category::Sweets},
    {"Печенье Юбилейное 112 г", Unit::Piece, 49, 79, Category::Sweets},
    {"Пряники тульские 140 г", Unit::Piece, 69, 109, Category::Sweets},
    {"Вафли Артек 250 г", Unit::Piece, 79, 119, Category::Sweets},
    {"Зефир бело-розовый 250 г", Unit::Piece, 99, 149, Category::Sweets},
    {"Мармелад жевательный 70 г", Unit::Piece, 49, 79, Category::Sweets},
    {"Мороженое пломбир 80 г", Unit::Piece, 59, 99, Category::Sweets},
    {"Порошок стиральный 3 кг", Unit::Piece, 399, 699, Category::Household},
    {"Средство для мытья посуды 500 мл", Unit::Piece, 99, 189, Category::Household},
    {"Мыло хозяйственное 72% 200 г", Unit::Piece, 39, 59, Category::Household},
    {"Бумага туалетная 4 рул.", Unit::Pack, 119, 199, Category::Household},
    {"Полотенца бумажные 2 рул.", Unit::Pack, 99, 159, Category::Household},
    {"Губки для посуды 5 шт", Unit::Pack, 59, 99, Category::Household},
    {"Пакеты для мусора 60 л, 20 шт", Unit::Pack, 79, 139, Category::Household},
    {"Паста зубная 100 мл", Unit::Piece, 119, 229, Category::Household},
    {"Шампунь 400 мл", Unit::Piece, 199, 379, Category::Household},
    {"Салфетки влажные 100 шт", Unit::Pack, 89, 149, Category::Household},
    {"Батарейки АА, 4 шт", Unit::Pack, 159, 299, Category::Goods},
    {"Спички хозяйственные", Unit::Pack, 19, 35, Category::Goods},
    {"Лампа светодиодная 10 Вт E27", Unit::Piece, 89, 179, Category::Goods},
    {"Изолента ПВХ 19 мм", Unit::Piece, 49, 89, Category::Goods},
    {"Лента атласная 25 мм", Unit::Metre, 15, 29, Category::Goods},
    {"Кабель ПВС 2х1,5", Unit::Metre, 59, 89, Category::Goods},
    {"Шланг поливочный 1/2\"", Unit::Metre, 39, 79, Category::Goods},
    {"Пакет-майка", Unit::Piece, 5, 9, Category::Goods},
    {"Доставка по городу", Unit::Service, 300, 500, Category::Services},
    {"Упаковка подарочная", Unit::Service, 100, 250, Category::Services},
    {"Ксерокопия А4", Unit::Service, 10, 15, Category::Services},
    {"Заточка ножей", Unit::Service, 200, 350, Category::Services},
    {"Пополнение счёта мобильного телефона", Unit::Service, 0, 0, Category::Payments},
    {"Оплата коммунальных услуг", Unit::Service, 0, 0, Category::Payments},
};

// The record's round picks the entry, so the order within a list decides which brand comes first.
// The shortest lists have three names.
const char *const dairyBrands[] = {"Простоквашино", "Домик в деревне", "Весёлый молочник", "Вкуснотеево"};
const char *const bakeryBrands[] = {"Хлебозавод №3", "Коломенское", "Черёмушки"};
const char *const groceryBrands[] = {"Мистраль", "Увелка", "Макфа", "Дядя Ваня", "Global Village"};
const char *const meatBrands[] = {"Заречный", "Останкино", "Черкизово", "Мираторг"};
const char *const produceOrigins[] = {"Россия", "Египет", "Турция", "Узбекистан"};
const char *const drinkBrands[] = {"Святой источник", "Черноголовка", "Добрый", "Очаковский"};
const char *const beerBrands[] = {"Жигулёвское", "Балтика", "Старый мельник"};
const char *const sweetBrands[] = {"Красный Октябрь", "Бабаевский", "Рот Фронт", "Коркунов"};
const char *const householdBrands[] = {"Миф", "Fairy", "Невская косметика", "Zewa"};
const char *const goodsBrands[] = {"Энергия", "Космос", "ЭРА"};

// N is deduced from the array, so a list can grow or shrink without a separate count to keep in
// step.
template <size_t N> QStringList list(const char *const (&items)[N])
{
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

// An empty list tells goods() to set repeats apart by a variant number instead of a brand.
QStringList brandsOf(Category category)
{
    switch (category) {
    case Category::Dairy:
        return list(dairyBrands);
    case Category::Bakery:
        return list(bakeryBrands);
    case Category::Grocery:
        return list(groceryBrands);
    case Category::Meat:
        return list(meatBrands);
    case Category::Produce:
        return list(produceOrigins);
    case Category::Drinks:
        return list(drinkBrands);
    case Category::Beer:
        return list(beerBrands);
    case Category::Sweets:
        return list(sweetBrands);
    case Category::Household:
        return list(householdBrands);
    case Category::Goods:
        return list(goodsBrands);
    case Category::Services:
    case Category::Payments:
        break;
    }
    return QStringList();
}

// The prefix must be shorter than 13 digits; random digits fill it up to 12 and the check digit
// makes 13.
QString ean13(QRandomGenerator &random, const char *prefix)
{
    QString digits = QString::fromLatin1(prefix);
    while (digits.size() < 12)
        digits.append(QChar(u'0' + static_cast<char16_t>(random.bounded(10))));
    // Weights go 1, 3, 1, 3 from the left. For 460000000000 the sum is 4 + 18 = 22, so the check
    // digit is 8. The outer % 10 turns a 10 into 0 when the sum ends in 0.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    digits.append(QChar(u'0' + static_cast<char16_t>((10 - sum % 10) % 10)));
    return digits;
}

// Seven digits and a check digit, starting with 46.
QString ean8(QRandomGenerator &random)
{
    QString digits = QStringLiteral("46");
    while (digits.size() < 7)
        digits.append(QChar(u'0' + static_cast<char16_t>(random.bounded(10))));
    // With an odd number of digits the weights begin with 3, the reverse of ean13. For 4600000 the
    // sum is 12 + 6 = 18 and the check digit is 2.
    int sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += digits.at(i).digitValue() * (i % 2 == 0 ? 3 : 1);
    digits.append(QChar(u'0' + static_cast<char16_t>((10 - sum % 10) % 10)));
    return digits;
}

// A taxpayer number with valid check digits: 10 digits for a company, 12 for a person.
QString inn(QRandomGenerator &random, int length)
{
    // Weights by position: the first set gives the single check digit of a 10-digit number, the
    // other two the eleventh and twelfth digits of a 12-digit one.
    static const int weights10[] = {2, 4, 10, 3, 5, 9, 4, 6, 8};
    static const int weights11[] = {7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
    static const int weights12[] = {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
    QVector<int> d;
    d << 7 << 7; // a Moscow region tax office
    // Leaves room for one check digit or two. A length other than 10 is treated as 12.
    while (d.size() < (length == 10 ? 9 : 10))
        d << static_cast<int>(random.bounded(10));
    // A remainder of 10 becomes 0 through the second modulo. For 770000000 the sum is 7 * 2 + 7 *
    // 4 = 42, the remainder by 11 is 9, and the number becomes 7700000009.
    const auto check = [&d](const int *weights, int count) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += d.at(i) * weights[i];
        return sum % 11 % 10;
    };
    if (length == 10) {
        d << check(weights10, 9);
    } else {
        // The order matters: the second check digit is computed over eleven digits, including the
        // one just appended. For 7700000000 they come out as 8 and then 2.
        d << check(weights11, 10);
        d << check(weights12, 11);
    }
    QString text;
    for (const int digit : d)
        text.append(QChar(u'0' + static_cast<char16_t>(digit)));
    return text;
}

// The result is in kopecks: 84 rubles with the ending 99 gives 8499. Each call takes two draws,
// one for the rubles and one for the ending.
qint64 price(QRandomGenerator &random, int minRubles, int maxRubles)
{
    // 0 and 90 are listed twice, so each of them comes up about twice as often as 99, 50 or 49.
    static const int endings[] = {0, 90, 99, 50, 49, 0, 90};
    // The + 1 makes the upper bound reachable: 79 to 119 draws from 41 values. qMax keeps the
    // bound at 1 or more even if a row had its limits swapped.
    const int rubles = minRubles + static_cast<int>(random.bounded(qMax(1, maxRubles - minRubles + 1)));
    const int kopecks = endings[random.bounded(static_cast<int>(sizeof endings / sizeof endings[0]))];
    return static_cast<qint64>(rubles) * 100 + kopecks;
}

// What goods of one category have in common; goods() copies the numbers into the record and turns
// the two flags into platform codes.
struct Placement
{
    int department;
    int taxNumber;
    int supplier;
    // Leads to a marking code on both platforms, and on 5.0 to a planned status of 1 instead of
    // 255.
    bool marked;
    // Chooses the payment subject ahead of marked when both are set.
    bool excise;
};

// Services and Payments leave the switch and share the last line. Their department 5 has a second
// use: goods() recognises it and sets tax system 2.
Placement placementOf(Category category)
{
    switch (category) {
    case Category::Dairy:
        return {1, 2, 1, true, false};
    case Category::Bakery:
        return {1, 2, 2, false, false};
    case Category::Grocery:
        return {2, 2, 3, false, false};
    case Category::Meat:
        return {2, 2, 6, false, false};
    case Category::Produce:
        return {3, 2, 4, false, false};
    case Category::Drinks:
        return {2, 1, 3, true, false};
    case Category::Beer:
        return {2, 1, 3, true, true};
    case Category::Sweets:
        return {2, 1, 3, false, false};
    case Category::Household:
        return {4, 1, 5, false, false};
    case Category::Goods:
        return {4, 1, 0, false, false};
    case Category::Services:
    case Category::Payments:
        break;
    }
    return {5, 6, 0, false, false};
}

// Unit numbers follow the unit lists below.
int unitNumber(Unit unit)
{
    // The result is the position in unitNames counted from one: Piece is 1 for the first name,
    // Service is 9 for the ninth. No product uses the names at 6, 7, 8 and 10.
    switch (unit) {
    case Unit::Piece:
        return 1;
    case Unit::Kilo:
        return 2;
    case Unit::Litre:
        return 3;
    case Unit::Metre:
        return 4;
    case Unit::Pack:
        return 5;
    case Unit::Service:
        break;
    }
    return 9;
}

// New names belong at the end; inserting one earlier would shift the numbers unitNumber() returns
// away from their names.
const char *const unitNames[] = {"шт", "кг", "л", "м", "упак", "г", "компл", "пара", "услуга", "кв. м"};

// The goods base of either platform; the 2.5 one uses its own code lists.
QVector<GoodsRecord> goods(int count, bool platform50, quint32 seed)
{
    // A generator local to this call, so the count and the product table have no effect on the tax
    // numbers drawn by the callers.
    QRandomGenerator random(seed);
    const int productCount = static_cast<int>(sizeof products / sizeof products[0]);
    QVector<GoodsRecord> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The table has 108 rows, so record 108 is the first product again with round 1, and
        // record 216 is the same product with round 2.
        const Product &product = products[i % productCount];
        const int round = i / productCount;
        const QStringList brands = brandsOf(product.category);
        GoodsRecord r;
        QString name = QString::fromUtf8(product.name);
        if (!brands.isEmpty()) {
            // The brand changes with the round. The 320 records of the 5.0 base reach rounds 0 to
            // 2, and each brand list has at least three entries, so no product meets the same
            // brand twice. From round 3 on, the shorter lists would start to repeat names.
            const QString brand = brands.at(round % brands.size());
            // Produce shows its origin in parentheses; the other goods have a quoted brand, with
            // guillemets on 5.0 and straight quotes on 2.5.
            if (product.category == Category::Produce)
                name += QStringLiteral(" (%1)").arg(brand);
            else if (platform50)
                name += QStringLiteral(" «%1»").arg(brand);
            else
                name += QStringLiteral(" \"%1\"").arg(brand);
        } else if (round > 0) {
            // The first round keeps the plain name and round 1 becomes variant 2.
            name += QStringLiteral(", вариант %1").arg(round + 1);
        }
        r.name = name;

        const Placement placement = placementOf(product.category);
        r.department = placement.department;
        r.taxNumber = placement.taxNumber;
        r.supplier = placement.supplier;
        r.unit = unitNumber(product.unit);
        r.taxSystem = placement.department == 5 ? 2 : 1;
        // Defaults for ordinary goods; the category branches further down replace them where
        // needed.
        r.paymentMethod = 4;
        r.paymentSubject = 1;
        // Services and payments may set bit 0 below. A 5.0 record taken off sale keeps that bit
        // and adds 128, so 1 becomes 129; on 2.5 the whole value becomes 255.
        r.flags = 0;
        r.price = price(random, product.minRubles, product.maxRubles);

        // About half of the goods sold by weight have no barcode and the others get one starting
        // with 2, a range kept for codes used inside a shop. Services have none, and roughly one
        // in ten of the remaining goods gets the short 8-digit form.
        if (product.unit == Unit::Kilo)
            r.barcode = random.bounded(2) == 0 ? QString() : ean13(random, "2");
        else if (product.unit == Unit::Service)
            r.barcode.clear();
        else if (random.bounded(10) == 0)
            r.barcode = ean8(random);
        else
            r.barcode = ean13(random, random.bounded(2) == 0 ? "460" : "4607");

        if (product.category == Category::Services) {
            r.paymentSubject = 4;
            // Only some services get the flag, while each payment gets it along with a zero price.
            r.flags = random.bounded(2) == 0 ? 1 : 0;
        } else if (product.category == Category::Payments) {
            r.paymentSubject = 10;
            // Replaces the price drawn above. The draw has still been made, so the numbers that
            // follow do not depend on this branch.
            r.price = 0;
            r.flags = 1; // the cashier enters the amount
            // Alternates by round: 1 in round 0, 2 in round 1, then 1 again. Both payment products
            // of a round share the agent, and 2.5 records get 0.
            r.agent = platform50 ? 1 + round % 2 : 0;
        } else if (placement.excise) {
            // Tested before marked because beer is both: on 5.0 it gets 31 here, while dairy and
            // soft drinks get 33 below.
            r.paymentSubject = platform50 ? 31 : 2;
        } else if (placement.marked) {
            r.paymentSubject = platform50 ? 33 : 1;
        }
        // Kept out of the chain above, so that beer gets a marking code too although its subject
        // came from the excise branch.
        if (placement.marked)
            r.marking = platform50 ? 19780 : 17485;
        if (platform50) {
            // These fields are filled for 5.0 alone; a 2.5 record keeps the values GoodsRecord
            // starts with.
            r.plannedStatus = placement.marked ? 1 : 255;
            switch (product.unit) {
            case Unit::Kilo:
                r.quantityMeasure = 11;
                break;
            case Unit::Litre:
                r.quantityMeasure = 41;
                break;
            case Unit::Metre:
                r.quantityMeasure = 22;
                break;
            default:
                // Pieces, packs and services are all counted by the item and share this value.
                r.quantityMeasure = 0;
                break;
            }
            // Holds for the five breads sold by the piece in the first round, records 11 to 15.
            // The sixth bakery row is sold by weight and is left out.
            if (product.category == Category::Bakery && round == 0 && product.unit == Unit::Piece) {
                r.fractionNumerator = 1; // sold by halves too
                r.fractionDenominator = 2;
            }
        } else if (random.bounded(8) == 0) {
            // Happens to about one 2.5 record in eight; the others keep the 4 set above.
            r.paymentMethod = 0; // the device's default
        }
        // A few records the shop no longer sells.
        if (random.bounded(30) == 0)
            r.flags = platform50 ? 128 + (r.flags & 1) : 0xFF;
        result.append(r);
    }
    // Blanked after the whole base is made, so the gaps do not change the random numbers of the
    // records around them. With 320 records these are the indexes 37, 120, 203 and 286.
    if (platform50) {
        // Records the device holds empty, between the ones in use.
        for (int i = 37; i < result.size(); i += 83)
            result[i] = GoodsRecord();
    }
    return result;
}

QStringList unitList()
{
    // Filled up with empty names to listRecords entries. platform50() uses the positions as
    // indexes into a table of exactly that size, so unitNames must not hold more names than that.
    QStringList units = list(unitNames);
    while (units.size() < DeviceLimits::listRecords)
        units << QString();
    return units;
}

// A source row for both platforms, which shape it differently: tagged text records on 5.0, plain
// fields on 2.5.
struct Supplier
{
    const char *name;
    const char *phone;
    // Passed to inn(): 10 for the companies and 12 for the sole trader.
    int innLength;
};

// placementOf() gives supplier numbers 1 to 6, as many as there are rows here, and 0 for other
// goods and for services. Keep the two in step when rows are added or removed.
const Supplier suppliers[] = {
    {"ООО \"Молочный двор\"", "+7 (495) 123-45-67", 10},
    {"АО \"Хлебозавод №3\"", "+7 (495) 765-43-21", 10},
    {"ООО \"Торговый дом Бакалея\"", "+7 (499) 222-33-44", 10},
    {"ИП Григорьев Сергей Иванович", "+7 (916) 555-12-34", 12},
    {"ООО \"ФруктТорг\"", "+7 (495) 980-11-22", 10},
    {"ЗАО \"Мясокомбинат Заречный\"", "+7 (4922) 33-44-55", 10},
};

// Used by both platforms; the position in the list, counted from one, gives each cashier a number
// and from it a password.
const char *const cashiers[] = {"Кузнецов Андрей Павлович",  "Попова Екатерина Сергеевна",
                                "Васильев Дмитрий Игоревич", "Новикова Анна Николаевна",
                                "Фёдоров Максим Олегович",   "Морозова Ирина Александровна"};

} // namespace

// Tax numbers are drawn from one generator in the order administrator, cashiers, suppliers,
// agents. A new draw in between would change all the later ones.
Platform50Data DemoData::platform50()
{
    QRandomGenerator random(5001);
    Platform50Data data;
    data.goods = goods(320, true, 20240501);

    // The administrator goes first and the system administrator last, with the cashiers between
    // them; the roles are 2, 3 and 1 in that order.
    User50 admin;
    admin.name = QStringLiteral("Смирнова Ольга Викторовна");
    admin.inn = inn(random, 12);
    admin.password = QStringLiteral("2929");
    admin.role = 2;
    data.users << admin;
    int number = 1;
    for (const char *name : cashiers) {
        User50 user;
        user.name = QString::fromUtf8(name);
        // The sixth cashier shows a user without a tax number. No digits are drawn for it, so the
        // suppliers' numbers follow straight after the fifth cashier's.
        user.inn = number == 6 ? QString() : inn(random, 12);
        // Repeats the digit four times, which works for numbers 1 to 9; a tenth cashier would get
        // five digits.
        user.password = QString::number(number * 1111);
        user.role = 1;
        data.users << user;
        ++number;
    }
    User50 system;
    system.name = QStringLiteral("Системный администратор");
    system.password = QStringLiteral("30");
    system.role = 3;
    data.users << system;

    // Sized in full first, because a record is found by its position; those with no name stay
    // empty instead of being left out.
    data.units.resize(DeviceLimits::listRecords);
    const QStringList units = unitList();
    for (int i = 0; i < units.size(); ++i) {
        if (!units.at(i).isEmpty())
            data.units[i].insert(Tags::unitName, units.at(i));
    }

    // The same fixed size as the units. The rows fill the beginning and the rest stay empty, so
    // suppliers[] must not have more rows than listRecords.
    data.suppliers.resize(DeviceLimits::listRecords);
    int index = 0;
    for (const Supplier &s : suppliers) {
        // Guillemets read better on a 5.0 device, which keeps Unicode text.
        QString name = QString::fromUtf8(s.name);
        // The sole trader's name has no quotes and is left as it is.
        const int open = name.indexOf(QLatin1Char('"'));
        if (open >= 0) {
            name[open] = QChar(0x00AB);
            // Once the first quote is replaced, the search from the end finds the closing one. The
            // names in the table must have their quotes in pairs: with a single quote the search
            // would return -1, which is not a valid position.
            name[name.lastIndexOf(QLatin1Char('"'))] = QChar(0x00BB);
        }
        TextRecord &record = data.suppliers[index++];
        record.insert(Tags::supplierName, name);
        // Drawn in table order with the length of the row, so moving a row changes the tax numbers
        // of the others as well.
        record.insert(Tags::supplierInn, inn(random, s.innLength));
        record.insert(Tags::supplierPhone, QString::fromUtf8(s.phone));
    }

    // The first three records are filled and the rest stay empty. Each holds just the tags that
    // apply to it: the second has no acceptor phone, and the third has an operation and an agent
    // phone alone.
    data.agents.resize(DeviceLimits::listRecords);
    TextRecord &mobile = data.agents[0];
    mobile.insert(Tags::transferOperatorPhone, QStringLiteral("+74951112233"));
    mobile.insert(Tags::agentOperation, QStringLiteral("Приём платежей за услуги связи"));
    mobile.insert(Tags::agentPhone, QStringLiteral("+79031234567"));
    mobile.insert(Tags::acceptorPhone, QStringLiteral("+74957654321"));
    mobile.insert(Tags::transferOperatorName, QStringLiteral("ООО «Платёжный сервис»"));
    mobile.insert(Tags::transferOperatorAddress, QStringLiteral("125009, г. Москва, ул. Тверская, д. 7"));
    mobile.insert(Tags::transferOperatorInn, inn(random, 10));
    TextRecord &utilities = data.agents[1];
    utilities.insert(Tags::transferOperatorPhone, QStringLiteral("+78002000600"));
    utilities.insert(Tags::agentOperation, QStringLiteral("Оплата коммунальных услуг"));
    utilities.insert(Tags::agentPhone, QStringLiteral("+79161112233"));
    utilities.insert(Tags::transferOperatorName, QStringLiteral("АО «Расчётный центр»"));
    utilities.insert(Tags::transferOperatorAddress,
                     QStringLiteral("603000, г. Нижний Новгород, ул. Большая Покровская, д. 12"));
    utilities.insert(Tags::transferOperatorInn, inn(random, 10));
    TextRecord &lottery = data.agents[2];
    lottery.insert(Tags::agentOperation, QStringLiteral("Продажа лотерейных билетов"));
    lottery.insert(Tags::agentPhone, QStringLiteral("+74992223344"));

    data.defaultCommodity = DefaultCommodity50();
    return data;
}

// Starts with a zero in each field from 1 to the limit, so the map has no gaps, and then replaces
// those that need another value or type. The zeros must go in first, because insert() overwrites.
QMap<int, QVariant> DemoData::settings25()
{
    QMap<int, QVariant> settings;
    // qlonglong matches the type of the values below, so the numeric settings hold one kind of
    // QVariant.
    for (int field = 1; field <= DeviceLimits::settings25; ++field)
        settings.insert(field, qlonglong(0));
    // Pairs of field number and value; a field not listed keeps its zero.
    const std::pair<int, qlonglong> values[] = {
        {1, 1},   {6, 1},   {7, 6},     {19, 8},  {23, 30},   {30, 2},      {32, 1},      {36, 4},
        {41, 1},  {42, 1},  {46, 3},    {51, 1},  {52, 1},    {53, 300325}, {54, 261025}, {55, 32},
        {66, 0},  {75, 1},  {77, 5},    {85, 2},  {86, 1234}, {91, 5555},   {93, 2},      {94, 2},
        {95, 40}, {96, 60}, {97, 1},    {106, 4}, {110, 1},   {111, 1},     {113, 4},     {116, 1},
        {117, 2}, {120, 1}, {122, 400}, {125, 1}, {126, 30},  {127, 60},    {128, 32768}, {130, 5},
        {131, 1}, {133, 1}, {139, 7},   {140, 5}, {142, 1},   {143, 1},     {144, 1},     {147, 3},
        {148, 1}, {154, 1}, {155, 1}};
    for (const auto &value : values)
        settings.insert(value.first, value.second);
    // Text and byte fields replace the zero with another QVariant type, so code that reads the map
    // must go by the field and not expect a number.
    settings.insert(59, QStringLiteral("-"));
    // The hex text is turned into raw bytes, six here and four in each of the fields below.
    settings.insert(87, QByteArray::fromHex("001a2b3c4d5e"));
    settings.insert(88, QByteArray::fromHex("c0a80064"));  // 192.168.0.100
    settings.insert(89, QByteArray::fromHex("ffffff00"));  // 255.255.255.0
    settings.insert(90, QByteArray::fromHex("c0a80001"));  // 192.168.0.1
    settings.insert(151, QByteArray::fromHex("c0a80132")); // 192.168.1.50
    settings.insert(152, QByteArray::fromHex("ffffff00"));
    settings.insert(153, QByteArray::fromHex("c0a80101"));
    return settings;
}

// Draws tax numbers for the cashiers, the administrator and the suppliers in turn, from a seed of
// its own, so they differ from those on 5.0.
Platform25Data DemoData::platform25()
{
    QRandomGenerator random(2501);
    Platform25Data data;
    data.goods = goods(260, false, 20240425);
    data.settings = settings25();

    // The number goes on after this loop: the six cashiers take 1 to 6 and the filler users start
    // at 7.
    int number = 1;
    for (const char *name : cashiers) {
        User25 user;
        // Cut to 42 characters; the names in the table are shorter and pass unchanged.
        user.name = QString::fromUtf8(name).left(42);
        user.inn = inn(random, 12);
        user.password = QString::number(number);
        data.users << user;
        ++number;
    }
    // Fills up to user 28, so that the two administrators added below take places 29 and 30, the
    // same as their passwords. With more than 28 cashiers in the table this loop would add nobody
    // and the administrators would move down.
    for (; number <= 28; ++number)
        data.users << User25{QString::number(number), QStringLiteral("Кассир %1").arg(number), QString()};
    data.users << User25{QStringLiteral("29"), QStringLiteral("Администратор"), inn(random, 12)};
    data.users << User25{QStringLiteral("30"), QStringLiteral("Системный администратор"), QString()};

    for (const Supplier &s : suppliers)
        data.suppliers << Supplier25{inn(random, s.innLength), QString::fromUtf8(s.name),
                                     QString::fromUtf8(s.phone)};
    // Empty records bring the list to its fixed length, as on 5.0.
    while (data.suppliers.size() < DeviceLimits::listRecords)
        data.suppliers << Supplier25();

    data.units = unitList();
    return data;
}

// Each platform seeds its own generators, so the order of these two calls does not affect the
// result.
DeviceData DemoData::device()
{
    DeviceData data;
    data.p50 = platform50();
    data.p25 = platform25();
    return data;
}
