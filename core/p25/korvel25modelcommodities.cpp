/*
 * Holds the goods table of a platform 2.5 device as editable grid rows and moves them between the
 * device, the grid and CSV files. Rows come in through readFromDevice() or importRows(), are
 * edited in setData() by the rules of goodsColumns(), and go back through writeToDevice() if they
 * are changed. Two pieces of state join these paths: the record size, learned from a record or a
 * query, and whether the imported file had a marking column. Together they decide whether marking
 * can be edited, exported and written.
 */
#include "core/p25/korvel25modelcommodities.h"

#include "core/p25/commodity25csv.h"
#include "core/p25/externalcodec.h"
#include "core/table/cellstate.h"
#include "core/table/controlcharacters.h"
#include "core/table/localenumber.h"
#include "core/table/textcheck.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "driver/kdrv10.h"

#include <QCoreApplication>

#include <utility>

namespace {

// Driver parameter keys. Table, row and field address one record, and the value parameter carries
// its raw bytes in both directions.
constexpr uint32_t ParamTable = 65618;
constexpr uint32_t ParamRow = 65619;
constexpr uint32_t ParamField = 65620;
constexpr uint32_t ParamValue = 65621;
constexpr uint32_t ParamValueKind = 65759;
constexpr int GoodsTable = 1;
// The driver error code that readRecord() turns into a plain "no such record"; other codes stay
// errors.
constexpr int NoMoreRecords = 75;
// This code is raised here, not received: takeRecordSize() puts it into its own exception when a
// record has neither of the two known sizes.
constexpr int BadDataSize = 11;
// Rows are handed to the view in batches, not one reset per record.
constexpr int BatchSize = 51;

using R = Commodity25Record;

// Free functions have no tr() of their own. The context must stay equal to the one in the
// QT_TRANSLATE_NOOP marks, or the lookup finds no translation.
QString trc(const char *text)
{
    return QCoreApplication::translate("Korvel25ModelCommodities", text);
}

// Whole kopecks as rubles with two decimals, exactly: "12.01".
QString priceText(qint64 kopecks)
{
    // 1201 splits into 12 and 1, and the remainder is padded to "01". Integer arithmetic keeps all
    // 16 digits, which a double could not.
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

// Tests the price apart from R::problem(), which stops at a bad barcode and would then say nothing
// of the price.
bool priceFits(const Commodity25Row &row)
{
    return row.kopecks >= 0 && row.kopecks <= R::MaxKopecks;
}

// Why the row cannot be written as it stands, or empty.
QString writeRefusal(const Commodity25Row &row, int index)
{
    // There is no default branch, so a compiler can warn when Problem gains a value that has no
    // message here.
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

// The texts are translated while the list is built, so a list that is kept does not follow a later
// change of language.
QMap<qint64, QString> makeList(std::initializer_list<std::pair<qint64, const char *>> items)
{
    QMap<qint64, QString> list;
    for (const auto &item : items)
        list.insert(item.first, trc(item.second));
    return list;
}

// Name and barcode take only what the record holds exactly; a refusal says
// why (the window shows it once the editor has closed).
QString nameRefusal(const QString &text, int line)
{
    const QString unheld = R::unheldCharacter(text);
    if (unheld.isEmpty())
        return QString();
    // toUcs4() joins a surrogate pair into one code point, so the message shows a single number.
    // Short codes are padded to four digits: 0xE9 is shown as 00E9.
    return trc("Символ «%1» (U+%2) нельзя записать в название товара: в кодовой странице "
               "ККТ его нет. Название в строке %3 не изменено.")
        .arg(unheld)
        .arg(QString::number(unheld.toUcs4().value(0), 16).toUpper().rightJustified(4, QLatin1Char('0')))
        .arg(line);
}

// Digits are tested first, since the length test counts characters of any kind. An empty text
// passes both tests and stands for the barcode 0.
QString barcodeRefusal(const QString &text, int line)
{
    if (!R::isDigits(text))
        return trc("Штрихкод в строке %1 может содержать только цифры. Штрихкод не изменён.").arg(line);
    // The editor takes 20 digits; the record holds 16.
    if (!R::barcodeFits(text)) {
        return trc("Штрихкод в строке %1 длиннее 16 цифр: устройство хранит не более 16 цифр. "
                   "Штрихкод не изменён.")
            .arg(line);
    }
    return QString();
}

QVariant shownPrice(const Commodity25Row &row)
{
    return priceText(row.kopecks);
}

QVariant editedPrice(const Commodity25Row &row)
{
    return static_cast<double>(row.kopecks) / 100;
}

// Leaves the row untouched when the value is not a number or is out of range.
bool takePrice(Commodity25Row &row, const QVariant &value)
{
    bool ok = false;
    const double kopecks = value.toDouble(&ok) * 100;
    // The limits lie half a kopeck outside the range, so -0.4 still rounds to 0. At the top
    // doubles are 2 apart and MaxKopecks itself becomes 1e16; the strict comparison then lets
    // through 9999999999999998 at most, so the rounded price stays within the record.
    if (!ok || !(kopecks > -0.5 && kopecks < double(R::MaxKopecks) + 0.5)) // NaN fails too
        return false;
    // Rounding is needed because the product can miss the whole number: 19.99 * 100 gives
    // 1998.9999999999998, which a plain cast would turn into 1998.
    row.kopecks = qRound64(kopecks);
    return true;
}

bool samePrice(const Commodity25Row &a, const Commodity25Row &b)
{
    return a.kopecks == b.kopecks;
}

using Column = GridColumn<Commodity25Row>;
using M = Korvel25ModelCommodities;

// The columns in Korvel25ModelCommodities::Column order. The rules the
// record and a file's import apply hold for typing and pasting too.
QVector<Column> goodsColumns()
{
    // The editor's check and nameRefusal() ask the same unheldCharacter(). This text is shorter
    // because the editor's check is given no row number, while nameRefusal() is.
    Column name = Column::textColumn(
        QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Название"), &Commodity25Row::name,
        CellEditor::checkedText(R::NameSize, [](const QString &text) {
            const QString unheld = R::unheldCharacter(text);
            if (unheld.isEmpty())
                return QString();
            return trc("%1 нет в кодовой странице ККТ").arg(TextCheck::characterName(unheld));
        }));
    // Typing's rule is the import's: no control characters in a name. A name
    // is kept as the device will hold it: guillemets as quotation marks, cut
    // to the field, trimmed.
    name.allowed = [](const QString &text) { return !hasControlCharacter(text); };
    name.refusal = nameRefusal;
    name.stored = R::storedName;
    Column barcode =
        Column::textColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Штрихкод"),
                           &Commodity25Row::barcode, CellEditor::checkedText(20, [](const QString &text) {
                               // Comes before the general check so that a text of 17 to 20
                               // significant digits is told the device's limit. Twenty digits with
                               // four leading zeros go on to TextCheck.
                               if (R::isDigits(text) && !R::barcodeFits(text))
                                   return trc("ККТ хранит не более %1 цифр штрихкода, не "
                                              "считая нулей в начале")
                                       .arg(R::BarcodeDigits);
                               return TextCheck::barcode(text, 20);
                           }));
    barcode.refusal = barcodeRefusal;
    // Compares barcodes as numbers, so "0012" and "12" are the same cell value.
    barcode.same = [](const Commodity25Row &a, const Commodity25Row &b) {
        return sameBarcode(a.barcode, b.barcode);
    };
    // Both tests are needed: barcodeFits() alone would pass "12A", which is short enough but not a
    // number.
    barcode.valid = [](const Commodity25Row &row) {
        return R::isDigits(row.barcode) && R::barcodeFits(row.barcode);
    };
    Column price = Column::customColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Цена"),
                                        {shownPrice, editedPrice, takePrice}, samePrice,
                                        CellEditor::money(0, 10995116277.75));
    // Validity goes by what the record holds, not by the editor's narrower bound, so a larger
    // price from a file is not marked wrong as long as it has at most 16 digits of kopecks.
    price.valid = priceFits;
    // Cells find their column by position in this list. An entry out of step with the Column enum
    // would show and edit another field, and the special rule for Marking would fall on the wrong
    // column.
    return {
        name,
        barcode,
        price,
        Column::numberColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Номер отдела"),
                             &Commodity25Row::department, CellEditor::wholeNumber(0, 5)),
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Система налогообложения"),
                           &Commodity25Row::taxSystem, M::taxSystems()),
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Ставка налога"),
                           &Commodity25Row::taxNumber, M::taxes()),
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Признак предмета расчёта"),
                           &Commodity25Row::paymentSubject, M::paymentSubjects()),
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Признак способа расчёта"),
                           &Commodity25Row::paymentMethod, M::paymentMethods()),
        Column::numberColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Номер поставщика"),
                             &Commodity25Row::supplierNumber, CellEditor::wholeNumber(0, 16)),
        Column::numberColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Номер единиц измерения"),
                             &Commodity25Row::unitNumber, CellEditor::wholeNumber(0, 16)),
        // Its rule, that the device's records hold it, is the model's.
        Column::codeColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Признак маркировки"),
                           &Commodity25Row::marking, M::markingTypes()),
        Column::checkColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Запрашивать цену"),
                            &Commodity25Row::askPrice),
        Column::checkColumn(QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Использовать товар"),
                            &Commodity25Row::used),
    };
}

} // namespace

Korvel25ModelCommodities::Korvel25ModelCommodities(QObject *parent)
    : AbstractTableModel(parent), gridColumns(goodsColumns()), unknownText(tr("Неизвестно"))
{
    // Made here, on the GUI thread, before a read needs it on the worker.
    ExternalCodec::instance();
}

// The list is built at the first call and kept until the program ends. Its keys are the values
// stored in the record, so they cannot be renumbered; they also have gaps (3 and 8 are absent), so
// look them up by key and not by position.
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

// The keys go into a one-byte record field as they are; encode() would keep only the low byte of a
// key above 255.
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

// The one code list here whose field takes two bytes, as 17485 needs. Zero must go on meaning "no
// marking": markingUnheld(), setData() and checkRowsFit() all test for it.
const QMap<qint64, QString> &Korvel25ModelCommodities::markingTypes()
{
    static const QMap<qint64, QString> list = makeList({
        {0, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Немаркированный")},
        {17485, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "GS1")},
    });
    return list;
}

// The table is flat, so a valid parent has no children; Qt expects 0 for it.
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
    // A row that the snapshot lacks has nothing to be compared with, so its cells all count as
    // changed, unless it is a gap left by a file.
    if (!known)
        return !placeholderRow(rows.at(row));
    return !gridColumns.at(column).sameIn(rows.at(row), *known);
}

// While the record size is unknown no marking is held against a row; writeToDevice() learns the
// size and checks again.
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
    // The column's own rule sees only the row, while the marking rule depends on the connected
    // device's record size, so it is added here.
    return !gridColumns.at(column).validIn(current) || (column == Marking && markingUnheld(current));
}

bool Korvel25ModelCommodities::isRowInvalid(int row) const
{
    const Commodity25Row &current = rows.at(row);
    // Barcode, price and marking are the causes, the same three that rowProblem() words. A name
    // that is too long is not among them, because encode() cuts it.
    return rows.isChanged(row) && (R::problem(current) != R::NoProblem || markingUnheld(current));
}

// Worded as the barcode editor's refusals and the write's.
QString Korvel25ModelCommodities::rowProblem(int row) const
{
    const Commodity25Row &current = rows.at(row);
    // Gathers the causes together, unlike writeRefusal(), which names one. The barcode gives one
    // text at most, so a row has up to three.
    QStringList problems;
    if (!R::isDigits(current.barcode))
        problems << tr("Штрихкод «%1» может содержать только цифры").arg(current.barcode);
    else if (!R::barcodeFits(current.barcode))
        problems
            << tr("Штрихкод «%1» длиннее 16 цифр: устройство хранит не более 16 цифр").arg(current.barcode);
    if (!priceFits(current)) {
        problems << tr("Цена %1 не помещается в запись устройства")
                        .arg(LocaleNumber::price(double(current.kopecks) / 100));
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
    const int column = index.column();

    switch (role) {
    case CellStateRole:
        // Invalid goes before Changed: an invalid cell belongs to a changed row, and the more
        // serious state has to be the one shown.
        if (cellInvalid(index.row(), column))
            return stateValue(Invalid);
        return stateValue(cellChanged(index.row(), column) ? Changed : Normal);
    case Qt::ToolTipRole:
        // The red mark says why the device would refuse the row.
        if (cellInvalid(index.row(), column))
            return rowProblem(index.row());
        return QVariant();
    default:
        return gridColumns.at(column).data(rows.at(index.row()), role, unknownText);
    }
}

bool Korvel25ModelCommodities::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.count() || index.column() >= ColumnCount)
        return false;
    // Records without the field take no new marking.
    if (index.column() == Marking && role == Qt::EditRole && value.toLongLong() != 0 &&
        !markingEditable(index.row()))
        return false;
    QString refusal;
    // The edit is made on a copy, so a refused value leaves the stored row and its changed state
    // as they were.
    Commodity25Row row = rows.at(index.row());
    if (!gridColumns.at(index.column()).set(row, value, role, index.row() + 1, refusal)) {
        // The window shows it once the editor has closed.
        if (!refusal.isEmpty())
            refuseEdit(refusal);
        return false;
    }
    // Whatever the user set, the row is the record to write, no longer a gap.
    row.gap = false;
    rows.edit(index.row()) = row;
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags Korvel25ModelCommodities::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // Answered before gridColumns is asked, because at() must not be called with an index past the
    // list.
    if (index.column() >= ColumnCount)
        return base | Qt::ItemIsEditable;
    if (index.column() == Marking && !markingEditable(index.row()))
        return base;
    return base | gridColumns.at(index.column()).editFlag();
}

// Where the device's records have no marking, a marking that came from a
// file can still be cleared (a write refuses to drop it).
bool Korvel25ModelCommodities::markingEditable(int row) const
{
    // Three cases allow editing: the device is known to hold marking; its size is not yet known
    // but the file had the column; or the row already has a marking that may need clearing. The
    // row bound is tested here because flags() checks the index only for being valid.
    return extended || (!sizeKnown && fileMarking) || (row < rows.count() && rows.at(row).marking != 0);
}

QVariant Korvel25ModelCommodities::headerData(int section, Qt::Orientation orientation, int role) const
{
    return GridColumn<Commodity25Row>::header(gridColumns, this, section, orientation, role);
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
    // Matches writeToDevice(), which emits one step for each changed row it has written.
    return rows.changedCount();
}

// Returns false only when the device reports the end of the table; any other driver error is
// thrown on. A successful read also updates the known record size.
bool Korvel25ModelCommodities::readRecord(int number, QByteArray &record)
{
    Kdrv &drv = driverInstance();
    // Field 0 addresses the whole record, which is why one read brings all its fields at once.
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
    // A wrong size throws before anything is stored, so `extended` and `sizeKnown` keep what was
    // learned earlier.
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
    // The record itself is not used: readRecord() has already noted its size on the way.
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
    // The rows no longer come from a file, so whether marking is held is from now on for the
    // device's record size to say.
    fileMarking = false;
    QVector<Commodity25Row> batch;
    try {
        // A cancel is looked for before each record. It ends the loop normally, so the records
        // already read are still shown.
        for (int n = 1; n <= R::RecordCount && !takeReadCancel(); ++n) {
            QByteArray record;
            if (!readRecord(n, record))
                break;
            batch.append(R::decode(record));
            emit step();
            // The exchange hands over the full batch and leaves a new empty one to fill, so no
            // record is added twice.
            if (batch.size() >= BatchSize)
                rows.appendRead(std::exchange(batch, {}));
        }
    } catch (...) {
        // A failed record ends the read; the records before it stay shown.
        rows.appendRead(std::move(batch));
        throw;
    }
    // Adds the remainder that did not fill a batch: 120 records go out as 51, 51 and finally 18.
    rows.appendRead(std::move(batch));
}

// Every changed row must have an exact record: a bad row leaves the device
// untouched. A marking that the device's records cannot hold is never
// dropped quietly.
void Korvel25ModelCommodities::checkRowsFit(const QVector<int> &changed) const
{
    // Goes through the whole list before a single record is sent, and throws at the first row that
    // does not fit. The row number in the message counts from 1.
    for (int i : changed) {
        const QString problem = writeRefusal(rows.at(i), i);
        if (!problem.isEmpty())
            throw Exception(problem);
        // Skipped while the size is unknown, which is why writeToDevice() calls this method a
        // second time once it has learned it.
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
    // The first check needs no exchange with the device, so a bad barcode or price is reported
    // before the driver is asked for anything.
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
    // A row is reported to this object only after its driver call has returned, so a record whose
    // write throws is not counted as accepted.
    TableRows<Commodity25Row>::Accepted accepted(rows);
    for (int i : changed) {
        // A stop ends the write here; this row and the rest stay changed.
        if (writeStopRequested())
            return false;
        // Never empty here: checkRowsFit() has already refused the rows for which encode() would
        // return no bytes.
        const QByteArray record = R::encode(rows.at(i), extendedRecords);
        // Rows count from 0 and device records from 1, so row 0 is written as record 1.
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
    // The marking column is written when the device's records hold it or the imported file had it,
    // so exporting an imported table does not lose the column.
    Commodity25Csv::write(csv, rows.rows(), extended || fileMarking, [this] { emit step(); });
}

AbstractTableModel::FileCheck Korvel25ModelCommodities::checkFile(const QList<QStringList> &file) const
{
    if (file.size() < 2)
        return {};
    // A trial reading with a step that does nothing: it only counts and lists lines, and leaves
    // the table as it is.
    const Commodity25Csv::Section section = Commodity25Csv::read(file, [] {});
    return {section.taken, section.badLines, section.found};
}

QVector<FileRewrite> Korvel25ModelCommodities::fileRewrites(const QList<QStringList> &file,
                                                            const StreamedFile *streamed) const
{
    Q_UNUSED(streamed)
    if (rows.snapshotCount() == 0 || file.size() < 2)
        return {};
    // The file is read into a section of its own, so working out the rewrites leaves the model's
    // rows alone; importRows() reads the file again for the real import.
    Commodity25Csv::Section section = Commodity25Csv::read(file, [] {});
    return Commodity25Csv::overReadColumns().overRead(section.rows, false, section.header, rows, tableName());
}

void Korvel25ModelCommodities::importRows(const QList<QStringList> &file)
{
    // Cleared before the early returns, so a file that holds nothing for this table does not leave
    // the previous import's message standing.
    setImportProblem(QString());
    // A file without a header holds nothing for this table.
    if (file.size() < 2)
        return;
    Commodity25Csv::Section section = Commodity25Csv::read(file, [this] { emit step(); });
    // A file that does not start with the goods section leaves both the rows and fileMarking as
    // they were.
    if (!section.found)
        return;
    fileMarking = section.marking;
    // Has to come before replaceImported(): it works on section.rows, which are moved away there,
    // and needs the rows that the import is about to replace.
    if (importsOverRead())
        Commodity25Csv::overReadColumns().overRead(section.rows, true, section.header, rows, tableName(),
                                                   takesFileRewrites());
    // A record number the file skips says nothing of the device's record.
    rows.replaceImported(std::move(section.rows),
                         [](const Commodity25Row &fileRow, const Commodity25Row &) { return fileRow.gap; });
    // Only section.rows was moved from, so the problem text is still intact here.
    setImportProblem(section.problem);
}

ViewDescription Korvel25ModelCommodities::viewDescription() const
{
    ViewDescription view = GridColumn<Commodity25Row>::view(gridColumns);
    view.sizing = ViewDescription::Goods;
    // These are positions in gridColumns taken from the Column enum, so they hold only while
    // goodsColumns() keeps that order.
    view.nameColumn = Name;
    view.priceColumn = Price;
    view.taxSystemColumn = TaxSystem;
    view.taxNumberColumn = TaxNumber;
    return view;
}
