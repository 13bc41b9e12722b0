#ifndef FILEEXCERPT_H
#define FILEEXCERPT_H

#include <QString>

// A text taken from a price list's file (a part's name, the XML reader's
// account of what it found) as a message quotes it: at most `length`
// characters, "…" when it was longer, and every control character written
// as an escape ("\n", "\x1b"), so that the message stays one short line in a
// message box and sends nothing to a terminal. The escapes count in the
// length.
QString fileExcerpt(const QString &text, int length = 60);

#endif // FILEEXCERPT_H
