#ifndef OPERATIONRESULT_H
#define OPERATIONRESULT_H

#include <QMetaType>
#include <QString>
#include <QStringList>

// What a table operation's background task returns: code 0 on success, a
// driver error code, or 15 for any other failure, with its message.
struct OperationResult
{
    int code = 0;
    QString message;
    // Said to the user after a successful operation (e.g. a CSV section that
    // could not be taken whole).
    QStringList warnings;
};

// Which tables a read takes.
enum class ReadMode { AllTables = 0, CommoditiesOnly = 1, AllButCommodities = 2 };

Q_DECLARE_METATYPE(OperationResult)

#endif // OPERATIONRESULT_H
