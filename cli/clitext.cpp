#include "cli/clitext.h"

#include <QRegularExpression>

namespace {

// Enough to recognise the text, too little to carry a secret or flood a log.
const int excerptLength = 40;

} // namespace

QString CliText::printable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const ushort code = ch.unicode();
        if (code >= 0x20 && code != 0x7f) {
            result += ch;
            continue;
        }
        switch (code) {
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        }
    }
    return result;
}

QString CliText::quoted(const QString &text, int length)
{
    return text.size() > length ? printable(text.left(length)) + QStringLiteral("…") : printable(text);
}

bool CliText::isSecretKey(const QString &key)
{
    static const QRegularExpression secret(QStringLiteral("pass|pwd|key|secret|token|pin"),
                                           QRegularExpression::CaseInsensitiveOption);
    return secret.match(key).hasMatch();
}

QString CliText::settingsExcerpt(const QString &text)
{
    // The text is not valid JSON, so keys are found as a reader would guess
    // them: a quoted name, a colon, then a value up to the next separator.
    static const QRegularExpression pair(
        QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*(?:\"|$)|[^,}\\]\\s]*)"));
    QString masked;
    int from = 0;
    auto it = pair.globalMatch(text);
    while (it.hasNext() && from < text.size()) {
        const QRegularExpressionMatch match = it.next();
        if (!isSecretKey(match.captured(1)))
            continue;
        masked += text.mid(from, match.capturedStart(2) - from) + QStringLiteral("\"***\"");
        from = match.capturedEnd(2);
    }
    masked += text.mid(from);
    // A secret's name left anywhere else (an unquoted key, a broken pair)
    // may be followed by its value: the excerpt ends at the name.
    static const QRegularExpression secretWord(QStringLiteral("pass|pwd|key|secret|token|pin"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression maskedValue(QStringLiteral("^[^\"]*\"\\s*:\\s*\"\\*\\*\\*\""));
    auto words = secretWord.globalMatch(masked);
    while (words.hasNext()) {
        const QRegularExpressionMatch word = words.next();
        if (maskedValue.match(masked.midRef(word.capturedEnd())).hasMatch())
            continue;
        masked = masked.left(word.capturedEnd());
        return printable(masked.left(excerptLength)) + QStringLiteral("…");
    }
    const bool cut = masked.size() > excerptLength;
    masked = printable(masked.left(excerptLength));
    return cut ? masked + QStringLiteral("…") : masked;
}
