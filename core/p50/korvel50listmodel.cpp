/*
 * Serves a grid of text records and moves them between the device, the user's edits and a CSV
 * section. The columns, tags and length limits come from the layout passed to the constructor, so
 * the code names no particular table. `rows` keeps the current texts beside a snapshot of what the
 * device is known to hold, and the difference between the two drives the cell colours and decides
 * which texts are sent. `capacity` comes with the list information request and must be learned
 * before a write, as it decides which rows stay behind.
 */
#include "core/p50/korvel50listmodel.h"

#include "core/p50/commanddone.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "core/table/controlcharacters.h"
#include "core/table/idkeyedimport.h"
#include "driver/driverhelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace {
// Fills %1 of the CSV title in both the export and the import, so changing it also changes the
// title an import looks for.
const char formatVersion[] = "5.1";
const char idHeader[] = "Id";

// An import setter that takes the cell as column c's text.
IdKeyedImport<QStringList>::Setter textSetter(int c)
{
    // The column is captured by value because the setter is called long after textSetter() has
    // returned. The row must already have its full width, which the import's default row provides.
    return [c](QStringList &row, const QString &cell) {
        if (hasControlCharacter(cell))
            return false;
        row[c] = cell;
        return true;
    };
}
} // namespace

// The layout is copied, but its titles and failure texts are plain pointers, so they must outlive
// the model; string literals do.
Korvel50ListModel::Korvel50ListModel(const Korvel50ListLayout &layout, QObject *parent)
    : AbstractTableModel(parent), layout(layout)
{
}

// metaObject() is virtual, so a concrete table needs Q_OBJECT for its own class name to be found
// here.
QString Korvel50ListModel::translated(const char *text) const
{
    // The texts belong to the concrete table, whose class name is their context.
    return QCoreApplication::translate(metaObject()->className(), text);
}

// Cells are reached by column index without a check of the row's length, so a row must hold one
// text per column from the start.
QStringList Korvel50ListModel::emptyRow() const
{
    QStringList row;
    row.reserve(layout.columns.size());
    for (int c = 0; c < layout.columns.size(); ++c)
        row.append(QString());
    return row;
}

bool Korvel50ListModel::isCell(const QModelIndex &index) const
{
    // Rejects a proxy model's index as well as one left over from a longer table.
    return index.isValid() && index.model() == this && index.row() < rowCount() &&
           index.column() < columnCount();
}

int Korvel50ListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.count();
}

int Korvel50ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : layout.columns.size();
}

// A row without a snapshot counts as changed in each column, even where its text is empty, so a
// write sends all its texts.
bool Korvel50ListModel::cellChanged(int row, int column) const
{
    const QStringList *known = rows.snapshotRow(row);
    return !known || known->at(column) != rows.at(row).at(column);
}

QVariant Korvel50ListModel::data(const QModelIndex &index, int role) const
{
    if (!isCell(index))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return rows.at(index.row()).at(index.column());
    case CellStateRole:
        // Tested first because an invalid row is a changed one too, and its cells would otherwise
        // show only Changed or Normal.
        if (isRowInvalid(index.row()))
            return stateValue(Invalid);
        return stateValue(cellChanged(index.row(), index.column()) ? Changed : Normal);
    case Qt::ToolTipRole:
        // The red mark says why the device would refuse the row.
        if (isRowInvalid(index.row()))
            return rowProblem(index.row());
        return QVariant();
    case CellProblemRole:
        if (index.column() == 0 && isRowInvalid(index.row()))
            return true;
        return QVariant();
    default:
        return QVariant();
    }
}

bool Korvel50ListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Length is not checked here: the editor limits typing, and writeToDevice() refuses a text
    // that is still too long.
    if (role != Qt::EditRole || !isCell(index) || hasControlCharacter(value.toString()))
        return false;
    rows.edit(index.row())[index.column()] = value.toString();
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags Korvel50ListModel::flags(const QModelIndex &index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    return AbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant Korvel50ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    if (section < 0 || section >= layout.columns.size())
        return QVariant();
    return translated(layout.columns.at(section).title);
}

void Korvel50ListModel::clearTable()
{
    rows.clear();
}

// Asks the device, and stores the capacity on the way; learnRecordCapacity() calls this for that
// side effect alone. The count is limited while still 64 bits wide, so a huge one becomes the
// largest int instead of wrapping.
int Korvel50ListModel::readStepCount()
{
    const TableRequest::ListInfo info = TableRequest::listInfo(driverInstance(), layout.listNumber);
    capacity.take(info.capacity, this);
    return int(qMin(info.count, qint64(std::numeric_limits<int>::max())));
}

void Korvel50ListModel::learnRecordCapacity()
{
    if (!capacity.known() && rows.changedCount() > 0)
        readStepCount();
}

QString Korvel50ListModel::rowProblem(int row) const
{
    return isRowInvalid(row) ? RecordCapacity::rowProblem(capacity.value()) : QString();
}

QString Korvel50ListModel::readText(int record, int column) const
{
    return TableRequest::readText(driverInstance(), layout.listNumber, record, layout.columns.at(column).tag);
}

// Makes one request per column: 100 records of 7 columns take 700 requests. A failure at any
// column throws, and the partly filled row is dropped.
QStringList Korvel50ListModel::readRecord(int record) const
{
    QStringList row = emptyRow();
    for (int c = 0; c < row.size(); ++c)
        row[c] = readText(record, c);
    return row;
}

void Korvel50ListModel::readFromDevice()
{
    // Empty at once, so that a failing count leaves no stale rows behind.
    clearTable();
    rows.importedFlag = false;
    const int count = readStepCount();
    rows.read(count, 0, [this](int i) { return readRecord(i + 1); });
}

void Korvel50ListModel::writeText(int record, int column, const QString &text)
{
    Kdrv &drv = driverInstance();
    // Built once, outside the lambda, so that a repeated write sends exactly the same text.
    const QVariantList arguments{layout.listNumber, record, layout.columns.at(column).tag, text};
    bool defragmenting = false;
    try {
        TableRequest::writeWithDefragmentRetry(drv, this, [&] {
            try {
                TableRequest::run(drv, TableRequest::Tables, TableRequest::WriteText, arguments);
            } catch (const DriverException &e) {
                // Only notes the device's demand and passes the exception on, since the retry
                // around this call has to see it. The flag then tells the outer handler a plain
                // refusal from a failure after the demand.
                if (e.code() == KDRV_ERROR_DEFRAGMENT)
                    defragmenting = true;
                throw;
            }
        });
    } catch (const DriverException &e) {
        // Once the device asked for defragmentation, what fails next (the
        // defragmentation or the repeated write) ends the whole operation.
        if (defragmenting)
            throw;
        // The operation reports it, once; rows not written stay changed.
        CommandDone::rethrow(e, e.description() + translated(layout.columns.at(column).failureText) +
                                    QString::number(record));
    }
}

// Works in three stages: learn the capacity, check and plan every text, then send. Returns true
// only when no row was left out; a refused text, a stop or rows beyond the capacity give false,
// and a device failure throws. The imported flag is cleared on full success alone.
bool Korvel50ListModel::writeToDevice()
{
    setWriteProblem(QString());
    // Rows past the records the device takes are never sent: the capacity
    // is known before the first text goes out.
    learnRecordCapacity();
    const QString beyond = RecordCapacity::rowsBeyond(*this, tr("не записаны"));
    setWriteProblem(beyond);
    const QVector<QStringList> &current = rows.rows();
    // Every text the device would refuse is found before the first goes out,
    // so a bad row leaves the device as it was; and the texts each row needs
    // are decided then, as the snapshot takes the rows the device accepts.
    QVector<QVector<int>> plan(current.size());
    for (int i = 0; i < current.size(); ++i) {
        // A row beyond the capacity gets an empty plan: its texts are not checked, so they cannot
        // block the others, and the sending loop skips it.
        for (int c = 0; c < layout.columns.size() && !capacity.excludes(i); ++c) {
            if (!cellChanged(i, c))
                continue;
            const QString &text = current.at(i).at(c);
            const int maxLength = layout.columns.at(c).maxLength;
            QString problem;
            // A text of exactly maxLength passes: with a limit of 12, 12 characters are accepted
            // and 13 refused. Characters are QString's UTF-16 units.
            if (text.size() > maxLength)
                problem = tr("Текст длиннее %1 символов").arg(maxLength);
            else if (hasControlCharacter(text))
                problem = tr("Текст должен быть %1").arg(controlCharacterRule());
            if (!problem.isEmpty()) {
                emit showError(tr("%1 в столбце «%2». Таблица «%3» не записана. Строка № %4")
                                   .arg(problem, headerData(c, Qt::Horizontal).toString(), tableName())
                                   .arg(i + 1));
                return false;
            }
            plan[i].append(c);
        }
    }
    // Rows are handed over one at a time, as a stop or a failure may end the loop after some
    // records have already been written.
    TableRows<QStringList>::Accepted accepted(rows);
    for (int i = 0; i < current.size(); ++i) {
        if (plan.at(i).isEmpty())
            continue;
        // A stop ends the write before the next record; the rest stay changed.
        if (writeStopRequested())
            return false;
        // A text counts as taken once the device carried out its command.
        QVector<int> taken;
        try {
            for (int c : plan.at(i)) {
                try {
                    writeText(i + 1, c, current.at(i).at(c));
                } catch (const CommandDone &) {
                    taken.append(c);
                    throw;
                }
                taken.append(c);
            }
        } catch (const DriverException &) {
            // With columns 0, 2 and 5 planned, a refusal at 5 leaves {0, 2} taken: the snapshot
            // gets these two texts, and the next write sends only column 5. If column 5 was
            // carried out and the exchange failed afterwards, all three are taken and the row is
            // accepted whole.
            if (taken.size() == plan.at(i).size()) {
                accepted.row(i);
                emit step();
            } else if (!taken.isEmpty()) {
                // The list and the row are captured by value, so the function does not depend on
                // this iteration's locals.
                accepted.part(i, [taken, row = current.at(i)](const QStringList &known) {
                    QStringList held = known;
                    for (int c : taken)
                        held[c] = row.at(c);
                    return held;
                });
            }
            throw;
        }
        // One step per row, however many texts it took, to match writeStepCount().
        accepted.row(i);
        emit step();
    }
    // Rows left out stay changed: the snapshot must not take them in.
    if (!beyond.isEmpty())
        return false;
    rows.importedFlag = false;
    return true;
}

int Korvel50ListModel::writeStepCount()
{
    // Rows past the device's capacity are not sent.
    const QVector<int> changed = rows.changedRows();
    return int(
        std::count_if(changed.cbegin(), changed.cend(), [this](int row) { return !capacity.excludes(row); }));
}

void Korvel50ListModel::acceptChanges()
{
    rows.acceptChanges();
}

void Korvel50ListModel::forgetSnapshot()
{
    rows.forgetSnapshot();
}

void Korvel50ListModel::appendRow()
{
    // The next record as the device holds it: one it lacks reads empty, any
    // other failure propagates and adds nothing.
    rows.appendRow(readRecord(rows.count() + 1));
}

void Korvel50ListModel::removeLastRow()
{
    rows.removeLastRow();
}

void Korvel50ListModel::exportRows(QList<QStringList> &csv)
{
    csv.clear();
    csv.append(QStringList{QString::fromUtf8(layout.csvTitle).arg(QLatin1String(formatVersion))});
    // The header uses the untranslated titles, which fileImport() looks up, so a file can be read
    // under another interface language.
    QStringList header{QLatin1String(idHeader)};
    for (const Korvel50ListColumn &column : layout.columns)
        header.append(QString::fromUtf8(column.title));
    csv.append(header);
    const QVector<QStringList> &current = rows.rows();
    for (int i = 0; i < current.size(); ++i) {
        const QStringList &row = current.at(i);
        if (std::all_of(row.cbegin(), row.cend(), [](const QString &text) { return text.isEmpty(); }))
            continue;
        // The Id is the record number, not a running count: if row 2 of three is empty, the file
        // holds Ids 1 and 3.
        csv.append(QStringList{QString::number(i + 1)} + row);
        emit step();
    }
}

// One description serves checkFile(), fileRewrites() and importRows(), so all three judge a file
// by the same rules.
IdKeyedImport<QStringList> Korvel50ListModel::fileImport() const
{
    IdKeyedImport<QStringList> import;
    import.titles = QStringList{QString::fromUtf8(layout.csvTitle).arg(QLatin1String(formatVersion))};
    for (int c = 0; c < layout.columns.size(); ++c) {
        import.columns.insert(QString::fromUtf8(layout.columns.at(c).title), textSetter(c));
        import.formats.insert(QString::fromUtf8(layout.columns.at(c).title),
                              tr("текст %1").arg(controlCharacterRule()));
    }
    import.defaultRow = emptyRow();
    import.maxId = maxImportId;
    return import;
}

AbstractTableModel::FileCheck Korvel50ListModel::checkFile(const QList<QStringList> &file) const
{
    const auto result = fileImport().run(file, true);
    return {result.taken, result.badLines, result.found};
}

OverReadColumns<QStringList> Korvel50ListModel::overReadColumns() const
{
    // Names are added in layout order because the index given to the functions below is used
    // directly as the row's column.
    OverReadColumns<QStringList> columns;
    for (const Korvel50ListColumn &column : layout.columns)
        columns.names << QString::fromUtf8(column.title);
    columns.text = [](const QStringList &row, int c) { return row.at(c); };
    columns.copy = [](QStringList &to, const QStringList &from, int c) { to[c] = from.at(c); };
    // The file leaves out the records the device holds empty: a record
    // number it skips (or a row of empty cells) is an empty record, whatever
    // columns the file has.
    columns.gap = [](const QStringList &row) {
        return std::all_of(row.cbegin(), row.cend(), [](const QString &text) { return text.isEmpty(); });
    };
    return columns;
}

QVector<FileRewrite> Korvel50ListModel::fileRewrites(const QList<QStringList> &file,
                                                     const StreamedFile *streamed) const
{
    Q_UNUSED(streamed)
    if (rows.snapshotCount() == 0)
        return {};
    auto result = fileImport().run(file);
    // A trial run: it works on a local result and leaves the table as it is, unlike the call in
    // importRows(), which passes true.
    return overReadColumns().overRead(result.rows, false, result.header, rows, tableName());
}

void Korvel50ListModel::importRows(const QList<QStringList> &file)
{
    rows.importedFlag = true;
    auto result = fileImport().run(file);
    setImportProblem(result.problem);
    // An import without rows reports its problem and keeps the rows already in the table.
    if (result.rows.isEmpty())
        return;
    // Counted now because the rows are moved away before the steps are emitted.
    const int count = result.rows.size();
    if (importsOverRead())
        overReadColumns().overRead(result.rows, true, result.header, rows, tableName(), takesFileRewrites());
    rows.replaceImported(std::move(result.rows));
    for (int i = 0; i < count; ++i)
        emit step();
}

ViewDescription Korvel50ListModel::viewDescription() const
{
    ViewDescription view;
    for (const Korvel50ListColumn &column : layout.columns) {
        // Editors and widths are matched to columns by position, so each column must add one of
        // both.
        view.editors.append(CellEditor::text(column.maxLength));
        view.widths.append(column.width);
    }
    view.rowButtons = true;
    return view;
}
