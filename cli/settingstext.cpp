/*
 * Obtains the connection settings as bytes and decides whether they are acceptable JSON. load()
 * takes them from the option itself, standard input or a file and refuses blank text, but does not
 * look at the JSON; check() applies the size, repeated-key and object rules to the text it is
 * given. The functions are static and share no state. Failures return false through fail(), which
 * also stores the message.
 */
#include "cli/settingstext.h"

#include "cli/clitext.h"
#include "core/csv/fileerrortext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVector>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns false in every case, so a caller can store the message and leave in one statement; a
// null `error` drops the message.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The end of the JSON string token starting at `from` (its opening quote).
int stringEnd(const QByteArray &json, int from)
{
    // A backslash skips the byte after it, so an escaped quote does not end the token. For the six
    // bytes "a\"b" the scan passes the quote at index 3, stops at the one at 5 and returns 6. An
    // unterminated string gives the size of the text.
    for (int i = from + 1; i < json.size(); ++i) {
        if (json.at(i) == '\\')
            ++i;
        else if (json.at(i) == '"')
            return i + 1;
    }
    return json.size();
}

QString keyText(const QByteArray &token)
{
    // Without a backslash, cutting off the two quotes is enough. Otherwise the token is parsed as
    // the only element of an array, because a document needs an array or object at the top; a
    // token that does not parse stands for itself, quotes included.
    if (!token.contains('\\'))
        return QString::fromUtf8(token.mid(1, token.size() - 2));
    // Escapes decoded as any JSON reader would: "\u0061" and "a" are one key.
    const QJsonDocument document = QJsonDocument::fromJson("[" + token + "]");
    return document.array().isEmpty() ? QString::fromUtf8(token) : document.array().first().toString();
}

} // namespace

QString SettingsText::notRegularReason(const QString &path)
{
    struct stat status = {};
    // stat() follows symbolic links, so a link is judged by its target. Any failure here, not just
    // a missing file, is left for the later open to report.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    if (S_ISREG(status.st_mode))
        return QString();
    if (S_ISDIR(status.st_mode))
        return tr("это папка");
    if (S_ISFIFO(status.st_mode))
        return tr("это канал (FIFO), а не обычный файл");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return tr("это устройство, а не обычный файл");
    if (S_ISSOCK(status.st_mode))
        return tr("это сокет, а не обычный файл");
    return tr("это не обычный файл");
}

bool SettingsText::readRegularFile(const QString &path, qint64 limit, QByteArray *bytes, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Must come before open(): opening a FIFO that has no writer would block the program.
    const QString notRegular = notRegularReason(path);
    if (!notRegular.isEmpty())
        return fail(error, tr("«%1»: %2.").arg(shown, notRegular));
    QFile file(path);
    // Cleared so that an old value is not reported if the open fails without a system error, and
    // copied right after the failure, before another call can change it.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int systemError = errno;
        return fail(error, tr("«%1»: %2.").arg(shown, fileErrorText(systemError, file.error())));
    }
    // The size is checked again on what was read: the file may grow meanwhile.
    if (file.size() > limit)
        return fail(error, tr("«%1»: файл больше %2 байт.").arg(shown).arg(limit));
    errno = 0;
    *bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        const int systemError = errno;
        return fail(error, tr("«%1»: %2.").arg(shown, fileErrorText(systemError, file.error())));
    }
    // The read asked for one byte more than the limit, and that extra byte gives away a file that
    // is too large: with a limit of 10, 11 bytes read means refusal.
    if (bytes->size() > limit)
        return fail(error, tr("«%1»: файл больше %2 байт.").arg(shown).arg(limit));
    return true;
}

bool SettingsText::load(const QString &option, QByteArray *text, QString *error)
{
    text->clear();
    // Tested before the general "@" case, which would take it for a file named "-". Such a file
    // can still be given as "@./-".
    if (option == QLatin1String("@-")) {
        // Standard input: a pipe from the fleet, or a file redirected.
        QByteArray buffer(int(maxSize + 1), Qt::Uninitialized);
        qint64 total = 0;
        // A pipe may hand over less than was asked for, so reading goes on until the end of input
        // or a full buffer. The buffer holds maxSize + 1 bytes; filling it ends the loop and
        // proves the input too long.
        while (total <= maxSize) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data() + total, size_t(maxSize + 1 - total));
            // A signal interrupted the call before any data came, which is no failure: the read is
            // repeated.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(error, tr("Не удалось прочитать настройки подключения со стандартного входа: %1.")
                                       .arg(fileErrorText(errno, QFileDevice::ReadError)));
            if (got == 0)
                break;
            total += got;
        }
        if (total > maxSize)
            return fail(error,
                        tr("Настройки подключения со стандартного входа больше %1 байт.").arg(maxSize));
        buffer.truncate(int(total));
        *text = buffer;
    } else if (option.startsWith(QLatin1Char('@'))) {
        // The message from readRegularFile starts with the quoted path, so it completes the
        // sentence below.
        QString problem;
        if (!readRegularFile(option.mid(1), maxSize, text, &problem))
            return fail(error, tr("Не удалось прочитать файл настроек подключения %1").arg(problem));
    } else {
        *text = option.toUtf8();
    }
    if (text->trimmed().isEmpty()) {
        return fail(
            error,
            option.startsWith(QLatin1Char('@'))
                ? tr("Файл настроек подключения «%1» пуст.").arg(QDir::toNativeSeparators(option.mid(1)))
                : tr("Настройки подключения пусты: укажите их или не указывайте "
                     "--driver-settings, чтобы взять сохранённые окном программы."));
    }
    return true;
}

bool SettingsText::check(const QByteArray &text, QJsonObject *object, QString *error)
{
    // Needed although load() limits files and standard input: text given directly in the option
    // passes through it without a size check.
    if (text.size() > maxSize)
        return fail(error, tr("Настройки подключения больше %1 байт.").arg(maxSize));
    if (text.trimmed().isEmpty())
        return fail(error, tr("Настройки подключения пусты."));
    // Looked for before Qt parses the text: Qt 5 leaks the value a repeated
    // key replaces, and which of the two a driver would take is anyone's guess.
    QString repeated;
    if (repeatedKey(text, &repeated))
        return fail(error,
                    tr("В настройках подключения ключ «%1» повторяется.").arg(CliText::quoted(repeated)));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // Valid JSON is not enough: an array at the top parses without error but is refused here.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return fail(error, tr("Настройки подключения должны быть объектом JSON: %1")
                               .arg(CliText::settingsExcerpt(QString::fromUtf8(text))));
    }
    if (object)
        *object = document.object();
    return true;
}

// Finds repeats in one pass with a stack of open brackets. {"a":1,"b":{"a":2}} passes, since the
// inner "a" belongs to a level of its own; {"a":1,"a":2} stops at the second "a".
bool SettingsText::repeatedKey(const QByteArray &json, QString *key)
{
    // One entry per open object or array: the keys seen, or none for an array.
    struct Level
    {
        bool object = false;
        bool expectKey = false;
        QSet<QString> keys;
    };
    QVector<Level> levels;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '{' || c == '[') {
            Level level;
            level.object = c == '{';
            level.expectKey = level.object;
            levels.append(level);
        } else if (c == '}' || c == ']') {
            // A stray closing bracket is ignored, so malformed text cannot pop an empty stack.
            if (!levels.isEmpty())
                levels.removeLast();
        } else if (c == ',') {
            // The comma belongs to the innermost level. In an object the next string is a key
            // again; in an array it is still a value.
            if (!levels.isEmpty() && levels.last().object)
                levels.last().expectKey = true;
        } else if (c == '"') {
            // Strings are taken whole, so brackets and commas inside them do not disturb the
            // levels.
            const int end = stringEnd(json, i);
            if (!levels.isEmpty() && levels.last().object && levels.last().expectKey) {
                const QString name = keyText(json.mid(i, end - i));
                if (levels.last().keys.contains(name)) {
                    *key = name;
                    return true;
                }
                levels.last().keys.insert(name);
                // Until the next comma any string at this level is a value and is not compared
                // with the keys.
                levels.last().expectKey = false;
            }
            // The loop's own increment then moves to the byte after the closing quote.
            i = end - 1;
        }
    }
    return false;
}
