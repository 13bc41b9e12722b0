#ifndef TABLESEARCH_H
#define TABLESEARCH_H

#include "core/table/abstracttablemodel.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>

// The cells of one table whose displayed text contains a text, ignoring
// case. The rows are tested away from the GUI thread on a copy of them
// (the table's row matcher): typing never waits for a search, a new text
// cancels the search of the last one, and a change of the table searches
// again once the changes have settled. Edits of a few rows are tested at
// once, on those rows only: a search running beside the editing would hold
// a copy of the rows, and the next edit would copy them all. finish() answers at once when the
// result is needed now (Enter pressed straight after typing or scanning).
class TableSearch : public QObject
{
    Q_OBJECT

public:
    // Every column of a row.
    static constexpr quint64 allColumns = ~quint64(0);

    explicit TableSearch(AbstractTableModel *table, QObject *parent = nullptr);
    ~TableSearch() override;

    AbstractTableModel *table() const { return m_table; }

    // The text sought from now on (empty: nothing is sought), and another
    // form of it sought beside it (a price typed as the cells show it).
    void setText(const QString &text, const QString &alsoText = QString());
    QString text() const { return m_text; }
    // The result is that of the current text and rows.
    bool isReady() const { return !m_searching; }
    // Searches on this thread now if the result is not ready.
    void finish();

    // The columns of table row `row` that show the text (bit c: column c).
    quint64 columnsOf(int row) const;
    // The rows and the cells that show the text within `columns`.
    int rowCount(quint64 columns) const;
    int cellCount(quint64 columns) const;

signals:
    // A search ended: the result changed.
    void finished();

private:
    // A bit per table row, and the columns of each row whose bit is set,
    // in table order: a row's columns are found through the count of set
    // bits before its word. Four bytes per million rows beside the masks.
    struct Result
    {
        QVector<quint64> bits;  // bit r % 64 of word r / 64: row r shows the text
        QVector<int> before;    // per word: the rows shown before it
        QVector<quint64> masks; // the columns of each row shown
        int rows = 0;           // the table rows searched
        int generation = 0;     // the search that made it

        bool has(int row) const { return row >= 0 && row < rows && (bits.at(row / 64) >> (row % 64)) & 1; }
        // The place of row `row` among the rows shown (or where it would go).
        int place(int row) const;
        void setBit(int row, bool on);
    };

    void start();
    void scheduleAfterChange();
    void rowsEdited(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void take(Result result);
    static Result run(const AbstractTableModel::RowMatcher &matcher, int rows,
                      const std::atomic_bool &canceled);
    // The columns of a row that show the text or its other form.
    AbstractTableModel::RowMatcher matcher() const;

    QPointer<AbstractTableModel> m_table;
    QString m_text;
    QString m_alsoText;
    bool m_searching = false;
    int m_generation = 0;
    Result m_result;
    QTimer m_changeTimer;
    QFutureWatcher<Result> m_watcher;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

#endif // TABLESEARCH_H
