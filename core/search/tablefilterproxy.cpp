/*
 * Shows a table's rows through two vectors that are inverse to each other, shown row to table row
 * and back, or through neither while the rows map one to one. Setting a filter or an order only
 * stores it; apply() rebuilds the vectors from them inside a model reset. The table's own changes
 * arrive as pairs of signals connected in connectSource(): the handler of the first begins a reset
 * or an insertion, and the handler of the second adjusts the vectors and ends it. Index mapping in
 * both directions rests on sourceRow() and rowOfSource().
 */
#include "core/search/tablefilterproxy.h"

#include "core/table/abstracttablemodel.h"
#include "core/table/freedmemory.h"

#include <algorithm>
#include <numeric>

namespace {
// A change of more rows than this is signalled as one range.
constexpr int rowByRowLimit = 64;
} // namespace

TableFilterProxy::TableFilterProxy(QObject *parent) : QAbstractProxyModel(parent) {}

// The filter and the order outlive a change of source, but the new table shows one to one until
// the next apply(). A null source leaves a model without rows or columns.
void TableFilterProxy::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // The old table's signals are cut first; otherwise its later changes would be applied to the
    // vectors of the new one.
    for (const auto &link : qAsConst(m_links))
        disconnect(link);
    m_links.clear();
    QAbstractProxyModel::setSourceModel(source);
    m_identity = true;
    m_toSource = QVector<int>();
    m_fromSource = QVector<int>();
    if (source)
        connectSource();
    endResetModel();
}

// Null both without a source and with a source of another model class; apply() then does nothing.
AbstractTableModel *TableFilterProxy::table() const
{
    return qobject_cast<AbstractTableModel *>(sourceModel());
}

void TableFilterProxy::connectSource()
{
    QAbstractItemModel *source = sourceModel();
    m_links << connect(source, &QAbstractItemModel::dataChanged, this, &TableFilterProxy::sourceDataChanged)
            << connect(source, &QAbstractItemModel::headerDataChanged, this,
                       [this](Qt::Orientation orientation, int, int) {
                           // The range of the source is not passed on, because a run of table rows
                           // can be scattered among the shown ones. The whole header is announced
                           // instead, unless it is empty and would end at section -1.
                           const int count = orientation == Qt::Horizontal ? columnCount() : rowCount();
                           if (count > 0)
                               emit headerDataChanged(orientation, 0, count - 1);
                       })
            << connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                       &TableFilterProxy::sourceAboutToBeReset)
            << connect(source, &QAbstractItemModel::modelReset, this, &TableFilterProxy::sourceReset)
            << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                       &TableFilterProxy::sourceRowsAboutToBeInserted)
            << connect(source, &QAbstractItemModel::rowsInserted, this,
                       &TableFilterProxy::sourceRowsInserted);
    // Changes no table here makes: taken as a reset that keeps what it can.
    for (auto about :
         {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::columnsAboutToBeInserted,
          &QAbstractItemModel::columnsAboutToBeRemoved})
        m_links << connect(source, about, this, &TableFilterProxy::sourceAboutToChangeOtherwise);
    for (auto done : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::columnsInserted,
                      &QAbstractItemModel::columnsRemoved})
        m_links << connect(source, done, this, &TableFilterProxy::sourceChangedOtherwise);
    // Connected apart from the loops above, since the layout signals take other parameters and
    // their pointers do not fit the same lists.
    m_links << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                       &TableFilterProxy::sourceAboutToChangeOtherwise)
            << connect(source, &QAbstractItemModel::layoutChanged, this,
                       &TableFilterProxy::sourceChangedOtherwise);
}

// Emits nothing and leaves the shown rows alone, so hasRowFilter() can already be true while
// hidesRows() still tells of the last apply().
void TableFilterProxy::setRowFilter(RowFilter filter)
{
    m_filter = std::move(filter);
}

void TableFilterProxy::setSortOrder(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
}

void TableFilterProxy::sort(int column, Qt::SortOrder order)
{
    setSortOrder(column, order);
    apply();
}

void TableFilterProxy::apply()
{
    AbstractTableModel *source = table();
    if (!source)
        return;
    // A column outside the table, -1 included, counts as no order, so sortRows() is never asked
    // for a column that is not there.
    const bool sorted = m_sortColumn >= 0 && m_sortColumn < source->columnCount();
    // The rows map one to one and will go on doing so. A reset would cost the views their
    // selection for nothing, but applied() is still emitted for those who wait for it.
    if (!m_filter && !sorted && m_identity) {
        emit applied();
        return;
    }
    beginResetModel();
    const int count = source->rowCount();
    // The rows shown before are not needed once the reset has begun.
    m_toSource = QVector<int>();
    m_fromSource = QVector<int>();
    if (!m_filter && !sorted) {
        m_identity = true;
    } else {
        m_identity = false;
        QVector<int> rows;
        if (m_filter) {
            rows.reserve(count);
            for (int row = 0; row < count; ++row) {
                if (m_filter(row))
                    rows.append(row);
            }
            // The room was reserved for the whole table, while the vector lives on as m_toSource,
            // so the excess is given back.
            rows.squeeze();
        } else {
            rows.resize(count);
            std::iota(rows.begin(), rows.end(), 0);
        }
        // Stable both ways: rows that show the same keep the table's order.
        if (sorted)
            source->sortRows(rows, m_sortColumn, m_sortOrder);
        m_toSource = std::move(rows);
        // Inverts m_toSource: with five table rows and m_toSource {3, 0}, m_fromSource becomes {1,
        // -1, -1, 0, -1}.
        m_fromSource = QVector<int>(count, -1);
        for (int i = 0; i < m_toSource.size(); ++i)
            m_fromSource[m_toSource.at(i)] = i;
    }
    endResetModel();
    // The sort's keys and the rows of the last filter: tens of megabytes on
    // a long table.
    FreedMemory::release();
    emit applied();
}

// Compares counts only: a table that is sorted but not filtered holds all its rows in m_toSource
// and so hides none.
bool TableFilterProxy::hidesRows() const
{
    return !m_identity && sourceModel() && m_toSource.size() < sourceModel()->rowCount();
}

int TableFilterProxy::sourceRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_identity ? row : m_toSource.at(row);
}

int TableFilterProxy::rowOfSource(int sourceRow) const
{
    if (!sourceModel() || sourceRow < 0 || sourceRow >= sourceModel()->rowCount())
        return -1;
    if (m_identity)
        return sourceRow;
    // While an insertion is under way the table may already count rows that m_fromSource has no
    // entry for yet; they are taken as not shown.
    return sourceRow < m_fromSource.size() ? m_fromSource.at(sourceRow) : -1;
}

QModelIndex TableFilterProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex TableFilterProxy::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int TableFilterProxy::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return m_identity ? sourceModel()->rowCount() : m_toSource.size();
}

int TableFilterProxy::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->columnCount();
}

// The table is flat: only the invalid root index has children, never a cell.
bool TableFilterProxy::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex TableFilterProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return QModelIndex();
    const int row = sourceRow(proxyIndex.row());
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

QModelIndex TableFilterProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return QModelIndex();
    const int row = rowOfSource(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

// Columns are never reordered, so a horizontal section goes through as it is; a vertical one is
// translated to its table row first.
QVariant TableFilterProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return QVariant();
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    const int row = sourceRow(section);
    return row < 0 ? QVariant() : sourceModel()->headerData(row, orientation, role);
}

void TableFilterProxy::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                         const QVector<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    if (m_identity) {
        emit dataChanged(index(topLeft.row(), topLeft.column()),
                         index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    // Neighbouring table rows can be shown far apart, so a small change is signalled row by row.
    // Rows 0 to 63 still go that way; rows 0 to 64 are announced as one range over all shown rows,
    // wherever the changed ones are.
    if (bottomRight.row() - topLeft.row() >= rowByRowLimit) {
        if (rowCount() > 0)
            emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
        return;
    }
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int shown = rowOfSource(row);
        if (shown >= 0)
            emit dataChanged(index(shown, topLeft.column()), index(shown, bottomRight.column()), roles);
    }
}

void TableFilterProxy::sourceAboutToBeReset()
{
    // Read before the table changes: sourceReset() needs the old length to tell the rows known
    // before from those that are new.
    m_sourceRowsBefore = m_identity ? 0 : m_fromSource.size();
    beginResetModel();
}

void TableFilterProxy::sourceReset()
{
    if (!m_identity)
        keepRows(m_sourceRowsBefore);
    endResetModel();
}

// With rows {4, 1} shown and `from` 5, a table that now has 7 rows gives {4, 1, 5, 6}, and one
// that now has 3 gives {1}. The new rows are not put to the filter.
void TableFilterProxy::keepRows(int from)
{
    const int count = sourceModel()->rowCount();
    QVector<int> kept;
    kept.reserve(qMin(m_toSource.size(), count) + qMax(0, count - from));
    for (const int row : qAsConst(m_toSource)) {
        if (row < count && row < from)
            kept.append(row);
    }
    for (int row = from; row < count; ++row)
        kept.append(row);
    m_toSource = std::move(kept);
    m_fromSource = QVector<int>(count, -1);
    for (int i = 0; i < m_toSource.size(); ++i)
        m_fromSource[m_toSource.at(i)] = i;
}

// The branch taken here decides which end call sourceRowsInserted() must make, so m_identity and
// m_appending have to stay unchanged between the two signals.
void TableFilterProxy::sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (m_identity) {
        beginInsertRows(QModelIndex(), first, last);
        return;
    }
    // Rows arriving while a filter or an order is set show at the end.
    m_appending = first == m_fromSource.size();
    if (m_appending) {
        // The announced range is in shown rows: with 5 rows shown, table rows 10 to 12 are
        // announced as 5 to 7.
        beginInsertRows(QModelIndex(), m_toSource.size(), m_toSource.size() + last - first);
    } else {
        m_sourceRowsBefore = m_fromSource.size();
        beginResetModel();
    }
}

void TableFilterProxy::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (m_identity) {
        endInsertRows();
        return;
    }
    if (m_appending) {
        for (int row = first; row <= last; ++row) {
            // The size is read before m_toSource grows, so it is the very place the next line
            // gives the row. The entry itself lands at index `row`, because appended rows begin
            // where m_fromSource ended.
            m_fromSource.append(m_toSource.size());
            m_toSource.append(row);
        }
        endInsertRows();
        return;
    }
    // Rows inserted inside the table: the table's order is lost for them.
    m_identity = true;
    m_toSource = QVector<int>();
    m_fromSource = QVector<int>();
    endResetModel();
}

void TableFilterProxy::sourceAboutToChangeOtherwise()
{
    m_sourceRowsBefore = m_identity ? 0 : m_fromSource.size();
    beginResetModel();
}

// The filter and the order stay stored, so the next apply() brings them back. The reset is ended
// in either case, as it was begun in either case.
void TableFilterProxy::sourceChangedOtherwise()
{
    if (!m_identity) {
        // Which rows moved is unknown: show the table as it is.
        m_identity = true;
        m_toSource = QVector<int>();
        m_fromSource = QVector<int>();
    }
    endResetModel();
}
