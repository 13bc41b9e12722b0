#include "cli/fleetrunner.h"

#include "cli/cliinterrupt.h"
#include "cli/clitext.h"
#include "cli/fleetchildprocess.h"
#include "cli/fleetsummary.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QTimer>

#include <csignal>

namespace {

// How bad an exit code is: stopped by a signal (Ctrl+C, SIGTERM, SIGHUP),
// bad usage, failure, warnings, success.
int severity(int exitCode)
{
    switch (exitCode) {
    case 0:
        return 0;
    case 3:
        return 1;
    case 2:
        return 3;
    case 128 + SIGINT:
    case 128 + SIGTERM:
    case 128 + SIGHUP:
        return 4;
    default:
        return 2;
    }
}

bool stoppedBySignal(int exitCode)
{
    return severity(exitCode) == 4;
}

// A JSON object on one line of a child's stdout; `partial` for the counts
// the child reports while it runs.
bool resultLine(const QByteArray &line, QJsonObject *object)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('{'))
        return false;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(trimmed, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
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
    stopSignal = 0;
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
    QObject::connect(&interruption, &CliInterrupt::interrupted, &owner,
                     [this](int signalNumber) { interrupt(signalNumber); });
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
                                      {QStringLiteral("exitCode"), stopSignal ? 128 + stopSignal : 130},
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
    // A fleet stopped by a signal says so, whatever its devices did.
    return stopSignal != 0 ? 128 + stopSignal : exitCode;
}

void FleetRunner::interrupt(int signalNumber)
{
    cancelled = true;
    interrupted = true;
    if (stopSignal == 0)
        stopSignal = signalNumber;
    // Each child stops as on Ctrl+C: a read keeps what it read, a write ends
    // after its record. Children sharing the terminal got a Ctrl+C already;
    // one more does no harm.
    for (const Child *child : qAsConst(running))
        ::kill(pid_t(child->process->processId()), signalNumber);
}

void FleetRunner::startNext()
{
    const int jobs = qMax(1, request.jobs);
    while (!cancelled && running.size() < jobs && nextDevice < devices.size()) {
        auto *child = new Child;
        child->device = nextDevice++;
        child->process = new FleetChildProcess(processOwner);
        // The settings (a password among them) go through a pipe: a command
        // line is visible to every user of the machine.
        const QStringList arguments = QStringList(request.childArguments)
                                      << QStringLiteral("--driver-settings") << QStringLiteral("@-")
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
        child->process->write(devices.at(child->device).text);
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

    // The result is the last line of stdout, when that is a JSON object;
    // the counts a child reported while it ran stand in for one it never
    // printed.
    QJsonObject result;
    QJsonObject partial;
    bool hasResult = false;
    if (!stdoutLines.isEmpty() && resultLine(stdoutLines.last(), &result) &&
        !result.value(QStringLiteral("partial")).toBool()) {
        hasResult = true;
        stdoutLines.removeLast();
    } else {
        result = QJsonObject();
    }
    for (auto it = stdoutLines.begin(); it != stdoutLines.end();) {
        QJsonObject object;
        if (resultLine(*it, &object) && object.value(QStringLiteral("partial")).toBool()) {
            partial = object;
            it = stdoutLines.erase(it);
        } else {
            ++it;
        }
    }
    if (!hasResult && !partial.isEmpty()) {
        result = partial;
        result.remove(QStringLiteral("partial"));
        result.remove(QStringLiteral("seconds"));
        result.remove(QStringLiteral("message"));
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
    } else if (process->exitStatus() == QProcess::CrashExit) {
        // Killed by a signal (its number is the exit code Qt gives): its last
        // line of stderr is no reason. While the fleet stops (the signal may
        // come again after the child restored its default action) this is
        // the stop; any other death is a failure.
        const int signalNumber = process->exitCode();
        message = tr("прервано (сигнал %1)").arg(signalNumber);
        if (interrupted)
            exitCode = 128 + stopSignal;
    } else if (!hasResult) {
        // Bad usage and a stop keep their own codes; anything else is a failure.
        const int code = process->exitCode();
        exitCode = code == 2 || stoppedBySignal(code) ? code : 1;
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
    if (stoppedBySignal(exitCode))
        cancelled = true;

    const QString serial = result.value(QStringLiteral("serial")).toString();
    const QString label = serial.isEmpty() ? tr("строка %1").arg(device.line) : CliText::printable(serial);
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
        // A line holds no control character that could forge another one.
        text +=
            label + QStringLiteral(": ") + CliText::printable(QString::fromUtf8(line)) + QLatin1Char('\n');
    }
    write(err, text);
}

void FleetRunner::write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
