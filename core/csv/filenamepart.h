#ifndef FILENAMEPART_H
#define FILENAMEPART_H

#include <QString>

// A device's text (its serial number) as a part of a file name: only digits,
// letters, '-' and '_' kept, any other character replaced by '_'. Empty when
// nothing of the text is left that names anything (empty, or replacements only).
QString fileNamePart(const QString &text);

#endif // FILENAMEPART_H
