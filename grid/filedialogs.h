#ifndef FILEDIALOGS_H
#define FILEDIALOGS_H

#include <QString>
#include <QStringList>

class QWidget;

// File dialogs of the program; tests queue the next file names instead
// (an empty name answers as a cancelled dialog).
class FileDialogs
{
public:
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                                   const QString &filter);
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory,
                                   const QString &filter);

    // The folder the save and open dialogs start in: the one where the user
    // last saved or opened a file (kept in the settings store), or the user's
    // documents folder when there is none or it is gone.
    static QString startFolder();
    // Keeps the folder of a file the user chose, if that folder exists.
    static void rememberFolder(const QString &filePath);

    // Test hooks: while scripted, no dialog is shown.
    static void startScript(const QStringList &fileNames);
    static void stopScript();
    // What the last dialog was asked to propose (caption, name or directory).
    static QString lastCaption();
    static QString lastProposal();
};

#endif // FILEDIALOGS_H
