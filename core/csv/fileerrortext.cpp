/*
 * Turns a failed file operation into a Russian reason, going from the most exact source to the
 * least. fileErrorText asks systemText about the errno value first, then deviceText about Qt's
 * error kind, and falls back on a general phrase. The two lookups signal "nothing to say" with an
 * empty string, which is what moves the search on, so a new case must return a text that is not
 * empty.
 */
#include "core/csv/fileerrortext.h"

#include <QCoreApplication>

#include <cerrno>

namespace {

// Stands in for QObject::tr in these free functions; the context name must match the one in the
// translation files.
QString tr(const char *text)
{
    return QCoreApplication::translate("FileErrorText", text);
}

QString systemText(int systemError)
{
    switch (systemError) {
    case ENOENT:
        return tr("нет такого файла или папки");
    case ENOTDIR:
        return tr("часть пути к файлу — не папка");
    case EISDIR:
        return tr("на этом месте находится папка");
    case EACCES:
    case EPERM:
        return tr("доступ запрещён");
    case EROFS:
        return tr("диск или папка доступны только для чтения");
    case ENOSPC:
        return tr("на диске нет свободного места");
#ifdef EDQUOT
    // Not every platform defines this code, hence the guard.
    case EDQUOT:
        return tr("исчерпана дисковая квота пользователя");
#endif
    case EFBIG:
        return tr("файл слишком большой (превышен допустимый размер файла)");
    case EIO:
        return tr("ошибка ввода-вывода на диске");
    case ENAMETOOLONG:
        return tr("слишком длинное имя файла");
    case EMFILE:
    case ENFILE:
        return tr("открыто слишком много файлов");
    // Shares its text with ETXTBSY where that exists; the guarded label has to stay between this
    // one and the return.
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return tr("файл занят другой программой");
    case EEXIST:
    case ENOTEMPTY:
        return tr("на месте файла находится непустая папка");
    case EXDEV:
        return tr("файл нельзя перенести на другой диск");
    case ENOMEM:
        return tr("недостаточно памяти");
    case EINVAL:
        return tr("недопустимое имя файла");
    // An unlisted code, 0 included, leaves the answer to the error kind.
    default:
        return QString();
    }
}

QString deviceText(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ReadError:
        return tr("ошибка чтения");
    case QFileDevice::WriteError:
        return tr("ошибка записи");
    case QFileDevice::FatalError:
        return tr("неустранимая ошибка файловой системы");
    case QFileDevice::ResourceError:
        return tr("не хватает места на диске или ресурсов системы");
    case QFileDevice::OpenError:
        return tr("файл не удалось открыть");
    case QFileDevice::AbortError:
        return tr("операция прервана");
    case QFileDevice::TimeOutError:
        return tr("истекло время ожидания");
    case QFileDevice::RemoveError:
        return tr("файл не удалось удалить");
    case QFileDevice::RenameError:
        return tr("прежний файл не удалось заменить новым");
    case QFileDevice::PositionError:
        return tr("ошибка перемещения по файлу");
    case QFileDevice::ResizeError:
        return tr("не удалось изменить размер файла");
    case QFileDevice::PermissionsError:
        return tr("доступ запрещён");
    case QFileDevice::CopyError:
        return tr("файл не удалось скопировать");
    // These two kinds give no reason. They are listed instead of a `default`, so that a compiler
    // can warn when the enumeration gains a value.
    case QFileDevice::UnspecifiedError:
    case QFileDevice::NoError:
        break;
    }
    return QString();
}

} // namespace

QString fileErrorText(int systemError, QFileDevice::FileError error)
{
    // ENOSPC with WriteError gives the text about no free space, not the vaguer write error. A
    // value of 0 with RenameError gives the text for RenameError.
    QString text = systemText(systemError);
    if (text.isEmpty())
        text = deviceText(error);
    if (text.isEmpty()) {
        // An unlisted errno is at least shown as a number, so the user has something to pass on.
        text = systemError != 0 ? tr("системная ошибка с кодом %1").arg(systemError)
                                : tr("причину система не сообщила");
    }
    return text;
}
