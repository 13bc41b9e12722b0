#include "models/abstracttablemodel.h"

#include <QThread>

void AbstractTableModel::applyReset(std::function<void()> change)
{
    auto apply = [this, change = std::move(change)] {
        beginResetModel();
        change();
        endResetModel();
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
}

void AbstractTableModel::applyAppend(int count, std::function<void()> change)
{
    auto apply = [this, count, change = std::move(change)] {
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + count - 1);
        change();
        endInsertRows();
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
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
