#include "fleetfile.h"

#include "models/fileerrortext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

} // namespace

bool FleetFile::read(const QString &path, QVector<FleetDevice> *devices, QString *error)
{
    devices->clear();
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo(path).isDir())
        return fail(error, tr("Не удалось прочитать файл списка ККТ «%1»: это папка.").arg(shown));
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int systemError = errno;
        return fail(error, tr("Не удалось прочитать файл списка ККТ «%1»: %2.")
                               .arg(shown, fileErrorText(systemError, file.error())));
    }
    errno = 0;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        const int systemError = errno;
        return fail(error, tr("Не удалось прочитать файл списка ККТ «%1»: %2.")
                               .arg(shown, fileErrorText(systemError, file.error())));
    }
    QString problem;
    if (!parse(text, devices, &problem))
        return fail(error, tr("Файл списка ККТ «%1» не подходит: %2.").arg(shown, problem));
    return true;
}

bool FleetFile::parse(const QByteArray &text, QVector<FleetDevice> *devices, QString *error)
{
    devices->clear();
    QByteArray body = text;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // The form is told by the first line that is neither blank nor a comment.
    for (const QByteArray &line : body.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        const bool ok =
            trimmed.startsWith('[') ? parseArray(body, devices, error) : parseLines(body, devices, error);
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
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(lines.join('\n'), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return fail(error, tr("это не массив JSON (ошибка у символа %1)").arg(parseError.offset + 1));
    const QJsonArray array = document.array();
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            return fail(error,
                        tr("элемент %1 массива — не объект JSON с настройками подключения").arg(i + 1));
        devices->append({i + 1, array.at(i).toObject()});
    }
    if (devices->isEmpty())
        return fail(error, tr("в массиве нет ни одной ККТ"));
    return true;
}

bool FleetFile::parseLines(const QByteArray &text, QVector<FleetDevice> *devices, QString *error)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines.at(i).trimmed();
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return fail(error, tr("строка %1 — не объект JSON с настройками подключения").arg(i + 1));
        devices->append({i + 1, document.object()});
    }
    return true;
}
