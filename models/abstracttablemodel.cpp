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
