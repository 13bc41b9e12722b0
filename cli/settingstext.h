#ifndef SETTINGSTEXT_H
#define SETTINGSTEXT_H

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

// The connection settings given to a command, and the rules both a single run
// and every device of a fleet follow: one JSON object, not blank, at most
// maxSize bytes, no key given twice in an object. What cannot be taken is
// quoted only in part, and never with a secret's value.
class SettingsText
{
    Q_DECLARE_TR_FUNCTIONS(SettingsText)

public:
    static const qint64 maxSize = 1024 * 1024;

    // The text of --driver-settings: TEXT itself, @FILE (a regular file) or
    // @- (standard input, how a fleet hands a device its settings). False with
    // a Russian `error` when it cannot be read or is empty.
    static bool load(const QString &option, QByteArray *text, QString *error);
    // Checks a settings text by the rules above; the object in `object`.
    static bool check(const QByteArray &text, QJsonObject *object, QString *error);
    // Whether a key is given twice within one object of a JSON text (any
    // text is scanned safely; only a valid one gets a sure answer); the
    // first such key in `key`.
    static bool repeatedKey(const QByteArray &json, QString *key);
    // Reads at most `limit` bytes of a regular file; a larger file, a folder,
    // a device, a pipe or a socket is refused by name, without being opened.
    static bool readRegularFile(const QString &path, qint64 limit, QByteArray *bytes, QString *error);
    // Why `path` is not a regular file that can be read; empty when it is one
    // (or does not exist: opening it then says so).
    static QString notRegularReason(const QString &path);
};

#endif // SETTINGSTEXT_H
