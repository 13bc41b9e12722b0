#include "models/abstracttablemodel.h"

#include <QThread>

void AbstractTableModel::runOnOwnThread(std::function<void()> work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void AbstractTableModel::applyReset(std::function<void()> change)
{
    runOnOwnThread([this, change = std::move(change)] {
        beginResetModel();
        change();
        endResetModel();
    });
}

void AbstractTableModel::applyAppend(int count, std::function<void()> change)
{
    runOnOwnThread([this, count, change = std::move(change)] {
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + count - 1);
        change();
        endInsertRows();
    });
}

QString AbstractTableModel::importProblem() const
{
    QMutexLocker lock(&problemMutex);
    return problem;
}

void AbstractTableModel::setImportProblem(const QString &text)
{
    QMutexLocker lock(&problemMutex);
    problem = text;
}
