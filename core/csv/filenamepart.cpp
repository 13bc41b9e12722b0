/*
 * Replaces characters one for one, so the length stays the same: "7/2" becomes "7_2".
 */
#include "core/csv/filenamepart.h"

QString fileNamePart(const QString &text)
{
    QString result;
    bool named = false;
    for (const QChar ch : text) {
        const ushort code = ch.unicode();
        const bool safe = (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
                          (code >= 'A' && code <= 'Z') || code == '-' || code == '_' ||
                          (ch.isLetter() && !ch.isSurrogate());
        result += safe ? ch : QLatin1Char('_');
        // A kept '-' or '_' names nothing by itself, so "-/_" gives an empty result.
        named = named || (safe && code != '-' && code != '_');
    }
    return named ? result : QString();
}
