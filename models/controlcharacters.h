#ifndef CONTROLCHARACTERS_H
#define CONTROLCHARACTERS_H

#include <QCoreApplication>
#include <QString>

// Characters below U+0020 (NUL, TAB, LF, CR and the rest) in a text a device
// keeps: the device cuts a text at a NUL, and the others a grid cell or a
// table file cannot show. A text holding one is refused wherever it comes
// from (import, paste, typing) and before a write.
inline bool hasControlCharacter(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20)
            return true;
    }
    return false;
}

// The rule as a column's message names it.
inline QString controlCharacterRule()
{
    return QCoreApplication::translate("ControlCharacters",
                                       "без управляющих символов (табуляции, перевода строки и других)");
}

#endif // CONTROLCHARACTERS_H
