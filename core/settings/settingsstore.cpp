#include "core/settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QString &overridePath()
{
    static QString path;
    return path;
}
} // namespace

std::unique_ptr<QSettings> SettingsStore::open()
{
    std::unique_ptr<QSettings> settings;
    if (!overridePath().isEmpty())
        settings = std::make_unique<QSettings>(overridePath(), QSettings::IniFormat);
    else
        settings = std::make_unique<QSettings>();
    // QSettings keeps the mode of a file it rewrites, but makes a new one
    // readable by all: the file exists, private, before its first write.
    if (QFileInfo(settings->fileName()).isAbsolute())
        keepPrivate(settings->fileName(), overridePath().isEmpty());
    return settings;
}

void SettingsStore::useFile(const QString &iniPath)
{
    overridePath() = iniPath;
}

void SettingsStore::keepPrivate(const QString &path, bool ownFolder)
{
#ifndef Q_OS_UNIX
    // Elsewhere the store is the user's part of the registry.
    Q_UNUSED(path)
    Q_UNUSED(ownFolder)
#else
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (ownFolder) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), 0700) != 0)
            QDir().mkpath(folder); // parents missing too; the mode is set below
        ::chmod(name.constData(), 0700);
    }
    const QByteArray file = QFile::encodeName(path);
    struct stat status = {};
    if (::lstat(file.constData(), &status) != 0) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    } else if (S_ISREG(status.st_mode) && (status.st_mode & 077) != 0) {
        ::chmod(file.constData(), 0600);
    }
#endif
}
