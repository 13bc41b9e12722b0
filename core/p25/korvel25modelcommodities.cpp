#include "core/p25/korvel25modelcommodities.h"

#include "core/p25/commodity25csv.h"
#include "core/p25/externalcodec.h"
#include "core/table/cellstate.h"
#include "core/table/controlcharacters.h"
#include "core/table/textcheck.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "driver/kdrv10.h"

#include <QCoreApplication>

#include <utility>

namespace {

constexpr uint32_t ParamTable = 65618;
constexpr uint32_t ParamRow = 65619;
constexpr uint32_t ParamField = 65620;
constexpr uint32_t ParamValue = 65621;
constexpr uint32_t ParamValueKind = 65759;
constexpr int GoodsTable = 1;
constexpr int NoMoreRecords = 75;
constexpr int BadDataSize = 11;
// Rows are handed to the view in batches, not one reset per record.
constexpr int BatchSize = 51;

using R = Commodity25Record;

QString trc(const char *text)
{
    return QCoreApplication::translate("Korvel25ModelCommodities", text);
}

// Whole kopecks as rubles with two decimals, exactly: "12.01".
QString priceText(qint64 kopecks)
{
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

bool priceFits(const Commodity25Row &row)
{
    return row.kopecks >= 0 && row.kopecks <= R::MaxKopecks;
}

QString listText(const QMap<qint64, QString> &list, qint64 code)
{
    return list.value(code, trc("Неизвестно"));
}

bool sameField(const Commodity25Row &a, const Commodity25Row &b, int column)
{
    using M = Korvel25ModelCommodities;
    switch (column) {
    case M::Name:
        return a.name == b.name;
    case M::Barcode:
        return sameBarcode(a.barcode, b.barcode);
    case M::Price:
        return a.kopecks == b.kopecks;
    case M::Department:
        return a.department == b.department;
    case M::TaxSystem:
        return a.taxSystem == b.taxSystem;
    case M::TaxNumber:
        return a.taxNumber == b.taxNumber;
    case M::PaymentSubject:
        return a.paymentSubject == b.paymentSubject;
    case M::PaymentMethod:
        return a.paymentMethod == b.paymentMethod;
    case M::SupplierNumber:
        return a.supplierNumber == b.supplierNumber;
    case M::UnitNumber:
        return a.unitNumber == b.unitNumber;
    case M::Marking:
        return a.marking == b.marking;
    case M::AskPrice:
        return a.askPrice == b.askPrice;
    case M::Used:
        return a.used == b.used;
    default:
        return true;
    }
}

// Why the row cannot be written as it stands, or empty.
QString writeRefusal(const Commodity25Row &row, int index)
{
    switch (R::problem(row)) {
    case R::BarcodeNotDigits:
        return trc("Штрихкод товара в строке %1 содержит не только цифры. Таблица товаров не записана.")
            .arg(index + 1);
    case R::BarcodeTooLong:
        return trc("Штрихкод товара в строке %1 длиннее 16 цифр и не помещается в запись устройства. "
                   "Таблица товаров не записана.")
            .arg(index + 1);
    case R::PriceOutOfRange:
        return trc("Цена товара в строке %1 не помещается в запись устройства. Таблица товаров не записана.")
            .arg(index + 1);
    case R::NoProblem:
        break;
    }
    return QString();
}

QMap<qint64, QString> makeList(std::initializer_list<std::pair<qint64, const char *>> items)
{
    QMap<qint64, QString> list;
    for (const auto &item : items)
        list.insert(item.first, trc(item.second));
    return list;
}

} // namespace

Korvel25ModelCommodities::Korvel25ModelCommodities(QObject *parent) : AbstractTableModel(parent)
{
    // Made here, on the GUI thread, before a read needs it on the worker.
    ExternalCodec::instance();
}

const QMap<qint64, QString> &Korvel25ModelCommodities::taxSystems()
{
    static const QMap<qint64, QString> list = makeList({
        {0, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "По умолчанию")},
        {1, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Общая СНО")},
        {2, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Упрощённая СНО (Доход)")},
        {4, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Упрощённая СНО (Доход минус Расход)")},
        {16, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Единый сельскохозяйственный налог")},
        {32, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Патентная система налогообложения")},
    });
    return list;
}

const QMap<qint64, QString> &Korvel25ModelCommodities::taxes()
{
    static const QMap<qint64, QString> list = makeList({
        {0, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "По умолчанию")},
        {1, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "НДС 20%")},
        {2, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "НДС 10%")},
        {3, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "НДС расч. 20/120")},
        {4, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "НДС расч. 10/110")},
        {5, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "НДС 0%")},
        {6, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Без НДС")},
    });
    return list;
}

const QMap<qint64, QString> &Korvel25ModelCommodities::paymentMethods()
{
    static const QMap<qint64, QString> list = makeList({
        {0, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "По умолчанию")},
        {1, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Предоплата 100%")},
        {2, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Предоплата")},
        {3, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Аванс")},
        {4, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Полный расчет")},
        {5, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Частичный расчет и кредит")},
        {6, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Передача в кредит")},
        {7, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Оплата кредита")},
    });
    return list;
}

const QMap<qint64, QString> &Korvel25ModelCommodities::paymentSubjects()
{
    static const QMap<qint64, QString> list = makeList({
        {0, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "По умолчанию")},
        {1, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Товар")},
        {2, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Подакцизный товар")},
        {3, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Работа")},
        {4, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Услуга")},
        {5, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Ставка азартной игры")},
        {6, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Выигрыш азартной игры")},
        {7, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Лотерейный билет")},
        {8, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Выигрыш лотереи")},
        {9, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Предоставление РИД")},
        {10, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Платеж")},
        {11, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Агентское вознаграждение")},
        {12, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Выплата")},
        {13, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Иной предмет расчета")},
        {14, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Имущественное право")},
        {15, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Внереализационный доход")},
        {16, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Иные платежи и взносы")},
        {17, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Торговый сбор")},
        {18, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Курортный сбор")},
        {19, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Залог")},
        {20, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Расход")},
        {21,
         QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Взносы на обязательное пенсионное страхование ИП")},
        {22, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Взносы на обязательное пенсионное страхование")},
        {23,
         QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Взносы на обязательное медицинское страхование ИП")},
        {24, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Взносы на обязательное медицинское страхование")},
        {25, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Взносы на обязательное социальное страхование")},
        {26, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Платёж казино")},
    });
    return list;
}

const QMap<qint64, QString> &Korvel25ModelCommodities::markingTypes()
{
    static const QMap<qint64, QString> list = makeList({
        {0, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Немаркированный")},
        {17485, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "GS1")},
    });
    return list;
}

int Korvel25ModelCommodities::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.count();
}

int Korvel25ModelCommodities::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool Korvel25ModelCommodities::cellChanged(int row, int column) const
{
    const Commodity25Row *known = rows.snapshotRow(row);
    return !known || !sameField(rows.at(row), *known, column);
}

bool Korvel25ModelCommodities::markingUnheld(const Commodity25Row &row) const
{
    return sizeKnown && !extended && row.marking != 0;
}

bool Korvel25ModelCommodities::cellInvalid(int row, int column) const
{
    // A row as the device holds it is the device's own, not an error.
    if (!rows.isChanged(row))
        return false;
    const Commodity25Row &current = rows.at(row);
    switch (column) {
    case Barcode:
        return !R::isDigits(current.barcode) || !R::barcodeFits(current.barcode);
    case Price:
        return !priceFits(current);
    case Marking:
        return markingUnheld(current);
    default:
        return false;
    }
}

bool Korvel25ModelCommodities::isRowInvalid(int row) const
{
    const Commodity25Row &current = rows.at(row);
    return rows.isChanged(row) && (R::problem(current) != R::NoProblem || markingUnheld(current));
}

// Worded as the barcode editor's refusals and the write's.
QString Korvel25ModelCommodities::rowProblem(int row) const
{
    const Commodity25Row &current = rows.at(row);
    QStringList problems;
    if (!R::isDigits(current.barcode))
        problems << tr("Штрихкод «%1» может содержать только цифры").arg(current.barcode);
    else if (!R::barcodeFits(current.barcode))
        problems
            << tr("Штрихкод «%1» длиннее 16 цифр: устройство хранит не более 16 цифр").arg(current.barcode);
    if (!priceFits(current)) {
        problems << tr("Цена %1 не помещается в запись устройства")
                        .arg(QString::number(double(current.kopecks) / 100, 'f', 2));
    }
    if (markingUnheld(current)) {
        problems << tr("Товар имеет признак маркировки, а записи товаров этой ККТ (%1 байта) его не содержат")
                        .arg(R::BasicSize);
    }
    return problems.join(QStringLiteral("; "));
}

QVariant Korvel25ModelCommodities::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.count() || index.column() >= ColumnCount)
        return QVariant();
    const Commodity25Row &row = rows.at(index.row());
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Name:
            return row.name;
        case Barcode:
            return row.barcode;
        case Price:
            return priceText(row.kopecks);
        case Department:
            return row.department;
        case TaxSystem:
            return listText(taxSystems(), row.taxSystem);
        case TaxNumber:
            return listText(taxes(), row.taxNumber);
        case PaymentSubject:
            return listText(paymentSubjects(), row.paymentSubject);
        case PaymentMethod:
            return listText(paymentMethods(), row.paymentMethod);
        case SupplierNumber:
            return row.supplierNumber;
        case UnitNumber:
            return row.unitNumber;
        case Marking:
            return listText(markingTypes(), row.marking);
        default:
            return QVariant();
        }
    case Qt::EditRole:
        switch (column) {
        case Name:
            return row.name;
        case Barcode:
            return row.barcode;
        case Price:
            return static_cast<double>(row.kopecks) / 100;
        case Department:
            return row.department;
        case TaxSystem:
            return row.taxSystem;
        case TaxNumber:
            return row.taxNumber;
        case PaymentSubject:
            return row.paymentSubject;
        case PaymentMethod:
            return row.paymentMethod;
        case SupplierNumber:
            return row.supplierNumber;
        case UnitNumber:
            return row.unitNumber;
        case Marking:
            return row.marking;
        default:
            return QVariant();
        }
    case Qt::CheckStateRole:
        if (column == AskPrice)
            return row.askPrice ? Qt::Checked : Qt::Unchecked;
        if (column == Used)
            return row.used ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case CellStateRole:
        if (cellInvalid(index.row(), column))
            return stateValue(Invalid);
        return stateValue(cellChanged(index.row(), column) ? Changed : Normal);
    case Qt::ToolTipRole:
        // The red mark says why the device would refuse the row.
        if (cellInvalid(index.row(), column))
            return rowProblem(index.row());
        return QVariant();
    default:
        return QVariant();
    }
}

bool Korvel25ModelCommodities::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.count() || index.column() >= ColumnCount)
        return false;
    const int column = index.column();
    // Typing's rule is the import's: no control characters in a name.
    if (role == Qt::EditRole && column == Name && hasControlCharacter(value.toString()))
        return false;
    Commodity25Row &row = rows.edit(index.row());

    if (role == Qt::CheckStateRole && (column == AskPrice || column == Used)) {
        const bool checked = value.toInt() == Qt::Checked;
        (column == AskPrice ? row.askPrice : row.used) = checked;
    } else if (role == Qt::EditRole && (column == Name || column == Barcode)) {
        if (!setText(row, index.row(), column, value.toString()))
            return false;
    } else if (role == Qt::EditRole && column == Price) {
        bool ok = false;
        const double kopecks = value.toDouble(&ok) * 100;
        if (!ok || !(kopecks > -0.5 && kopecks < double(R::MaxKopecks) + 0.5)) // NaN fails too
            return false;
        row.kopecks = qRound64(kopecks);
    } else if (role == Qt::EditRole && column < AskPrice) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok)
            return false;
        switch (column) {
        case Department:
            row.department = number;
            break;
        case TaxSystem:
            row.taxSystem = number;
            break;
        case TaxNumber:
            row.taxNumber = number;
            break;
        case PaymentSubject:
            row.paymentSubject = number;
            break;
        case PaymentMethod:
            row.paymentMethod = number;
            break;
        case SupplierNumber:
            row.supplierNumber = number;
            break;
        case UnitNumber:
            row.unitNumber = number;
            break;
        case Marking:
            // Records without the field take no new marking.
            if (number != 0 && !(flags(index) & Qt::ItemIsEditable))
                return false;
            row.marking = number;
            break;
        default:
            return false;
        }
    } else {
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

// Name and barcode take only what the record holds exactly; a refusal says
// why (the window shows it once the editor has closed).
bool Korvel25ModelCommodities::setText(Commodity25Row &row, int index, int column, const QString &text)
{
    if (column == Name) {
        const QString unheld = R::unheldCharacter(text);
        if (!unheld.isEmpty()) {
            refuseEdit(tr("Символ «%1» (U+%2) нельзя записать в название товара: в кодовой странице "
                          "ККТ его нет. Название в строке %3 не изменено.")
                           .arg(unheld)
                           .arg(QString::number(unheld.toUcs4().value(0), 16)
                                    .toUpper()
                                    .rightJustified(4, QLatin1Char('0')))
                           .arg(index + 1));
            return false;
        }
        // Shown as the device will hold it: guillemets as quotation marks,
        // cut to the field, trimmed.
        row.name = R::storedName(text);
        return true;
    }
    if (!R::isDigits(text)) {
        refuseEdit(
            tr("Штрихкод в строке %1 может содержать только цифры. Штрихкод не изменён.").arg(index + 1));
        return false;
    }
    // The editor takes 20 digits; the record holds 16.
    if (!R::barcodeFits(text)) {
        refuseEdit(tr("Штрихкод в строке %1 длиннее 16 цифр: устройство хранит не более 16 цифр. "
                      "Штрихкод не изменён.")
                       .arg(index + 1));
        return false;
    }
    row.barcode = text;
    return true;
}

Qt::ItemFlags Korvel25ModelCommodities::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    switch (index.column()) {
    case AskPrice:
    case Used:
        return base | Qt::ItemIsUserCheckable;
    case Marking:
        // Where the device's records have no marking, a marking that came
        // from a file can still be cleared (a write refuses to drop it).
        if (extended || (!sizeKnown && fileMarking) ||
            (index.row() < rows.count() && rows.at(index.row()).marking != 0))
            return base | Qt::ItemIsEditable;
        return base;
    default:
        return base | Qt::ItemIsEditable;
    }
}

QVariant Korvel25ModelCommodities::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    switch (section) {
    case Name:
        return tr("Название");
    case Barcode:
        return tr("Штрихкод");
    case Price:
        return tr("Цена");
    case Department:
        return tr("Номер отдела");
    case TaxSystem:
        return tr("Система налогообложения");
    case TaxNumber:
        return tr("Ставка налога");
    case PaymentSubject:
        return tr("Признак предмета расчёта");
    case PaymentMethod:
        return tr("Признак способа расчёта");
    case SupplierNumber:
        return tr("Номер поставщика");
    case UnitNumber:
        return tr("Номер единиц измерения");
    case Marking:
        return tr("Признак маркировки");
    case AskPrice:
        return tr("Запрашивать цену");
    case Used:
        return tr("Использовать товар");
    default:
        return QVariant();
    }
}

void Korvel25ModelCommodities::clearTable()
{
    rows.clear();
}

QString Korvel25ModelCommodities::tableName() const
{
    return tr("Таблица товаров");
}

int Korvel25ModelCommodities::readStepCount()
{
    // The device answers "no more records" past its last one; up to
    // RecordCount may follow.
    return UnknownLength;
}

void Korvel25ModelCommodities::acceptChanges()
{
    rows.acceptChanges();
}

int Korvel25ModelCommodities::writeStepCount()
{
    return rows.changedCount();
}

bool Korvel25ModelCommodities::readRecord(int number, QByteArray &record)
{
    Kdrv &drv = driverInstance();
    setDriverParams(drv,
                    {{ParamTable, GoodsTable}, {ParamRow, number}, {ParamField, 0}, {ParamValueKind, 0}});
    // Only the read's own answer tells the end of the table.
    try {
        driverReadSettingRaw(drv);
    } catch (const DriverException &e) {
        if (e.code() != NoMoreRecords)
            throw;
        return false;
    }
    record = driverParamBytes(drv, ParamValue);
    takeRecordSize(record.size());
    return true;
}

void Korvel25ModelCommodities::takeRecordSize(int size)
{
    if (size != R::BasicSize && size != R::ExtendedSize)
        throw DriverException(BadDataSize, tr("Некорректный размер данных (%1, ожидается %2 или %3)")
                                               .arg(size)
                                               .arg(R::BasicSize)
                                               .arg(R::ExtendedSize));
    extended = size == R::ExtendedSize;
    sizeKnown = true;
}

// Record 1 shows the size; an empty table has no record 1, so the device is
// asked for the size of the record field itself.
void Korvel25ModelCommodities::learnRecordSize()
{
    QByteArray record;
    if (readRecord(1, record))
        return;
    Kdrv &drv = driverInstance();
    setDriverParams(
        drv,
        {{KDRV_PARAM_QUERY_KIND, KDRV_QUERY_SETTING_FIELD_SIZE}, {ParamTable, GoodsTable}, {ParamField, 0}});
    driverQueryData(drv);
    takeRecordSize(driverParamInt(drv, KDRV_PARAM_SETTING_FIELD_SIZE));
}

// The table's length is not known beforehand: the device answers "no more
// records" past the last one, so TableRows::read does not fit here.
void Korvel25ModelCommodities::readFromDevice()
{
    clearTable();
    fileMarking = false;
    QVector<Commodity25Row> batch;
    try {
        for (int n = 1; n <= R::RecordCount && !takeReadCancel(); ++n) {
            QByteArray record;
            if (!readRecord(n, record))
                break;
            batch.append(R::decode(record));
            emit step();
            if (batch.size() >= BatchSize)
                rows.appendRead(std::exchange(batch, {}));
        }
    } catch (...) {
        // A failed record ends the read; the records before it stay shown.
        rows.appendRead(std::move(batch));
        throw;
    }
    rows.appendRead(std::move(batch));
}

// Every changed row must have an exact record: a bad row leaves the device
// untouched. A marking that the device's records cannot hold is never
// dropped quietly.
void Korvel25ModelCommodities::checkRowsFit(const QVector<int> &changed) const
{
    for (int i : changed) {
        const QString problem = writeRefusal(rows.at(i), i);
        if (!problem.isEmpty())
            throw Exception(problem);
        if (sizeKnown && !extended && rows.at(i).marking != 0)
            throw Exception(tr("Товар в строке %1 имеет признак маркировки, а записи товаров этой ККТ "
                               "(%2 байта) его не содержат. Снимите признак маркировки или запишите "
                               "таблицу в ККТ с записями по %3 байт. Таблица товаров не записана.")
                                .arg(i + 1)
                                .arg(R::BasicSize)
                                .arg(R::ExtendedSize));
    }
}

bool Korvel25ModelCommodities::writeToDevice()
{
    const QVector<int> changed = rows.changedRows();
    checkRowsFit(changed);
    if (changed.isEmpty())
        return true;

    // Rows that came from a file must go out in the device's record size.
    if (!sizeKnown) {
        learnRecordSize();
        checkRowsFit(changed);
    }
    Kdrv &drv = driverInstance();
    const bool extendedRecords = extended;
    TableRows<Commodity25Row>::Accepted accepted(rows);
    for (int i : changed) {
        // A stop ends the write here; this row and the rest stay changed.
        if (writeStopRequested())
            return false;
        const QByteArray record = R::encode(rows.at(i), extendedRecords);
        setDriverParams(drv, {{ParamTable, GoodsTable},
                              {ParamRow, i + 1},
                              {ParamField, 0},
                              {ParamValueKind, 0},
                              {ParamValue, record}});
        driverWriteSettingRaw(drv);
        accepted.row(i);
        emit step();
    }
    return true;
}

void Korvel25ModelCommodities::exportRows(QList<QStringList> &csv)
{
    Commodity25Csv::write(csv, rows.rows(), extended || fileMarking, [this] { emit step(); });
}

AbstractTableModel::FileCheck Korvel25ModelCommodities::checkFile(const QList<QStringList> &file) const
{
    if (file.size() < 2)
        return {};
    const Commodity25Csv::Section section = Commodity25Csv::read(file, [] {});
    return {section.taken, section.badLines, section.found};
}

void Korvel25ModelCommodities::importRows(const QList<QStringList> &file)
{
    setImportProblem(QString());
    // A file without a header holds nothing for this table.
    if (file.size() < 2)
        return;
    Commodity25Csv::Section section = Commodity25Csv::read(file, [this] { emit step(); });
    if (!section.found)
        return;
    fileMarking = section.marking;
    rows.replaceImported(std::move(section.rows));
    setImportProblem(section.problem);
}

ViewDescription Korvel25ModelCommodities::viewDescription() const
{
    ViewDescription view;
    view.editors.resize(columnCount());
    // The rules the record and a file's import apply, for typing and pasting too.
    view.editors[Name] = CellEditor::checkedText(R::NameSize, [](const QString &text) {
        const QString unheld = R::unheldCharacter(text);
        if (unheld.isEmpty())
            return QString();
        return tr("%1 нет в кодовой странице ККТ").arg(TextCheck::characterName(unheld));
    });
    view.editors[Barcode] = CellEditor::checkedText(20, [](const QString &text) {
        if (R::isDigits(text) && !R::barcodeFits(text))
            return tr("ККТ хранит не более %1 цифр штрихкода, не считая нулей в начале")
                .arg(R::BarcodeDigits);
        return TextCheck::barcode(text, 20);
    });
    view.editors[Price] = CellEditor::money(0, 10995116277.75);
    view.editors[Department] = CellEditor::wholeNumber(0, 5);
    view.editors[TaxSystem] = CellEditor::list(taxSystems());
    view.editors[TaxNumber] = CellEditor::list(taxes());
    view.editors[PaymentSubject] = CellEditor::list(paymentSubjects());
    view.editors[PaymentMethod] = CellEditor::list(paymentMethods());
    view.editors[SupplierNumber] = CellEditor::wholeNumber(0, 16);
    view.editors[UnitNumber] = CellEditor::wholeNumber(0, 16);
    view.editors[Marking] = CellEditor::list(markingTypes());
    view.sizing = ViewDescription::Goods;
    view.nameColumn = Name;
    view.priceColumn = Price;
    view.taxSystemColumn = TaxSystem;
    view.taxNumberColumn = TaxNumber;
    return view;
}
