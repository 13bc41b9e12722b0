#ifndef FILEERRORTEXT_H
#define FILEERRORTEXT_H

#include <QFileDevice>
#include <QString>

// Why a file operation failed, in Russian, for the end of a message such as
// "Не удалось записать файл «…»: <reason>". systemError is the errno value taken
// right after the failing call (0 when unknown, e.g. where the system reports
// errors otherwise); the toolkit's error kind serves when it tells nothing.
// Never empty and never the system's own (often English) text.
QString fileErrorText(int systemError, QFileDevice::FileError error);

#endif // FILEERRORTEXT_H
