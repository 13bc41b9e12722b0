/*
 * Makes a short excerpt of a file's text for display, with control characters spelled out as
 * escapes and an ellipsis added when some of the text is left over.
 */
#include "core/prices/fileexcerpt.h"

#include "core/table/controlcharacters.h"

QString fileExcerpt(const QString &text, int length)
{
    QString result;
    int i = 0;
    // The length is checked before each character and escapes are added whole, so the result can
    // run over: "ab", a newline and "cd" with length 3 give ab\n and the ellipsis, 5 characters.
    for (; i < text.size() && result.size() < length; ++i) {
        const QChar ch = text.at(i);
        if (!isControlCharacter(ch))
            result += ch;
        else if (ch == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else if (ch == QLatin1Char('\r'))
            result += QLatin1String("\\r");
        else if (ch == QLatin1Char('\t'))
            result += QLatin1String("\\t");
        else
            result += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
    }
    if (i < text.size())
        result += QChar(0x2026);
    return result;
}
