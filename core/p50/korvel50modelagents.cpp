/*
 * Describes one list table, the agents', as data: seven text columns and a translated name, handed
 * to the shared list model, which does the reading, writing and CSV work.
 */
#include "core/p50/korvel50modelagents.h"

#include "core/p50/tablerequest.h"

namespace {
// Only marks the texts for translation; the lookup happens later under the class name, so this
// context must stay equal to it. The columns below must also keep the order of the Column enum.
#define TR(text) QT_TRANSLATE_NOOP("Korvel50ModelAgents", text)
// Column order is also the order of reads, writes and CSV cells.
const Korvel50ListLayout agentsLayout{
    TableRequest::AgentsList,
    "Таблица агентов. %1",
    {
        {1075, TR("Телефон"), TR(" в столбце Телефон. Строка № "), 19, 150},
        {1044, TR("Операция платежного агента"), TR(" в столбце Операция платежного агента. Строка № "), 256,
         300},
        {1073, TR("Телефон платежного агента"), TR(" в столбце Телефон агента. Строка № "), 19, 300},
        {1074, TR("Телефон оператора по приему платежей"), TR(" в столбце Телефон оператора. Строка № "), 19,
         300},
        {1026, TR("Наименование оператора перевода"),
         TR(" в столбце Наименование оператора перевода. Строка № "), 64, 300},
        {1005, TR("Адрес оператора перевода"), TR(" в столбце Адрес оператора перевода. Строка № "), 256,
         300},
        {1016, TR("ИНН"), TR(" в столбце ИНН. Строка № "), 12, 150},
    }};
#undef TR
} // namespace

Korvel50ModelAgents::Korvel50ModelAgents(QObject *parent) : Korvel50ListModel(agentsLayout, parent) {}

QString Korvel50ModelAgents::tableName() const
{
    return tr("Агенты");
}
