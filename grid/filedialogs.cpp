/*
 * Shows Qt's file dialogs, or answers from a queue of names while a script is active, and picks
 * and remembers the folder to start in. The script is one state shared by all the static methods:
 * startScript() fills it, each scripted call takes a name and records what it was asked, and
 * stopScript() clears it all.
 */
#include "grid/filedialogs.h"

#include "core/settings/sharedsettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
struct Script
{
    bool active = false;
    QStringList names;
    QString caption;
    QString proposal;
};
// Built on first use and kept for the life of the program.
Script &script()
{
    static Script s;
    return s;
}
QString scriptedAnswer(const QString &caption, const QString &proposal)
{
    script().caption = caption;
    script().proposal = proposal;
    // Names are taken from the front; once the queue runs out, further calls answer as cancelled.
    return script().names.isEmpty() ? QString() : script().names.takeFirst();
}
} // namespace

QString FileDialogs::getSaveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                                     const QString &filter)
{
    if (script().active)
        return scriptedAnswer(caption, proposed);
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString FileDialogs::getOpenFileName(QWidget *parent, const QString &caption, const QString &directory,
                                     const QString &filter)
{
    if (script().active)
        return scriptedAnswer(caption, directory);
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString FileDialogs::startFolder()
{
    // The stored folder may have been deleted or be on a drive that is gone, so it is checked on
    // each call.
    const QString folder = SharedSettings::lastFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    // A new account may have no documents folder: a save there would fail.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void FileDialogs::rememberFolder(const QString &filePath)
{
    const QDir folder = QFileInfo(filePath).absoluteDir();
    if (folder.exists())
        SharedSettings::setLastFolder(folder.absolutePath());
}

void FileDialogs::startScript(const QStringList &fileNames)
{
    script() = Script{true, fileNames, {}, {}};
}
void FileDialogs::stopScript()
{
    // This also empties the recorded caption and proposal, so read them before stopping.
    script() = Script{};
}
QString FileDialogs::lastCaption()
{
    return script().caption;
}
QString FileDialogs::lastProposal()
{
    return script().proposal;
}
