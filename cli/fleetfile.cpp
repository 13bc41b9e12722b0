/*
 * Turns the text of a fleet file into a checked list of devices, or into an error message and an
 * empty list. read() loads the bytes for parse(), which picks parseArray() or parseLines() by the
 * first meaningful line and then lets refuseRepeats() compare the finished entries. Both parsers
 * put each entry through SettingsText::check. The helpers reduce settings to a serial and a
 * connection text, by which entries are compared. `devices` must not be null, while `error` may
 * be.
 */
#include "cli/fleetfile.h"

#include "cli/clitext.h"
#include "cli/settingstext.h"
#include "core/csv/fileerrortext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

#include <cerrno>

namespace {

bool isComment(const QByteArray &trimmedLine)
{
    return trimmedLine.startsWith('#');
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Keys naming where a device is reached: a port, an address, a file.
bool isConnectionKey(const QString &key)
{
    static const char *const parts[] = {"port", "address", "host", "file", "path", "device", "usb", "mac"};
    const QString lower = key.toLower();
    for (const char *part : parts) {
        if (lower.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

QString connectionValue(const QString &key, const QJsonValue &value)
{
    // A number and a string must give the same text: 7778 and "7778" both become "7778". Seventeen
    // significant digits keep different doubles apart. A bool or null gives an empty text, which
    // connectionOf() leaves out.
    QString text = value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString().trimmed();
    // One file named two ways is still one file.
    const QString lower = key.toLower();
    // An empty value must stay empty: made absolute, it would turn into the current directory and
    // look like a real connection.
    if (!text.isEmpty() && (lower.contains(QLatin1String("file")) || lower.contains(QLatin1String("path"))))
        text = QDir::cleanPath(QDir::current().absoluteFilePath(text));
    return text;
}

QString serialOf(const QJsonObject &settings)
{
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (it.key().contains(QLatin1String("serial"), Qt::CaseInsensitive)) {
            const QJsonValue value = it.value();
            // Format 'f' with no decimals writes a long number in full: 123456789012 stays so,
            // where the default format would give "1.23457e+11".
            return value.isDouble() ? QString::number(value.toDouble(), 'f', 0) : value.toString().trimmed();
        }
    }
    return QString();
}

} // namespace

bool FleetFile::read(const QString &path, QVector<FleetDevice> *devices, QString *error)
{
    devices->clear();
    const QString shown = QDir::toNativeSeparators(path);
    QByteArray text;
    QString problem;
    if (!SettingsText::readRegularFile(path, maxSize, &text, &problem))
        return fail(error, tr("Не удалось прочитать файл списка ККТ %1").arg(problem));
    if (!parse(text, devices, &problem))
        return fail(error, tr("Файл списка ККТ «%1» не подходит: %2.").arg(shown, problem));
    return true;
}

bool FleetFile::parse(const QByteArray &text, QVector<FleetDevice> *devices, QString *error)
{
    devices->clear();
    QByteArray body = text;
    // The UTF-8 byte order mark would hide a leading '[' or '#' from the tests below.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // The form is told by the first line that is neither blank nor a comment.
    for (const QByteArray &line : body.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        // The repeat check runs only on a list that parsed. A parser that fails at its third entry
        // has already appended two, so the list is emptied below on failure.
        const bool ok =
            (trimmed.startsWith('[') ? parseArray(body, devices, error) : parseLines(body, devices, error)) &&
            refuseRepeats(*devices, error);
        if (!ok)
            devices->clear();
        return ok;
    }
    return fail(error, tr("в нём нет ни одной ККТ"));
}

bool FleetFile::parseArray(const QByteArray &text, QVector<FleetDevice> *devices, QString *error)
{
    // Comment lines are blanked so that the rest parses as one JSON text.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (isComment(line.trimmed()))
            line.clear();
    }
    const QByteArray json = lines.join('\n');
    // Before Qt parses it (see SettingsText::check).
    QString repeated;
    // A QJsonObject holds one value per key, so after parsing a repeated key could no longer be
    // noticed.
    if (SettingsText::repeatedKey(json, &repeated))
        return fail(error,
                    tr("в настройках подключения ключ «%1» повторяется").arg(CliText::quoted(repeated)));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return fail(error, tr("это не массив JSON (ошибка у символа %1)").arg(parseError.offset + 1));
    const QJsonArray array = document.array();
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            return fail(error,
                        tr("элемент %1 массива — не объект JSON с настройками подключения").arg(i + 1));
        // This rewritten text, not the file's own spelling, is stored as the device's `text`,
        // which FleetRunner writes to the child.
        const QByteArray compact = QJsonDocument(array.at(i).toObject()).toJson(QJsonDocument::Compact);
        // The settings are what the device's command will read from that text
        // (Qt does not read back every text it writes the same, e.g. a key
        // starting with U+FEFF): the list is checked as the devices see it.
        QString problem;
        QJsonObject settings;
        if (!SettingsText::check(compact, &settings, &problem))
            return fail(error, tr("элемент %1 массива: %2").arg(i + 1).arg(problem));
        devices->append({i + 1, settings, compact});
    }
    if (devices->isEmpty())
        return fail(error, tr("в массиве нет ни одной ККТ"));
    return true;
}

bool FleetFile::parseLines(const QByteArray &text, QVector<FleetDevice> *devices, QString *error)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the '\r' of a CRLF file. Skipped lines still count in `i`, so the
        // number matches the one an editor shows.
        const QByteArray trimmed = lines.at(i).trimmed();
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        // The rules of a single run, so that a device is refused before any runs.
        QString problem;
        QJsonObject settings;
        if (!SettingsText::check(trimmed, &settings, &problem)) {
            // The case is told by the word "JSON" in the message, so this branch depends on how
            // SettingsText::check words its errors.
            if (problem.contains(QLatin1String("JSON")))
                return fail(error, tr("строка %1 — не объект JSON с настройками подключения").arg(i + 1));
            return fail(error, tr("строка %1: %2").arg(i + 1).arg(problem));
        }
        devices->append({i + 1, settings, trimmed});
    }
    return true;
}

// {"tcpPort": 7778, "host": "kkt1", "timeout": 5} gives "host kkt1, tcpPort 7778". Settings with
// no such value give an empty text, which refuseRepeats() does not compare.
QString FleetFile::connectionOf(const QJsonObject &settings)
{
    QStringList pairs;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QString value = isConnectionKey(it.key()) ? connectionValue(it.key(), it.value()) : QString();
        if (!value.isEmpty())
            pairs << it.key() + QStringLiteral(" ") + value;
    }
    pairs.sort();
    return pairs.join(QStringLiteral(", "));
}

bool FleetFile::refuseRepeats(const QVector<FleetDevice> &devices, QString *error)
{
    // Two commands on one device at once would overwrite each other's writes.
    QHash<QString, int> serials;
    QHash<QString, int> connections;
    for (const FleetDevice &device : devices) {
        const QString serial = serialOf(device.settings);
        const QString connection = connectionOf(device.settings);
        QString same;
        int first = 0;
        if (!serial.isEmpty() && serials.contains(serial)) {
            first = serials.value(serial);
            same = tr("один заводской номер %1").arg(CliText::quoted(serial));
        } else if (!connection.isEmpty() && connections.contains(connection)) {
            first = connections.value(connection);
            same = tr("одно подключение (%1)").arg(CliText::quoted(connection, 200));
        }
        if (!same.isEmpty()) {
            // `same` goes in last, because it quotes text from the file: a "%2" in it would be
            // filled in by a later arg().
            return fail(error,
                        tr("записи %1 и %2 называют одну ККТ: %3").arg(first).arg(device.line).arg(same));
        }
        if (!serial.isEmpty())
            serials.insert(serial, device.line);
        if (!connection.isEmpty())
            connections.insert(connection, device.line);
    }
    return true;
}
