#include "core/p50/korvel50modelcommodities.h"

#include "core/p50/commanddone.h"
#include "core/p50/commodity50problems.h"
#include "core/p50/goods50columns.h"
#include "core/p50/goods50csv.h"
#include "core/p50/goods50stream.h"
#include "core/p50/tablerequest.h"
#include "core/table/cellstate.h"
#include "core/table/compacttextbuilder.h"
#include "driver/driverhelpers.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const char context[] = "Korvel50ModelCommodities";
const int nameTag = 1030;
const int recordAnswerCount = 17;

// The answer of the record request, in order: the barcode (a text), the
// price in kopecks (a double), then whole numbers; the fields they go to, with
// no field for the flags (10) and the name flag (11), read on their own.
const int barcodeAnswer = 0;
const int priceAnswer = 1;
const int flagsAnswer = 10;
// -1: none.
const int recordAnswerFields[recordAnswerCount] = {
    -1,
    -1,
    Commodity50Row::TaxSystem,
    Commodity50Row::TaxNumber,
    Commodity50Row::Department,
    Commodity50Row::PaymentSubject,
    Commodity50Row::PaymentMethod,
    Commodity50Row::SupplierNumber,
    Commodity50Row::UnitNumber,
    Commodity50Row::Marking,
    -1,
    -1,
    Commodity50Row::PlannedStatus,
    Commodity50Row::QuantityMeasure,
    Commodity50Row::FractionNumerator,
    Commodity50Row::FractionDenominator,
    Commodity50Row::AgentNumber,
};
const int nameFlagAnswer = 11;
// A warning names this many record numbers at most.
const int maxNamedRecords = 20;

// The device exchanges whole numbers as unsigned 32-bit values.
qint64 deviceInt(int value)
{
    return qint64(quint32(value));
}

} // namespace

Korvel50ModelCommodities::Korvel50ModelCommodities(QObject *parent)
    : AbstractTableModel(parent), taxSystemList(GoodsCodes50::taxSystems(context)),
      taxRateList(GoodsCodes50::taxRates(context)), paymentMethodList(GoodsCodes50::paymentMethods(context)),
      paymentSubjectList(GoodsCodes50::paymentSubjects(context)),
      markingList(GoodsCodes50::markingTypes(context)),
      plannedStatusList(GoodsCodes50::plannedStatuses(context)),
      quantityMeasureList(GoodsCodes50::quantityMeasures(context)),
      unknownText(GoodsCodes50::unknownCode(context)),
      gridColumns(Goods50Columns::make(taxSystemList, taxRateList, paymentSubjectList, paymentMethodList,
                                       markingList, plannedStatusList, quantityMeasureList))
{
}

int Korvel50ModelCommodities::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.count();
}

int Korvel50ModelCommodities::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int Korvel50ModelCommodities::cellState(int row, int column) const
{
    const Commodity50Row &current = rows.at(row);
    // A row as the device holds it is the device's own, not an error; one
    // read in part is never the device's whole record.
    if (current.incomplete() ||
        ((!gridColumns.at(column).validIn(current) || deviceCapacity.excludes(row)) && rows.isChanged(row)))
        return Invalid;
    const Commodity50Row *known = rows.snapshotRow(row);
    if (!known)
        return rows.isChanged(row) ? Changed : Normal;
    if (!gridColumns.at(column).sameIn(current, *known))
        return Changed;
    return Normal;
}

QVariant Korvel50ModelCommodities::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.count() || index.column() >= ColumnCount)
        return QVariant();
    const Commodity50Row &row = rows.at(index.row());
    const int column = index.column();

    switch (role) {
    case CellProblemRole:
        if (column == Name && isRowInvalid(index.row()))
            return true;
        return QVariant();
    case Qt::ToolTipRole:
        if (row.incomplete()) {
            return tr(
                "Запись не удалось прочитать с устройства полностью: часть полей показана по умолчанию. "
                "Такая запись не записывается на устройство; прочитайте таблицу заново.");
        }
        // The red mark says why the device would refuse the row.
        if ((column == Name && isRowInvalid(index.row())) || cellState(index.row(), column) == Invalid)
            return rowProblem(index.row());
        return QVariant();
    case CellStateRole:
        return stateValue(cellState(index.row(), column));
    default:
        return gridColumns.at(column).data(row, role, unknownText);
    }
}

bool Korvel50ModelCommodities::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.count() || index.column() >= ColumnCount)
        return false;
    Commodity50Row row = rows.at(index.row());
    const int validityBefore = row.invalidMask();
    const bool invalidBefore = isRowInvalid(index.row());
    QString refusal;
    if (!gridColumns.at(index.column()).set(row, value, role, index.row() + 1, refusal))
        return false;
    // Whatever the user set, the record is no longer the empty one the device
    // held: it must reach the CSV file.
    row.setNumber(Commodity50Row::DeviceFlags, 0);
    rows.edit(index.row()) = row;

    emit dataChanged(index, index, {role});
    // A rule that starts or stops failing moves the marks of other cells
    // (the icon in column 0, the numerator's colour for the denominator).
    if (row.invalidMask() != validityBefore || isRowInvalid(index.row()) != invalidBefore) {
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1),
                         {CellProblemRole, CellStateRole});
    }
    return true;
}

Qt::ItemFlags Korvel50ModelCommodities::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (index.column() >= ColumnCount)
        return base | Qt::ItemIsEditable;
    return base | gridColumns.at(index.column()).editFlag();
}

QVariant Korvel50ModelCommodities::headerData(int section, Qt::Orientation orientation, int role) const
{
    return GridColumn<Commodity50Row>::header(gridColumns, this, section, orientation, role);
}

void Korvel50ModelCommodities::clearTable()
{
    cutFrom = 0;
    rows.clear();
}

QString Korvel50ModelCommodities::tableName() const
{
    return tr("Таблица товаров");
}

int Korvel50ModelCommodities::deviceRecordCount()
{
    const TableRequest::ListInfo info = TableRequest::listInfo(driverInstance(), TableRequest::GoodsList);
    deviceCapacity.take(info.capacity, this);
    return int(qMin(info.count, qint64(std::numeric_limits<int>::max())));
}

void Korvel50ModelCommodities::learnRecordCapacity()
{
    if (!deviceCapacity.known() && rows.changedCount() > 0)
        deviceRecordCount();
}

int Korvel50ModelCommodities::readLimit() const
{
    // Unset (0): every record the device says it holds, up to the table's size.
    const int set = quantity.load();
    return set > 0 ? set : maxRecords;
}

int Korvel50ModelCommodities::readStepCount()
{
    return qMin(deviceRecordCount(), readLimit());
}

void Korvel50ModelCommodities::readRecord(int n, Commodity50Row &row, CompactTextBuilder *texts) const
{
    // Runs once per record of a base of up to a million: the answers go
    // straight into the row, with no list of variants in between.
    Kdrv &drv = driverInstance();
    int count = 0;
    bool hasName = false;
    try {
        TableRequest::begin(drv, TableRequest::Tables, TableRequest::ReadGoods, {n});
        for (; count < recordAnswerCount; ++count) {
            driverReadNextRecord(drv);
            switch (count) {
            case barcodeAnswer:
                row.barcode = texts ? texts->add(driverParamString(drv, KDRV_PARAM_RECORD_VALUE))
                                    : CompactText(driverParamString(drv, KDRV_PARAM_RECORD_VALUE));
                break;
            case priceAnswer:
                row.price = driverParamDouble(drv, KDRV_PARAM_RECORD_VALUE) / 100;
                break;
            case flagsAnswer:
                row.setNumber(Commodity50Row::DeviceFlags,
                              quint32(driverParamInt(drv, KDRV_PARAM_RECORD_VALUE)));
                row.decodeFlags(row.deviceFlags());
                break;
            case nameFlagAnswer:
                hasName = deviceInt(driverParamInt(drv, KDRV_PARAM_RECORD_VALUE)) == 1;
                break;
            default:
                row.setNumber(recordAnswerFields[count],
                              quint32(driverParamInt(drv, KDRV_PARAM_RECORD_VALUE)));
                break;
            }
        }
        driverEndReadRecords(drv);
    } catch (const DriverException &e) {
        // Fields whose device values are unknown; a record the device says it
        // lacks is rightly all defaults.
        row.setIncomplete(count < recordAnswerCount &&
                          !(e.code() == KDRV_ERROR_NO_SUCH_RECORD && count == 0));
        throw DriverException(e.code(),
                              tr("%1. Запись № %2 таблицы товаров не прочитана").arg(e.description()).arg(n));
    }

    if (hasName) {
        const QString name = TableRequest::readText(drv, TableRequest::GoodsList, n, nameTag);
        row.name = texts ? texts->add(name) : CompactText(name);
    }
}

void Korvel50ModelCommodities::readFromDevice()
{
    clearTable();
    setReadProblem(QString());
    rows.importedFlag = false;
    const int held = deviceRecordCount();
    const int limit = readLimit();
    const int count = qMin(held, limit);
    // The names and barcodes of the whole read go into a few large blocks.
    CompactTextBuilder texts;
    const int read = rows.read(count, readBatchSize, [this, &texts](int i) {
        Commodity50Row row;
        readRecord(i + 1, row, &texts);
        return row;
    });
    // A read the user stopped says nothing; one the quantity cut short must:
    // the rest of the base is neither shown nor saved.
    if (held > limit && read == count) {
        cutFrom = held;
        setReadProblem(tr("Таблица товаров прочитана не полностью: прочитано записей — %1, в ККТ их %2. "
                          "Сколько записей читать, задаёт поле «Количество товара» в окне «Настройки».")
                           .arg(read)
                           .arg(held));
    }
}

void Korvel50ModelCommodities::writeRecord(int n, const Commodity50Row &row) const
{
    // Whole kopecks: price * 100 in doubles is often a hair below the
    // intended value (0.29 * 100 = 28.999...), which a device may cut to 28.
    const QVariantList arguments = {
        qint64(n),
        row.barcode.toString(),
        double(row.priceKopecks()),
        qint64(row.taxSystem()),
        qint64(row.taxNumber()),
        qint64(row.department()),
        qint64(row.paymentSubject()),
        qint64(row.paymentMethod()),
        qint64(row.supplierNumber()),
        qint64(row.unitNumber()),
        qint64(row.marking()),
        row.encodedFlags(),
        qint64(row.plannedStatus()),
        qint64(row.quantityMeasure()),
        qint64(row.fractionNumerator()),
        qint64(row.fractionDenominator()),
        qint64(row.agentNumber()),
    };
    TableRequest::run(driverInstance(), TableRequest::Tables, TableRequest::WriteGoods, arguments);
}

void Korvel50ModelCommodities::writeName(int n, const Commodity50Row &row)
{
    Kdrv &drv = driverInstance();
    const QVariantList arguments = {int(TableRequest::GoodsList), n, nameTag, row.name.toString()};
    TableRequest::writeWithDefragmentRetry(
        drv, this, [&] { TableRequest::run(drv, TableRequest::Tables, TableRequest::WriteText, arguments); });
}

QString Korvel50ModelCommodities::refusal(const Commodity50Row &row) const
{
    if (row.incomplete())
        return Commodity50Problems::incomplete();
    if (!row.nameValid())
        return Commodity50Problems::name(row);
    if (!row.barcodeValid())
        return Commodity50Problems::barcode(row);
    if (!row.priceValid())
        return Commodity50Problems::price(row);
    // Whole numbers are held as the unsigned 32-bit values the device takes.
    return QString();
}

QString Korvel50ModelCommodities::rowProblem(int row) const
{
    QString problem = Commodity50Problems::of(
        rows.at(row), [this](int column) { return headerData(column, Qt::Horizontal).toString(); });
    if (deviceCapacity.excludes(row) && rows.isChanged(row)) {
        const QString beyond = RecordCapacity::rowProblem(deviceCapacity.value());
        problem = problem.isEmpty() ? beyond : beyond + QStringLiteral("; ") + problem;
    }
    return problem;
}

bool Korvel50ModelCommodities::writeToDevice()
{
    setWriteProblem(QString());
    // Rows past the records the device takes are never sent: the capacity
    // is known before the first record goes out.
    learnRecordCapacity();
    const QString beyond = RecordCapacity::rowsBeyond(*this, tr("не записаны"));
    setWriteProblem(beyond);
    const QVector<Commodity50Row> &current = rows.rows();
    QVector<int> changed = rows.changedRows();
    while (!changed.isEmpty() && deviceCapacity.excludes(changed.last()))
        changed.removeLast();
    // Every row to be written is checked before the first one goes out, so a
    // bad row leaves the device as it was.
    for (int i : changed) {
        const QString problem = refusal(current.at(i));
        if (!problem.isEmpty()) {
            emit showError(
                tr("%1. Таблица товаров не записана. Строка № %2").arg(problem, QString::number(i + 1)));
            return false;
        }
    }
    // The commands each row needs, decided before the first record goes out:
    // from then on the snapshot takes the records the device accepts.
    struct Send
    {
        int row;
        bool record;
        bool name;
    };
    QVector<Send> plan;
    plan.reserve(changed.size());
    for (int i : changed) {
        const Commodity50Row *known = rows.snapshotRow(i);
        plan.append(
            {i, !known || !current.at(i).sameRecord(*known), !known || current.at(i).name != known->name});
    }
    TableRows<Commodity50Row>::Accepted accepted(rows);
    for (const Send &send : qAsConst(plan)) {
        // A stop ends the write here; this row and the rest stay changed.
        if (writeStopRequested())
            return false;
        const Commodity50Row &row = current.at(send.row);
        const int n = send.row + 1;
        // A command counts as taken once the device carried it out, even
        // when a later call of its exchange failed (CommandDone).
        bool recordTaken = !send.record;
        bool nameTaken = !send.name;
        const auto command = [](auto call, bool &taken) {
            try {
                call();
            } catch (const CommandDone &) {
                taken = true;
                throw;
            }
            taken = true;
        };
        // One step per row, once its first command is done.
        bool stepped = false;
        try {
            if (send.record) {
                command([&] { writeRecord(n, row); }, recordTaken);
                stepped = true;
                emit step();
            }
            if (send.name) {
                command([&] { writeName(n, row); }, nameTaken);
                if (!stepped)
                    emit step();
            }
        } catch (const DriverException &e) {
            const QString failed = tr("%1. Строка № %2").arg(e.description(), QString::number(n));
            if (recordTaken && nameTaken) {
                accepted.row(send.row);
                if (!stepped)
                    emit step();
                throw DriverException(e.code(), failed);
            }
            if (!send.record || !recordTaken)
                throw DriverException(e.code(), failed);
            // The device holds the new record with the old name: the row
            // stays changed, and the next write sends only its name.
            if (!stepped)
                emit step();
            accepted.part(send.row, [row](const Commodity50Row &known) {
                Commodity50Row held = row;
                held.name = known.name;
                return held;
            });
            throw DriverException(e.code(), tr("%1. Строка № %2 записана не полностью: значения записаны, "
                                               "название — нет. Следующая запись допишет его")
                                                .arg(e.description(), QString::number(n)));
        }
        accepted.row(send.row);
    }
    // Rows left out stay changed: the snapshot must not take them in.
    if (!beyond.isEmpty())
        return false;
    rows.importedFlag = false;
    return true;
}

int Korvel50ModelCommodities::writeStepCount()
{
    // Rows past the device's capacity are not sent.
    const QVector<int> changed = rows.changedRows();
    return int(std::count_if(changed.cbegin(), changed.cend(),
                             [this](int row) { return !deviceCapacity.excludes(row); }));
}

void Korvel50ModelCommodities::acceptChanges()
{
    rows.acceptChanges();
}

void Korvel50ModelCommodities::exportRows(QList<QStringList> &out)
{
    out.clear();
    out.append({Goods50Csv::title()});
    out.append(Goods50Csv::header());
    out.reserve(rows.count() + 2);
    exportEach([&out](int id, const Commodity50Row &row) {
        out.append(Goods50Csv::cells(id, row));
        return true;
    });
}

bool Korvel50ModelCommodities::exportSection(SectionSink &sink)
{
    // The rows go out encoded as the file holds them, a megabyte at a time:
    // the whole table as lists of texts would take ten times the memory of
    // its rows. A row with a character the file cannot hold goes as its
    // cells, for the sink to name.
    if (!sink.rows({{Goods50Csv::title()}, Goods50Csv::header()}))
        return false;
    const qsizetype partBytes = 1 << 20;
    QByteArray part;
    part.reserve(int(partBytes));
    const bool done = exportEach([&](int id, const Commodity50Row &row) {
        const qsizetype bound = Goods50Csv::encodedBound(row);
        if (part.size() + bound > partBytes && !part.isEmpty()) {
            if (!sink.encoded(part))
                return false;
            part.resize(0);
        }
        const int at = part.size();
        part.resize(int(at + bound));
        char *end = Goods50Csv::encode(part.data() + at, id, row);
        if (end) {
            part.resize(int(end - part.constData()));
            return true;
        }
        part.resize(at);
        const bool sent = part.isEmpty() || sink.encoded(part);
        part.resize(0);
        return sent && sink.rows({Goods50Csv::cells(id, row)});
    });
    return done && (part.isEmpty() || sink.encoded(part));
}

bool Korvel50ModelCommodities::exportEach(const std::function<bool(int, const Commodity50Row &)> &take)
{
    const QVector<Commodity50Row> &current = rows.rows();
    // A record read in part would come back from the file with defaults in
    // place of the device's values: it stays out, and the user is told.
    QStringList leftOut;
    int leftOutCount = 0;
    for (int i = 0; i < current.size(); ++i) {
        const Commodity50Row &row = current.at(i);
        if (row.incomplete()) {
            if (++leftOutCount <= maxNamedRecords)
                leftOut << QString::number(i + 1);
            continue;
        }
        if (row.deviceFlags() == Commodity50Row::emptyRecordFlags || row.isEmptyRecord())
            continue;
        if (!take(i + 1, row))
            return false;
        emit step();
    }

    QStringList problems;
    if (leftOutCount > 0) {
        QString numbers = leftOut.join(QStringLiteral(", "));
        if (leftOutCount > leftOut.size())
            numbers += tr(" и ещё %1").arg(leftOutCount - leftOut.size());
        problems
            << tr("Записи таблицы товаров, прочитанные с устройства не полностью, в файл не сохранены: № %1. "
                  "Прочитайте таблицу заново и сохраните файл ещё раз.")
                   .arg(numbers);
    }
    if (cutFrom > 0) {
        problems << tr("В файл сохранена не вся таблица товаров ККТ: записей в таблице — %1, в ККТ их %2. "
                       "Сколько записей читать, задаёт поле «Количество товара» в окне «Настройки».")
                        .arg(current.size())
                        .arg(cutFrom.load());
    }
    setExportProblem(problems.join(QStringLiteral("\n\n")));
    return true;
}

AbstractTableModel::FileCheck Korvel50ModelCommodities::checkFile(const QList<QStringList> &file) const
{
    const auto result = Goods50Csv::import(maxRecords).run(file, true);
    return {result.taken, result.badLines, result.found};
}

namespace {

struct StreamedGoods : AbstractTableModel::StreamedFile
{
    IdKeyedImport<Commodity50Row>::Result goods;
};

} // namespace

std::unique_ptr<AbstractTableModel::StreamedFile>
Korvel50ModelCommodities::streamFile(QIODevice &source) const
{
    Goods50Stream::File file;
    if (!Goods50Stream::read(source, Goods50Csv::import(maxRecords), file))
        return nullptr;
    auto streamed = std::make_unique<StreamedGoods>();
    streamed->rows = std::move(file.rows);
    streamed->check = {file.goods.taken, file.goods.badLines, file.goods.found};
    streamed->goods = std::move(file.goods);
    return streamed;
}

void Korvel50ModelCommodities::importStreamed(StreamedFile &file)
{
    auto *goods = dynamic_cast<StreamedGoods *>(&file);
    if (!goods) {
        importRows(file.rows);
        return;
    }
    takeImport(std::move(goods->goods));
}

QVector<FileRewrite> Korvel50ModelCommodities::fileRewrites(const QList<QStringList> &file,
                                                            const StreamedFile *streamed) const
{
    if (rows.snapshotCount() == 0)
        return {};
    const auto *goods = dynamic_cast<const StreamedGoods *>(streamed);
    IdKeyedImport<Commodity50Row>::Result result =
        goods ? goods->goods : Goods50Csv::import(maxRecords).run(file);
    return Goods50Csv::overReadColumns().overRead(result.rows, false, result.header, rows, tableName());
}

void Korvel50ModelCommodities::importRows(const QList<QStringList> &file)
{
    takeImport(Goods50Csv::import(maxRecords).run(file));
}

void Korvel50ModelCommodities::takeImport(IdKeyedImport<Commodity50Row>::Result &&result)
{
    rows.importedFlag = true;
    cutFrom = 0;
    setImportProblem(result.problem);
    if (result.rows.isEmpty())
        return;
    const int count = result.rows.size();
    if (importsOverRead())
        Goods50Csv::overReadColumns().overRead(result.rows, true, result.header, rows, tableName(),
                                               takesFileRewrites());
    // The file leaves out the records the device holds empty: their Ids
    // come back as default rows, which stand for the same empty record.
    rows.replaceImported(
        std::move(result.rows), [](const Commodity50Row &fileRow, const Commodity50Row &readRow) {
            // A record number the file skips says nothing of the device's record.
            return placeholderRow(fileRow) ||
                   (fileRow == Commodity50Row() &&
                    (readRow.deviceFlags() == Commodity50Row::emptyRecordFlags || readRow.isEmptyRecord()));
        });
    for (int i = 0; i < count; ++i)
        emit step();
}

ViewDescription Korvel50ModelCommodities::viewDescription() const
{
    ViewDescription view = GridColumn<Commodity50Row>::view(gridColumns);
    view.sizing = ViewDescription::Goods;
    view.nameColumn = Name;
    view.priceColumn = Price;
    view.taxSystemColumn = TaxSystem;
    view.taxNumberColumn = TaxNumber;
    view.rowButtons = true;
    return view;
}

void Korvel50ModelCommodities::setCommodityQuantity(int n)
{
    quantity = n;
}

void Korvel50ModelCommodities::appendRow()
{
    // The next record as the device holds it: one it lacks is the empty row;
    // any other failure propagates and adds nothing.
    Commodity50Row row;
    try {
        readRecord(rows.count() + 1, row);
    } catch (const DriverException &e) {
        // Only the device's "no such record" with nothing of it arrived.
        if (e.code() != KDRV_ERROR_NO_SUCH_RECORD || !(row == Commodity50Row()))
            throw;
    }
    rows.appendRow(row);
}

void Korvel50ModelCommodities::removeLastRow()
{
    rows.removeLastRow();
}

void Korvel50ModelCommodities::forgetSnapshot()
{
    rows.forgetSnapshot();
}

Goods50Search Korvel50ModelCommodities::search() const
{
    QVector<Goods50Search::ListColumn> lists;
    QVector<Goods50Search::NumberColumn> numbers;
    for (int column = 0; column < ColumnCount; ++column) {
        const GridColumn<Commodity50Row> &c = gridColumns.at(column);
        if (c.kind == GridColumn<Commodity50Row>::Code)
            lists.append({column, c.slot, c.codes});
        else if (c.kind == GridColumn<Commodity50Row>::Number)
            numbers.append({column, c.slot});
    }
    return Goods50Search(lists, numbers, unknownText);
}

AbstractTableModel::RowMatcher Korvel50ModelCommodities::textMatcher(const QString &text) const
{
    return search().matcher(rows.rows(), text);
}

void Korvel50ModelCommodities::sortRows(QVector<int> &shown, int column, Qt::SortOrder order) const
{
    search().sortRows(rows.rows(), shown, column, order);
}

QModelIndex Korvel50ModelCommodities::barcodeCell(const QString &barcode) const
{
    const QVector<Commodity50Row> &all = rows.rows();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).barcode == barcode)
            return index(i, Barcode);
    }
    return QModelIndex();
}
