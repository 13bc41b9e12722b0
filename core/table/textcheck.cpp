/*
 * Checks a cell's text and words the reason for refusing it. plainText and barcode first search
 * for a character they refuse, which characterName turns into words for the message, and only then
 * compare the length; an empty string means neither check objects. No state is kept and the text
 * itself is not altered.
 */
#include "core/table/textcheck.h"

#include "core/table/controlcharacters.h"

#include <QCoreApplication>

namespace TextCheck {

namespace {

QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("TextCheck", text, nullptr, n);
}

// One character at `i`: a surrogate pair counts as one.
QString characterAt(const QString &text, int i)
{
    // The bounds test comes before the look at i + 1, so a high surrogate ending the text is
    // returned alone.
    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    return text.mid(i, pair ? 2 : 1);
}

} // namespace

QString characterName(const QString &character)
{
    if (character == QLatin1String(" "))
        return tr("пробел");
    if (character == QLatin1String("\n") || character == QLatin1String("\r") ||
        character == QString(QChar(0x2028)) || character == QString(QChar(0x2029)))
        return tr("перевод строки");
    if (character == QLatin1String("\t"))
        return tr("табуляция");
    const uint code = character.toUcs4().value(0);
    // Four digits is a minimum: a bell gives U+0007, an emoji keeps five, as in U+1F600.
    const QString number =
        QStringLiteral("U+%1").arg(QString::number(code, 16).toUpper(), 4, QLatin1Char('0'));
    if (character.size() == 1 && (isControlCharacter(character.at(0)) || character.at(0).isSpace()))
        return tr("символ %1").arg(number);
    return tr("символ «%1» (%2)").arg(character, number);
}

QString controlCharacter(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (isControlCharacter(text.at(i)))
            return text.mid(i, 1);
    }
    return QString();
}

QString firstCharacterNot(const QString &text, const std::function<bool(const QString &character)> &allowed)
{
    // The step is the character's own size, so the low half of a pair is not tested separately.
    for (int i = 0; i < text.size();) {
        const QString character = characterAt(text, i);
        if (!allowed(character))
            return character;
        i += character.size();
    }
    return QString();
}

QString tooLong(int maxLength, int length)
{
    // translate() puts maxLength in place of %n and can choose a plural form by it.
    return tr("не более %n символов", maxLength).append(tr(" (в тексте %1)").arg(length));
}

QString plainText(const QString &text, int maxLength)
{
    const QString control = controlCharacter(text);
    if (!control.isEmpty())
        return tr("%1 в ячейке не допускается").arg(characterName(control));
    if (text.size() > maxLength)
        return tooLong(maxLength, text.size());
    return QString();
}

QString barcode(const QString &text, int maxLength)
{
    const QString other = firstCharacterNot(text, [](const QString &character) {
        // A plain range, since QChar::isDigit would also accept digits of other scripts.
        return character.size() == 1 && character.at(0) >= QLatin1Char('0') &&
               character.at(0) <= QLatin1Char('9');
    });
    if (!other.isEmpty()) {
        const QString name = characterName(other);
        return tr("%1 в штрихкоде не допускается: только цифры, без пробелов, не более %2")
            .arg(name, QString::number(maxLength));
    }
    // Only digits are left here, so size() is their count; an empty text passes.
    if (text.size() > maxLength)
        return tr("в штрихкоде не более %1 цифр (в тексте %2)").arg(maxLength).arg(text.size());
    return QString();
}

} // namespace TextCheck
