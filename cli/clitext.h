#ifndef CLITEXT_H
#define CLITEXT_H

#include <QString>

// Texts from outside (a device's answers, a settings text) on their way to a
// terminal, a log or a file name, where a stray character would mislead.
class CliText
{
public:
    // The text with every control character (below U+0020, and DEL) written
    // as an escape ("\n", "\t", "\x1b"), so that it stays on its line and
    // sends nothing to the terminal.
    static QString printable(const QString &text);
    // At most the first `length` characters of the text, printable, with "…"
    // when it was longer: a text from outside quoted in a message.
    static QString quoted(const QString &text, int length = 40);
    // At most the first few dozen characters of a text that could not be
    // taken as settings, with the value of every key naming a password, a key
    // or a secret hidden, and control characters escaped.
    static QString settingsExcerpt(const QString &text);
    // Whether a settings key names a secret ("password", "apiKey", "secret", …).
    static bool isSecretKey(const QString &key);
};

#endif // CLITEXT_H
