#include "cli/clicommand.h"
#include "cli/clioptions.h"
#include "cli/fleetrunner.h"
#include "core/table/localenumber.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void printText(FILE *file, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
}

} // namespace

int main(int argc, char *argv[])
{
    // No widgets and no display: the command runs on a server or in a scheduler.
    QCoreApplication app(argc, argv);
    // The window's settings store, so that the settings it stored are the default.
    QCoreApplication::setOrganizationName(QStringLiteral("KORVEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Lemris3"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LEMRIS_VERSION));
    // Scripts read the output: prices in it keep the files' form («83.00»),
    // whatever the system's locale.
    LocaleNumber::setLocale(QLocale::c());

    CliOptions options;
    QString error;
    if (!CliOptions::parse(app.arguments().mid(1), &options, &error)) {
        printText(stderr, error + QStringLiteral("\n\n") + CliOptions::usage());
        return CliCommand::BadUsage;
    }
    if (options.command == CliOptions::Command::Help) {
        printText(stdout, CliOptions::usage());
        return CliCommand::Success;
    }
    if (!options.fleetFile.isEmpty()) {
        // Each device in a process of its own, given the same command.
        FleetRequest request;
        request.program = QCoreApplication::applicationFilePath();
        request.childArguments = options.childArguments;
        request.fleetFile = options.fleetFile;
        request.jobs = options.jobs;
        request.json = options.json;
        return FleetRunner::run(request);
    }
    CliCommand command(options);
    return command.run();
}
