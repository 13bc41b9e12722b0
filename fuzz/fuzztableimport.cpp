#include "fuzztableimport.h"

#include "core/csv/csvsections.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "driver/exception.h"

#include <memory>

namespace {
const int ShownRows = 200;
const qint64 MaxRecordNumber = 20000;
} // namespace

void importIntoTables(bool platform50, const QByteArray &bytes)
{
    FuzzApplication::ensure();
    QList<QStringList> rows = FuzzApplication::readRows(bytes);
    // A record number far out fills the table with default rows up to it: a
    // file of a few bytes then stands for a long table, whose cost the
    // benchmarks measure. Such inputs are left out so that every input stays
    // short; gaps up to this size are still tried.
    int idColumn = -1;
    for (const QStringList &row : qAsConst(rows)) {
        if (row.contains(QStringLiteral("Id"))) {
            idColumn = row.indexOf(QStringLiteral("Id"));
            continue;
        }
        bool number = false;
        if (idColumn >= 0 && idColumn < row.size() &&
            row.at(idColumn).trimmed().toLongLong(&number) > MaxRecordNumber && number)
            return;
    }
    dropSpreadsheetPadding(rows);
    // New models for every input, so that an input found faulty fails alone.
    QObject owner;
    for (AbstractTableModel *model : createTableModels(platform50, &owner)) {
        model->clearTable();
        try {
            model->importRows(rows);
        } catch (const Exception &) {
            // The file is refused with a message: what the open command reports.
        }
        QList<QStringList> exported;
        model->exportRows(exported);
        // The rows a grid would show first and last: a gap of a far record
        // number holds thousands of default rows that all show alike, and
        // showing each would make a short input slow without testing more.
        const int rowCount = model->rowCount();
        for (int r = 0; r < rowCount;
             r = (r == ShownRows && rowCount > 2 * ShownRows) ? rowCount - ShownRows : r + 1)
            for (int c = 0; c < model->columnCount(); ++c)
                model->data(model->index(r, c), Qt::DisplayRole);
    }
}
