// The command line's options and its connection settings on arbitrary input:
// the bytes are the arguments (split at NUL bytes) and, whole, a settings
// text. Never a crash; a refusal always says why, briefly; what reaches a
// terminal or a file name holds nothing it should not.
#include "core/csv/filenamepart.h"
#include "fuzzapplication.h"

#include "cli/clioptions.h"
#include "cli/clitext.h"
#include "cli/settingstext.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "Property failed: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

bool printable(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    QStringList arguments;
    for (const QByteArray &part : bytes.split('\0'))
        arguments << QString::fromUtf8(part);
    CliOptions options;
    QString error;
    if (CliOptions::parse(arguments, &options, &error)) {
        if (options.command == CliOptions::Command::None)
            fail("options taken without a command", arguments.join(QLatin1Char(' ')));
        // The fleet's children get the same options less the fleet's own.
        CliOptions child;
        QString childError;
        if (options.command != CliOptions::Command::Help &&
            !CliOptions::parse(options.childArguments, &child, &childError))
            fail("a fleet child's options refused", childError);
    } else if (error.isEmpty()) {
        fail("options refused without a reason", arguments.join(QLatin1Char(' ')));
    }

    QJsonObject object;
    if (!SettingsText::check(bytes, &object, &error)) {
        if (error.isEmpty() || !printable(error))
            fail("settings refused without a printable reason", error);
        // A quote is a few dozen characters, however long the text.
        if (error.size() > 400)
            fail("settings refused with a long message", error.left(1000));
    }
    const QString text = QString::fromUtf8(bytes);
    const QString excerpt = CliText::settingsExcerpt(text);
    if (!printable(excerpt) || excerpt.size() > 4 * 40 + 1)
        fail("an excerpt not short and printable", excerpt);
    if (!printable(CliText::printable(text)))
        fail("printable() left a control character", text);
    const QString part = fileNamePart(text);
    for (const QChar ch : part) {
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_')) || ch.isSurrogate())
            fail("a file name part with an unsafe character", part);
    }
    return 0;
}
