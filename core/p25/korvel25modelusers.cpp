/*
 * Supplies the users' layout, read limit and column widths to Korvel25TextTable, which does the
 * reading, editing and writing.
 */
#include "core/p25/korvel25modelusers.h"

namespace {
#define TR(text) QT_TRANSLATE_NOOP("Korvel25ModelUsers", text)
// Listed in the order of the Column enum; the device is addressed by ascending field, so the
// password (1) goes before the name (2).
const Korvel25TextLayout<User25Row> usersLayout{
    3,
    {
        {&User25Row::name, TR("Имя"), 2, 3, 42, 0, nullptr, false},
        {&User25Row::inn, TR("ИНН"), 3, 3, 12, 0, nullptr, false},
        // The device keeps the password as a number but takes and gives its digits.
        {&User25Row::password, TR("Пароль"), 1, 2, 8, 0, "\\d{1,8}", true},
    },
    nullptr, // users and their passwords stay out of files
    0};
#undef TR
} // namespace

Korvel25ModelUsers::Korvel25ModelUsers(QObject *parent) : Korvel25TextTable<User25Row>(usersLayout, parent) {}

QString Korvel25ModelUsers::tableName() const
{
    return tr("Пользователи");
}

int Korvel25ModelUsers::readStepCount()
{
    return expectedUsers;
}

void Korvel25ModelUsers::readFromDevice()
{
    // The text makes the read probe row 256: if the device has it, the read throws, yet the 255
    // rows already read stay in the table.
    readRows(maxUsers, tr("Устройство не сообщило о конце таблицы пользователей: после %1 пользователей "
                          "чтение остановлено.")
                           .arg(maxUsers));
}

ViewDescription Korvel25ModelUsers::viewDescription() const
{
    ViewDescription view = Korvel25TextTable<User25Row>::viewDescription();
    view.sizing = ViewDescription::ToContents;
    view.widths.fill(0);
    view.widths[Name] = 200;
    view.widths[Inn] = 200;
    return view;
}
