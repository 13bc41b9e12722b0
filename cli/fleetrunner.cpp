#include "fleetrunner.h"

#include "cliinterrupt.h"
#include "fleetsummary.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QTimer>

#include <csignal>

namespace {

// How bad an exit code is: cancel, bad usage, failure, warnings, success.
int severity(int exitCode)
{
    switch (exitCode) {
    case 0:
        return 0;
    case 3:
        return 1;
    case 2:
        return 3;
    case 130:
        return 4;
    default:
        return 2;
    }
}

// The lines of a child's output, less the empty ones at its end.
QList<QByteArray> outputLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

QString secondsText(double seconds)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(seconds, 'f', 1);
}

} // namespace

FleetRunner::FleetRunner(FILE *out, FILE *err) : out(out), err(err) {}

FleetRunner::~FleetRunner() = default;

int FleetRunner::run(const FleetRequest &request)
{
    FleetRunner runner(stdout, stderr);
    return runner.execute(request);
}

int FleetRunner::worseExitCode(int a, int b)
{
    const int worse = severity(a) >= severity(b) ? a : b;
    return severity(worse) == 2 ? 1 : worse;
}

int FleetRunner::execute(const FleetRequest &fleetRequest)
{
    request = fleetRequest;
    running.clear();
    nextDevice = 0;
    cancelled = false;
    interrupted = false;
    QString error;
    if (!FleetFile::read(request.fleetFile, &devices, &error)) {
        write(err, error + QLatin1Char('\n'));
        return 2;
    }
    outcomes = QVector<QJsonObject>(devices.size());

    QElapsedTimer clock;
    clock.start();
    QObject owner; // the children's processes and timers end with the run
    CliInterrupt interruption;
    QObject::connect(&interruption, &CliInterrupt::interrupted, &owner, [this] { interrupt(); });
    QEventLoop eventLoop;
    loop = &eventLoop;
    processOwner = &owner;
    startNext();
    if (!running.isEmpty())
        eventLoop.exec();
    loop = nullptr;
    processOwner = nullptr;

    int exitCode = 0;
    for (int i = 0; i < devices.size(); ++i) {
        // Devices left when a child was cancelled were never started.
        if (outcomes.at(i).isEmpty()) {
            outcomes[i] = QJsonObject{{QStringLiteral("line"), devices.at(i).line},
                                      {QStringLiteral("serial"), QString()},
                                      {QStringLiteral("model"), QString()},
                                      {QStringLiteral("exitCode"), 130},
                                      {QStringLiteral("seconds"), 0},
                                      {QStringLiteral("message"), tr("Не запускалась: команда отменена.")},
                                      {QStringLiteral("tables"), QJsonArray()}};
        }
        exitCode = worseExitCode(exitCode, outcomes.at(i).value(QStringLiteral("exitCode")).toInt());
    }
    if (request.json)
        write(out, QString::fromUtf8(FleetSummary::json(outcomes)));
    else
        write(out, FleetSummary::table(outcomes, clock.elapsed() / 1000.0));
    return exitCode;
}

void FleetRunner::interrupt()
{
    cancelled = true;
    interrupted = true;
    // Children sharing the terminal got the signal already; one more does no harm.
    for (const Child *child : qAsConst(running))
        ::kill(pid_t(child->process->processId()), SIGINT);
}

void FleetRunner::startNext()
{
    const int jobs = qMax(1, request.jobs);
    while (!cancelled && running.size() < jobs && nextDevice < devices.size()) {
        auto *child = new Child;
        child->device = nextDevice++;
        child->process = new QProcess(processOwner);
        const QByteArray settings =
            QJsonDocument(devices.at(child->device).settings).toJson(QJsonDocument::Compact);
        const QStringList arguments = QStringList(request.childArguments)
                                      << QStringLiteral("--driver-settings") << QString::fromUtf8(settings)
                                      << QStringLiteral("--result-json");
        QObject::connect(child->process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         child->process, [this, child] {
                             finish(child, true);
                             startNext();
                             if (running.isEmpty() && loop)
                                 loop->quit();
                         });
        child->clock.start();
        child->process->start(request.program, arguments);
        if (!child->process->waitForStarted(-1)) {
            child->process->disconnect();
            finish(child, false);
            continue;
        }
        child->process->closeWriteChannel();
        // A child past the bound is stopped; its finished() then ends it here.
        child->timer = new QTimer(processOwner);
        child->timer->setSingleShot(true);
        QObject::connect(child->timer, &QTimer::timeout, child->process, [child] {
            child->timedOut = true;
            child->process->kill();
        });
        child->timer->start(childTimeoutMs);
        running.append(child);
    }
}

void FleetRunner::finish(Child *child, bool started)
{
    const FleetDevice &device = devices.at(child->device);
    QProcess *process = child->process;
    if (child->timer)
        child->timer->stop();
    QList<QByteArray> stdoutLines =
        started ? outputLines(process->readAllStandardOutput()) : QList<QByteArray>();
    const QList<QByteArray> stderrLines =
        started ? outputLines(process->readAllStandardError()) : QList<QByteArray>();

    // The result is the last line of stdout, when that is a JSON object.
    QJsonObject result;
    bool hasResult = false;
    if (!stdoutLines.isEmpty()) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(stdoutLines.last().trimmed(), &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            result = document.object();
            hasResult = true;
            stdoutLines.removeLast();
        }
    }
    QString lastError;
    for (auto it = stderrLines.crbegin(); it != stderrLines.crend() && lastError.isEmpty(); ++it)
        lastError = QString::fromUtf8(it->trimmed());

    QString message = result.value(QStringLiteral("message")).toString();
    int exitCode = 1;
    if (!started) {
        message = tr("Не удалось запустить программу «%1».").arg(QDir::toNativeSeparators(request.program));
    } else if (child->timedOut) {
        message =
            tr("Команда не завершилась за %1 с и остановлена.").arg(secondsText(childTimeoutMs / 1000.0));
    } else if (process->exitStatus() == QProcess::CrashExit && interrupted) {
        // The signal may come again after the child restored its default action.
        exitCode = 130;
        message = tr("Прервано.");
    } else if (process->exitStatus() == QProcess::CrashExit) {
        message =
            !lastError.isEmpty() ? lastError : tr("Команда завершилась аварийно, не сообщив результата.");
    } else if (!hasResult) {
        // Bad usage and a cancel keep their own codes; anything else is a failure.
        const int code = process->exitCode();
        exitCode = code == 2 || code == 130 ? code : 1;
        message = !lastError.isEmpty()
                      ? lastError
                      : tr("Команда завершилась, не сообщив результата (код выхода %1).").arg(code);
    } else {
        exitCode = worseExitCode(process->exitCode(), result.value(QStringLiteral("exitCode")).toInt());
        if (exitCode != 0 && message.isEmpty())
            message = lastError;
    }

    result.insert(QStringLiteral("line"), device.line);
    for (const char *key : {"serial", "model"}) {
        if (!result.value(QLatin1String(key)).isString())
            result.insert(QLatin1String(key), QString());
    }
    result.insert(QStringLiteral("exitCode"), exitCode);
    if (!result.value(QStringLiteral("seconds")).isDouble())
        result.insert(QStringLiteral("seconds"), child->clock.elapsed() / 1000.0);
    result.insert(QStringLiteral("message"), message);
    if (!result.value(QStringLiteral("tables")).isArray())
        result.insert(QStringLiteral("tables"), QJsonArray());
    outcomes[child->device] = result;
    if (exitCode == 130)
        cancelled = true;

    const QString serial = result.value(QStringLiteral("serial")).toString();
    const QString label = serial.isEmpty() ? tr("строка %1").arg(device.line) : serial;
    passOn(label, stdoutLines + stderrLines);
    if (!started)
        passOn(label, {message.toUtf8()});

    running.removeOne(child);
    delete child;
}

void FleetRunner::passOn(const QString &label, const QList<QByteArray> &lines)
{
    QString text;
    for (const QByteArray &line : lines) {
        // A blank line under a prefix would only look like an empty message.
        if (line.trimmed().isEmpty())
            continue;
        text += label + QStringLiteral(": ") + QString::fromUtf8(line) + QLatin1Char('\n');
    }
    write(err, text);
}

void FleetRunner::write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
