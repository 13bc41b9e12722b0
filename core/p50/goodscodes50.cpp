/*
 * Turns fixed tables of numeric goods codes into code-to-text lists for the caller. Each list
 * function hands its table to one shared template, which translates every text under the context
 * the caller names and returns a new list by value. Nothing is cached or shared between calls, so
 * a list keeps the language that was active when it was built and must be built again after a
 * translator changes. A code missing from a table gets no entry; the text for that case comes from
 * a separate function.
 */
#include "core/p50/goodscodes50.h"

#include <QCoreApplication>

namespace GoodsCodes50 {

namespace {

// The text is the Russian source string and also the key for its translation: rewording it here
// loses the translation filed under the old wording, and the Russian text is then shown.
struct Entry
{
    qint64 code;
    const char *text;
};

// Taking the array by reference lets the compiler deduce N, so a row added to a table needs no
// count changed elsewhere.
template <size_t N> CodeList translated(const Entry (&entries)[N], const char *context)
{
    CodeList list;
    for (const Entry &entry : entries)
        list.insert(entry.code, QCoreApplication::translate(context, entry.text));
    return list;
}

// Codes are single bits, with 8 absent. A sum such as 3 (1 + 2) has no entry of its own.
const Entry taxSystemEntries[] = {
    {0, "Не выбрано"},
    {1, "Общая СНО"},
    {2, "Упрощённая СНО (Доход)"},
    {4, "Упрощённая СНО (Доход минус Расход)"},
    {16, "Единый сельскохозяйственный налог"},
    {32, "Патентная система налогообложения"},
};

// There is no entry for 0 here, unlike in the other tables that offer a "not chosen" or default
// text.
const Entry taxRateEntries[] = {
    {1, "НДС 20%"},          {2, "НДС 10%"}, {3, "НДС расч. 20/120"},
    {4, "НДС расч. 10/110"}, {5, "НДС 0%"},  {6, "Без НДС"},
};

const Entry paymentMethodEntries[] = {
    {0, "По умолчанию"},  {1, "Предоплата 100%"},           {2, "Предоплата"},        {3, "Аванс"},
    {4, "Полный расчет"}, {5, "Частичный расчет и кредит"}, {6, "Передача в кредит"}, {7, "Оплата кредита"},
};

// The numbering has a gap: 28 and 29 have no entry.
const Entry paymentSubjectEntries[] = {
    {0, "Не выбран"},
    {1, "Товар"},
    {2, "Подакцизный товар"},
    {3, "Работа"},
    {4, "Услуга"},
    {5, "Ставка азартной игры"},
    {6, "Выигрыш азартной игры"},
    {7, "Лотерейный билет"},
    {8, "Выигрыш лотереи"},
    {9, "Предоставление РИД"},
    {10, "Платеж"},
    {11, "Агентское вознаграждение"},
    {12, "Выплата"},
    {13, "Иной предмет расчета"},
    {14, "Имущественное право"},
    {15, "Внереализационный доход"},
    {16, "Иные платежи и взносы"},
    {17, "Торговый сбор"},
    {18, "Курортный сбор"},
    {19, "Залог"},
    {20, "Расход"},
    {21, "Взносы на обязательное пенсионное страхование ИП"},
    {22, "Взносы на обязательное пенсионное страхование"},
    {23, "Взносы на обязательное медицинское страхование ИП"},
    {24, "Взносы на обязательное медицинское страхование"},
    {25, "Взносы на обязательное социальное страхование"},
    {26, "Платёж казино"},
    {27, "Выдача денежных средств"},
    {30, "Подакцизный товар, не имеющий КМ"},
    {31, "Подакцизный товар, имеющий КМ"},
    {32, "Товар, не имеющий КМ, за исключением подакцизного"},
    {33, "Товар, имеющий КМ, за исключением подакцизного"},
};

const Entry markingTypeEntries[] = {
    {0, "Товар не маркированный"},
    {19780, "Маркированный товар"},
};

// The fiscal data format's planned statuses of a marked item, with the code
// in front: engineers know them by number.
const Entry plannedStatusEntries[] = {
    {1, "1 — штучный товар реализован"},       {2, "2 — мерный товар в стадии реализации"},
    {3, "3 — штучный товар возвращён"},        {4, "4 — часть товара возвращена"},
    {255, "255 — статус товара не изменился"},
};

const Entry quantityMeasureEntries[] = {
    {0, "шт. или ед."}, {10, "г"},      {11, "кг"},     {12, "т"},     {20, "см"},    {21, "дм"},
    {22, "м"},          {30, "кв. см"}, {31, "кв. дм"}, {32, "кв. м"}, {40, "мл"},    {41, "л"},
    {42, "куб. м"},     {50, "кВт*ч"},  {51, "Гкал"},   {70, "сутки"}, {71, "час"},   {72, "мин"},
    {73, "с"},          {80, "Кбайт"},  {81, "Мбайт"},  {82, "Гбайт"}, {83, "Тбайт"}, {255, "-"},
};

} // namespace

CodeList taxSystems(const char *context)
{
    return translated(taxSystemEntries, context);
}

CodeList taxRates(const char *context)
{
    return translated(taxRateEntries, context);
}

CodeList paymentMethods(const char *context)
{
    return translated(paymentMethodEntries, context);
}

CodeList paymentSubjects(const char *context)
{
    return translated(paymentSubjectEntries, context);
}

CodeList markingTypes(const char *context)
{
    return translated(markingTypeEntries, context);
}

// These texts repeat their code, so a changed code must be changed in both places.
CodeList plannedStatuses(const char *context)
{
    return translated(plannedStatusEntries, context);
}

CodeList quantityMeasures(const char *context)
{
    return translated(quantityMeasureEntries, context);
}

CodeList defaultPaymentMethods(const char *context)
{
    CodeList list = paymentMethods(context);
    // Drops "По умолчанию", leaving codes 1 to 7, since a default cannot refer to itself. Only
    // this copy changes; paymentMethods still offers 0.
    list.remove(0);
    return list;
}

CodeList defaultPaymentSubjects(const char *context)
{
    // Code 0, "Не выбран", stays here, unlike in the list of default payment methods.
    return paymentSubjects(context);
}

QString unknownCode(const char *context)
{
    return QCoreApplication::translate(context, "Неизвестно");
}

} // namespace GoodsCodes50
