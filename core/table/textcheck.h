#ifndef TEXTCHECK_H
#define TEXTCHECK_H

#include <QString>

#include <functional>

// The rule of a text column, as one function that typing, a paste and the
// open of a file all ask: why a text cannot go in as it is (the limit, the
// character), or nothing when it can. Nothing is ever cut or changed to fit.
namespace TextCheck {

// Why `text` cannot go in; empty when it can.
using Rule = std::function<QString(const QString &text)>;

// A character as the user is told of it: «x», or its name when it shows no
// mark of its own (a space, a line break, a tab, another control code).
QString characterName(const QString &character);
// The first character of `text` that no cell holds (a line break, a tab,
// another control code), a surrogate pair whole; empty when none is.
QString controlCharacter(const QString &text);
// The first character that `allowed` refuses, a surrogate pair whole.
QString firstCharacterNot(const QString &text, const std::function<bool(const QString &character)> &allowed);
// "не более N символов (в тексте M)".
QString tooLong(int maxLength, int length);
// Control characters, then at most `maxLength` characters.
QString plainText(const QString &text, int maxLength);
// Why `text` is no barcode of at most `maxLength` digits: the first
// character that is no digit (spaces are refused too, never taken out), or
// the length; empty when it is one.
QString barcode(const QString &text, int maxLength);

} // namespace TextCheck

#endif // TEXTCHECK_H
