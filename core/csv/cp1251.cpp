/*
 * Fills both lookup tables by passing the bytes from 0x80 up through Qt's windows-1251 codec, and
 * hands out one shared copy.
 */
#include "core/csv/cp1251.h"

#include <QString>
#include <QTextCodec>

#include <cstring>

Cp1251::Cp1251()
{
    std::memset(fromUnicode, 0, sizeof fromUnicode);
    QTextCodec *codec = QTextCodec::codecForName("windows-1251");
    Q_ASSERT(codec);
    for (int b = 0; b < 256; ++b) {
        char16_t u = b < 0x80 ? char16_t(b) : char16_t(0xFFFD);
        if (b >= 0x80 && codec) {
            const char byte = char(b);
            const QString text = codec->toUnicode(&byte, 1);
            if (text.size() == 1)
                u = text.at(0).unicode();
        }
        toUnicode[b] = u;
        // U+FFFD marks a byte without a character, so it gets no reverse entry and counts as
        // unencodable.
        if (u != 0 && u != 0xFFFD)
            fromUnicode[u] = uchar(b);
    }
}

const Cp1251 &cp1251()
{
    static const Cp1251 tables;
    return tables;
}
