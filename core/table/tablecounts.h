#ifndef TABLECOUNTS_H
#define TABLECOUNTS_H

#include <QBitArray>
#include <QObject>
#include <QPointer>
#include <QVector>

class AbstractTableModel;
class QModelIndex;

// The row, changed and invalid counts of one table, for the status bar.
// Counting a goods base of a million rows takes a noticeable time, so the
// counts are kept per row: an edit recounts only the rows it touched, and
// only a reset, an insertion or a removal recounts them all.
class TableCounts : public QObject
{
    Q_OBJECT

public:
    explicit TableCounts(QObject *parent = nullptr);

    // Follows `model` (nullptr: none) from now on.
    void follow(AbstractTableModel *model);
    AbstractTableModel *model() const;

    // Brings the counts up to date; then they are read.
    void refresh();
    int rows() const { return changedRows.size(); }
    int changed() const { return changedTotal; }
    int invalid() const { return invalidTotal; }

signals:
    // The counts may have moved: refresh() before reading them.
    void outdated();

private:
    void rowsEdited(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void reshaped();
    void countRow(int row);

    QPointer<AbstractTableModel> counted;
    QVector<QMetaObject::Connection> links;
    QBitArray changedRows;
    QBitArray invalidRows;
    int changedTotal = 0;
    int invalidTotal = 0;
    bool recountAll = true;
};

#endif // TABLECOUNTS_H
