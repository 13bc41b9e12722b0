#ifndef KORVEL25TEXTTABLE_H
#define KORVEL25TEXTTABLE_H

#include "core/table/abstracttablemodel.h"
#include "core/table/cellstate.h"
#include "core/table/idkeyedimport.h"
#include "core/table/overreadcolumns.h"
#include "core/table/tablerows.h"
#include "driver/driverexception.h"
#include "driver/exception.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QVector>

#include <algorithm>
#include <type_traits>
#include <utility>

// Field access of the platform 2.5 numbered tables (65618 table, 65619 row,
// 65620 field, 65759 value kind, 65621 value). Failures throw DriverException.
namespace Korvel25Raw {

// Driver error of a read past the last row of a table: the table's end.
const int endOfTable = 75;

// Reads one field as text, trimmed at both ends, into `text`; answers false
// when the read answers endOfTable (the row is past the last one).
bool readText(int table, int row, int field, int valueKind, QString &text);
// Writes one field as text.
void writeText(int table, int row, int field, int valueKind, const QString &text);

} // namespace Korvel25Raw

// One grid column of a platform 2.5 text table: one text field of the device
// table's rows.
template <typename Row> struct Korvel25TextColumn
{
    QString Row::*text;    // the column's text in a row; unused when the row is a single text
    const char *title;     // grid title, translated in the table's context
    int field;             // device field
    int valueKind;         // 65759 of the field: 2 an integer handed over as its digits, 3 text
    int maxLength;         // editor limit
    int width;             // column width in pixels; 0 leaves it to the table
    const char *validator; // pattern every edit must match, or nullptr
    bool hidden;           // a password: masked in the grid and typed unseen
};

template <typename Row> struct Korvel25TextLayout
{
    int table; // device table number
    QVector<Korvel25TextColumn<Row>> columns;
    // Title of the table's file section; none for a table kept out of files.
    const char *csvTitle = nullptr;
    int maxRows = 0; // the largest Id the section takes
};

// The row mechanics of the small platform 2.5 text tables (measurement units,
// suppliers, users): row i is device row i + 1 of one numbered table, each
// grid column one text field of it.
//
// - A read adds rows to the rows and the snapshot; readRows stops at the
//   device's end of table (error 75), a cancel or a limit.
// - A write sends, row by row, only the fields whose text differs from the
//   snapshot, in ascending field order, one step per row written. Failures
//   propagate: the operation reports them and the snapshot stays as it was.
// - The file section (when the layout names one) holds every row: "Id"
//   (the row number) and the columns' titles. An open takes it by Id, each
//   text through its column's limits of typing. Rows are neither added nor
//   removed by hand.
//
// Row is a QString for a one-column table, else a struct of QStrings with
// operator==; the concrete tables give the layout, the name and the read.
template <typename Row> class Korvel25TextTable : public AbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows.count();
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : layout.columns.size();
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!isCell(index))
            return QVariant();
        const Column &column = layout.columns.at(index.column());
        const QString &value = text(rows.at(index.row()), column);
        switch (role) {
        case Qt::DisplayRole:
            // A hidden text shows as a fixed mask, which tells nothing of its length.
            if (column.hidden)
                return value.isEmpty() ? QString() : QStringLiteral("********");
            return value;
        case Qt::EditRole:
            return value;
        case CellStateRole:
            return stateValue(cellChanged(index.row(), index.column()) ? Changed : Normal);
        default:
            return QVariant();
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override
    {
        if (role != Qt::EditRole || !isCell(index))
            return false;
        text(rows.edit(index.row()), layout.columns.at(index.column())) = value.toString();
        emit dataChanged(index, index, {role});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!isCell(index))
            return Qt::NoItemFlags;
        return AbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (orientation == Qt::Vertical)
            return QString::number(section + 1);
        if (section < 0 || section >= layout.columns.size())
            return QVariant();
        return QCoreApplication::translate(metaObject()->className(), layout.columns.at(section).title);
    }

    void clearTable() override { rows.clear(); }

    // A text editor and the width of each column (width 0 leaves the section as it is).
    ViewDescription viewDescription() const override
    {
        ViewDescription view;
        for (const Column &column : layout.columns) {
            view.editors.append(CellEditor::text(
                column.maxLength, column.validator ? QString::fromUtf8(column.validator) : QString(),
                column.hidden));
            view.widths.append(column.width);
        }
        return view;
    }

    bool writeToDevice() override
    {
        const QVector<Row> &current = rows.rows();
        // The fields each row needs, decided before the first goes out.
        QVector<std::pair<int, QVector<int>>> plan;
        for (int i : rows.changedRows()) {
            QVector<int> fields;
            for (int c : fieldOrder) {
                if (cellChanged(i, c))
                    fields.append(c);
            }
            plan.append({i, fields});
        }
        typename TableRows<Row>::Accepted accepted(rows);
        for (const auto &entry : qAsConst(plan)) {
            // A stop ends the write here; this row and the rest stay changed.
            if (writeStopRequested())
                return false;
            const int i = entry.first;
            // The fields the device took stay its own when a later one fails.
            QVector<int> taken;
            try {
                for (int c : entry.second) {
                    const Column &column = layout.columns.at(c);
                    Korvel25Raw::writeText(layout.table, i + 1, column.field, column.valueKind,
                                           text(current.at(i), column));
                    taken.append(c);
                }
            } catch (...) {
                if (!taken.isEmpty()) {
                    accepted.part(i, [this, taken, row = current.at(i)](const Row &known) {
                        Row held = known;
                        for (int c : taken)
                            text(held, layout.columns.at(c)) = text(row, layout.columns.at(c));
                        return held;
                    });
                }
                throw;
            }
            accepted.row(i);
            emit step();
        }
        return true;
    }

    bool hasFileSection() const override { return layout.csvTitle != nullptr; }
    // A section newer than the goods': after it.
    int fileSectionOrder() const override { return 1; }
    QString platformName() const override { return QStringLiteral("2.5"); }

    void exportRows(QList<QStringList> &csv) override
    {
        csv.clear();
        // Nothing read or opened: nothing of the device's to keep.
        if (!layout.csvTitle || rows.count() == 0)
            return;
        csv.append(QStringList{QString::fromUtf8(layout.csvTitle)});
        QStringList header{QStringLiteral("Id")};
        for (const Column &column : layout.columns)
            header << QString::fromUtf8(column.title);
        csv.append(header);
        const QVector<Row> &current = rows.rows();
        for (int i = 0; i < current.size(); ++i) {
            QStringList cells{QString::number(i + 1)};
            for (const Column &column : layout.columns)
                cells << text(current.at(i), column);
            csv.append(cells);
            emit step();
        }
    }

    FileCheck checkFile(const QList<QStringList> &file) const override
    {
        if (!layout.csvTitle)
            return {};
        const auto result = fileImport().run(file, true);
        return {result.taken, result.badLines, result.found};
    }

    void importRows(const QList<QStringList> &file) override
    {
        if (!layout.csvTitle)
            return;
        auto result = fileImport().run(file);
        setImportProblem(result.problem);
        if (result.rows.isEmpty())
            return;
        const int count = result.rows.size();
        if (importsOverRead())
            overReadColumns().overRead(result.rows, true, result.header, rows, tableName(),
                                       takesFileRewrites());
        takeFileRows(std::move(result.rows));
        for (int i = 0; i < count; ++i)
            emit step();
    }

    QVector<FileRewrite> fileRewrites(const QList<QStringList> &file,
                                      const StreamedFile *streamed) const override
    {
        Q_UNUSED(streamed)
        if (!layout.csvTitle || rows.snapshotCount() == 0)
            return {};
        auto result = fileImport().run(file);
        return overReadColumns().overRead(result.rows, false, result.header, rows, tableName());
    }

    int writeStepCount() override { return rows.changedCount(); }
    bool isRowChanged(int row) const override { return rows.isChanged(row); }
    RowStore *rowStore() override { return &rows; }
    void acceptChanges() override { rows.acceptChanges(); }

protected:
    using Column = Korvel25TextColumn<Row>;

    Korvel25TextTable(Korvel25TextLayout<Row> tableLayout, QObject *parent)
        : AbstractTableModel(parent), layout(std::move(tableLayout))
    {
        for (int c = 0; c < layout.columns.size(); ++c) {
            fieldOrder.append(c);
        }
        std::sort(fieldOrder.begin(), fieldOrder.end(),
                  [this](int a, int b) { return layout.columns.at(a).field < layout.columns.at(b).field; });
    }

    // Reads device rows 1, 2, ... (every field in ascending field order) until
    // the device answers error 75 for a row, the stop flag is set, or maxRows
    // rows were read. With `beyondMaxRows` given, the read goes on to row
    // maxRows + 1 and, when the device has that row too, fails with that text
    // (a device that never reports its end must not keep the read going for
    // ever); without it that row is never asked for. Rows read before a
    // failure or a cancel are kept.
    void readRows(int maxRows, const QString &beyondMaxRows = QString())
    {
        clearTable();
        const int last = beyondMaxRows.isEmpty() ? maxRows : maxRows + 1;
        QVector<Row> read;
        try {
            for (int n = 1; n <= last && !takeReadCancel(); ++n) {
                Row row;
                bool past = false;
                for (int c : fieldOrder) {
                    const Column &column = layout.columns.at(c);
                    if (!Korvel25Raw::readText(layout.table, n, column.field, column.valueKind,
                                               text(row, column))) {
                        past = true;
                        break;
                    }
                }
                if (past)
                    break;
                if (n > maxRows)
                    throw Exception(beyondMaxRows);
                read.append(row);
                emit step();
            }
        } catch (...) {
            rows.appendRead(std::move(read));
            throw;
        }
        rows.appendRead(std::move(read));
    }

    // The rows an open took from the file, 1 to the largest Id.
    virtual void takeFileRows(QVector<Row> fileRows) { rows.replaceImported(std::move(fileRows)); }

    bool cellChanged(int row, int column) const
    {
        const Row *known = rows.snapshotRow(row);
        const Column &c = layout.columns.at(column);
        return !known || text(*known, c) != text(rows.at(row), c);
    }

    TableRows<Row> rows{this};

private:
    static const QString &text(const Row &row, const Column &column)
    {
        if constexpr (std::is_same_v<Row, QString>) {
            Q_UNUSED(column)
            return row;
        } else {
            return row.*(column.text);
        }
    }

    static QString &text(Row &row, const Column &column)
    {
        if constexpr (std::is_same_v<Row, QString>) {
            Q_UNUSED(column)
            return row;
        } else {
            return row.*(column.text);
        }
    }

    // The section's import: a text longer than its column's editor takes, or
    // one its validator refuses, leaves its line out.
    IdKeyedImport<Row> fileImport() const
    {
        IdKeyedImport<Row> import;
        import.titles = QStringList{QString::fromUtf8(layout.csvTitle)};
        import.maxId = layout.maxRows;
        for (const Column &column : layout.columns) {
            const QString title = QString::fromUtf8(column.title);
            // Matched whole, as the grid's editor matches it.
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                column.validator ? QString::fromUtf8(column.validator) : QString()));
            import.columns.insert(title, [column, pattern](Row &row, const QString &cell) {
                if (cell.size() > column.maxLength || (column.validator && !pattern.match(cell).hasMatch()))
                    return false;
            text(row, column) = cell;
            return true;
        });
        import.formats.insert(
            title, QCoreApplication::translate("AbstractTableModel", "текст не длиннее %1 символов")
                       .arg(column.maxLength));
    }
    return import;
}

OverReadColumns<Row>
overReadColumns() const
{
    OverReadColumns<Row> columns;
    for (const Column &column : layout.columns)
        columns.names << QString::fromUtf8(column.title);
    columns.text = [this](const Row &row, int c) { return text(row, layout.columns.at(c)); };
    columns.copy = [this](Row &to, const Row &from, int c) {
        text(to, layout.columns.at(c)) = text(from, layout.columns.at(c));
    };
    return columns;
}

bool isCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < rowCount() &&
           index.column() < columnCount();
}

Korvel25TextLayout<Row> layout;
QVector<int> fieldOrder; // column indexes by ascending device field
}
;

#endif // KORVEL25TEXTTABLE_H
