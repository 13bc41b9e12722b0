#ifndef TABLEFILTERPROXY_H
#define TABLEFILTERPROXY_H

#include <QAbstractProxyModel>
#include <QVector>

#include <functional>

class AbstractTableModel;

// What the grid of a table shows: its rows, or those a filter accepts, in
// the table's order or sorted by a column. Only the view sees this order:
// the rows keep their record numbers (the vertical header is the table's),
// and every command works on the table itself.
//
// The filter and the order take effect on apply(), not on every change: an
// edited row keeps its place until the user applies them again, as in a
// spreadsheet. Rows the table appends meanwhile (a read, the plus button)
// show at the end; a reset of the table keeps the rows it still has where
// they were. With neither a filter nor an order the rows map one to one and
// the proxy holds no row vectors.
class TableFilterProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    using RowFilter = std::function<bool(int sourceRow)>;

    explicit TableFilterProxy(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    AbstractTableModel *table() const;

    // The rows shown from the next apply(): those `filter` accepts; an empty
    // filter shows every row. Called on the GUI thread.
    void setRowFilter(RowFilter filter);
    bool hasRowFilter() const { return bool(m_filter); }
    // The order from the next apply(): by `column` (-1: the table's own).
    void setSortOrder(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Sorts at once (the header's request).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Shows the rows by the filter and the order as they stand now.
    void apply();

    // Some rows of the table are not shown.
    bool hidesRows() const;
    // The table's row shown in row `row`, and back (-1: not shown).
    int sourceRow(int row) const;
    int rowOfSource(int sourceRow) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The rows shown were chosen again (apply).
    void applied();

private:
    void connectSource();
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QVector<int> &roles);
    void sourceAboutToBeReset();
    void sourceReset();
    void sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceAboutToChangeOtherwise();
    void sourceChangedOtherwise();
    // Keeps the rows still in the table where they are and appends the
    // table's rows from `from` on (vectors only; callers signal).
    void keepRows(int from);

    RowFilter m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    bool m_identity = true;
    QVector<int> m_toSource;   // shown row -> table row
    QVector<int> m_fromSource; // table row -> shown row or -1
    int m_sourceRowsBefore = 0;
    bool m_appending = false;
    QVector<QMetaObject::Connection> m_links;
};

#endif // TABLEFILTERPROXY_H
