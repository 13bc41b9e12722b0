#ifndef EDITLATENCY_H
#define EDITLATENCY_H

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QVector>

#include <algorithm>

// Times single edits of one column spread over a model's rows, as the grid
// makes them (setData on the GUI thread). The first edit may copy rows shared
// with the snapshot; the later ones must not.
struct EditLatency
{
    double firstMs = 0;
    double laterMedianMs = 0;
    double laterMaxMs = 0;
};

inline EditLatency timeEdits(QAbstractItemModel &model, int column, double firstValue)
{
    constexpr int Edits = 21;
    QVector<double> times;
    const int rows = model.rowCount();
    for (int i = 0; i < Edits && rows > 0; ++i) {
        const QModelIndex cell = model.index(int(qint64(i) * (rows - 1) / (Edits - 1)), column);
        QElapsedTimer edit;
        edit.start();
        model.setData(cell, firstValue + i, Qt::EditRole);
        times.append(double(edit.nsecsElapsed()) / 1e6);
    }
    EditLatency result;
    if (times.size() < 2)
        return result;
    QVector<double> later = times.mid(1);
    std::sort(later.begin(), later.end());
    result.firstMs = times.first();
    result.laterMedianMs = later.at(later.size() / 2);
    result.laterMaxMs = later.last();
    return result;
}

#endif // EDITLATENCY_H
