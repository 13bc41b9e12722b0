/*
 * Runs the command-line program in a controlled environment and gathers what it prints. Both ways
 * of launching go through start, so each process gets the same settings, data and locale
 * variables. run blocks until the end and fills a Run, while start followed by readUntil lets a
 * test act on a live process.
 */
#include "cliprocess.h"

#include <QJsonDocument>

CliProcess::CliProcess(const QString &configHome, const QString &dataHome)
    : configHome(configHome), dataHome(dataHome)
{
}

QProcessEnvironment CliProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command line needs no display at all.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // With no data folder given, an inherited XDG_DATA_HOME stays in force.
    if (!dataHome.isEmpty())
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // LC_ALL outranks LANG and the other LC_ variables inherited from the system.
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

void CliProcess::start(QProcess &process, const QStringList &arguments) const
{
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(CLI_PROGRAM), arguments);
}

CliProcess::Run CliProcess::run(const QStringList &arguments) const
{
    QProcess process;
    start(process, arguments);
    Run run;
    // A program that fails to start also lands here, so code keeps its -1.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
    } else {
        run.code = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // Skipping empty parts keeps the final newline from becoming the last line.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        run.result = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    return run;
}

QString CliProcess::readUntil(QProcess &process, const QString &text, bool fromStdout)
{
    if (!process.waitForStarted())
        return QString();
    QString got;
    // Text is accumulated, so a match split over two reads is still found.
    while (!got.contains(text) && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        got +=
            QString::fromUtf8(fromStdout ? process.readAllStandardOutput() : process.readAllStandardError());
    }
    return got;
}
