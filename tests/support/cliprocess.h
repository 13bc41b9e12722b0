#ifndef CLIPROCESS_H
#define CLIPROCESS_H

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// lemris-cli as the command line's tests run it: a fresh process with no
// display, in C.UTF-8 (or the locale set), with a settings store of the test's own
// (XDG_CONFIG_HOME) and, when given, a data folder of its own
// (XDG_DATA_HOME: the emulator's default device).
class CliProcess
{
public:
    struct Run
    {
        // -1 when the program crashed or was still running after four minutes (then killed).
        int code = -1;
        QString out;
        QString err;
        // The last line of stdout as JSON (the result line of --result-json, --json), when it is an object.
        QJsonObject result;
    };

    explicit CliProcess(const QString &configHome, const QString &dataHome = QString());

    // The process's locale (LC_ALL), as a user's system sets it: «ru_RU.UTF-8».
    void setLocale(const QString &name) { locale = name; }

    // Runs the program to its end.
    Run run(const QStringList &arguments) const;
    // Runs the program without waiting, for a test that signals it while it runs.
    void start(QProcess &process, const QStringList &arguments) const;
    // Reads the process's stderr (or stdout) until it holds `text` or the
    // process ends; what was read.
    static QString readUntil(QProcess &process, const QString &text, bool fromStdout = false);

private:
    QProcessEnvironment environment() const;

    QString configHome;
    QString dataHome;
    QString locale = QStringLiteral("C.UTF-8");
};

#endif // CLIPROCESS_H
