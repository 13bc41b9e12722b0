#ifndef CONTROLCHARACTERS_H
#define CONTROLCHARACTERS_H

#include <QCoreApplication>
#include <QString>

// Control characters (NUL, TAB, LF, CR and the rest below U+0020, DEL and
// the C1 block, the Unicode line and paragraph separators) in a text a device
// keeps: the device cuts a text at a NUL, and the others a grid cell or a
// table file cannot show. A text holding one is refused wherever it comes
// from (import, paste, typing) and before a write.
inline bool isControlCharacter(QChar ch)
{
    const ushort u = ch.unicode();
    return u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029;
}

inline bool hasControlCharacter(const QString &text)
{
    for (const QChar ch : text) {
        if (isControlCharacter(ch))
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
