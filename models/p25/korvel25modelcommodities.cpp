/*
 * Keeps the goods table of a platform 2.5 device as an editable table model and moves it between
 * the device, the view and CSV rows. A device record is a byte string of fixed layout, which
 * decodeRecord and encodeRecord turn into a row and back. The rows container also gives access to
 * a snapshot, against which cells are coloured as changed. The size of the last record read
 * decides whether records carry a marking field, and with it whether that column can be edited,
 * exported and imported. Writing sends changed rows only, after checking all of them.
 */
#include "models/p25/korvel25modelcommodities.h"

#include "app/messageboxes.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "models/cellstate.h"
#include "models/columnfitter.h"
#include "models/doubleitemdelegate.h"
#include "models/listitemdelegate.h"
#include "models/numberitemdelegate.h"
#include "models/p25/externalcodec.h"
#include "models/stringitemdelegate.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QRegExpValidator>
#include <QTableView>

#include <utility>

namespace {

// Keys of the driver parameters set by readRecord and writeToDevice. ParamValue carries the
// record's bytes: it is fetched after a read and set before a write.
constexpr uint32_t ParamTable = 65618;
constexpr uint32_t ParamRow = 65619;
constexpr uint32_t ParamField = 65620;
constexpr uint32_t ParamValue = 65621;
constexpr uint32_t ParamValueKind = 65759;
constexpr int GoodsTable = 1;
// The driver error that ends readFromDevice normally; other codes are passed on.
constexpr int NoMoreRecords = 75;
constexpr int BadDataSize = 11;
// Rows are handed to the view in batches, not one reset per record.
constexpr int BatchSize = 51;

constexpr int BcdDigits = 16;
// The largest number of 16 decimal digits, which is what eight bytes hold at two digits each.
constexpr qint64 MaxBcd = 9999999999999999LL;
// Stands in the flags byte of an unused record and, as 255, in the flags cell of an exported file.
constexpr uchar NotInUse = 0xFF;

// Offsets in a record.
constexpr int BarcodeAt = 128;
// Barcode and price take 8 bytes each, hence 128, 136, 144. encodeRecord appends the fields in
// this same order without using the offsets, so a change of layout has to be made in both places.
constexpr int PriceAt = 136;
constexpr int TaxSystemAt = 144;
constexpr int TaxNumberAt = 145;
constexpr int DepartmentAt = 146;
constexpr int FlagsAt = 147;
constexpr int UnitAt = 148;
constexpr int PaymentSubjectAt = 149;
constexpr int PaymentMethodAt = 150;
constexpr int SupplierAt = 151;
// Two bytes, present only in the extended record.
constexpr int MarkingAt = 152;

// Lets the free functions use the translation context of the model class. The context string must
// stay equal to the one in the QT_TRANSLATE_NOOP marks below, or the list texts are not found in
// the translations.
QString trc(const char *text)
{
    return QCoreApplication::translate("Korvel25ModelCommodities", text);
}

// Kopecks of a price, or -1 when they do not fit the record's 16 digits.
qint64 priceKopecks(double rubles)
{
    const double kopecks = rubles * 100;
    // The lower bound admits what rounds to zero: -0.004 rubles is -0.4 kopecks and gives 0, while
    // -0.01 is -1 and is refused. The upper bound also keeps the argument of qRound64 within 64
    // bits.
    if (!(kopecks > -0.5 && kopecks < 1e16)) // NaN fails too
        return -1;
    // Rounded, not cut: 0.29 * 100 is slightly below 29 in binary floating point and a plain cast
    // would give 28.
    const qint64 rounded = qRound64(kopecks);
    return rounded <= MaxBcd ? rounded : -1;
}

// The barcode's significant digits fit the record. Text that is not a number
// is stored as 0, so it fits.
bool barcodeFits(const QString &barcode)
{
    int digits = 0;
    bool leading = true;
    for (const QChar c : barcode) {
        // isDigit() also accepts the digits of other scripts; the second test leaves only 0 to 9.
        if (!c.isDigit() || c.unicode() > '9')
            return true;
        // Leading zeros take no room in a number: "00012345" counts as five digits, and 17 digits
        // of which the first is 0 still fit.
        if (leading && c == QLatin1Char('0'))
            continue;
        leading = false;
        ++digits;
    }
    return digits <= BcdDigits;
}

// Packs two decimal digits into a byte, from the last byte back, so the most significant digits
// come first. 1234 gives six zero bytes, then 0x12 and 0x34. The value must lie in 0..MaxBcd:
// digits beyond the sixteenth would be lost.
void putBcd(QByteArray &record, qint64 value)
{
    char bytes[8];
    for (int i = 7; i >= 0; --i) {
        const int low = static_cast<int>(value % 10);
        value /= 10;
        const int high = static_cast<int>(value % 10);
        value /= 10;
        bytes[i] = static_cast<char>((high << 4) | low);
    }
    record.append(bytes, 8);
}

// The reverse of putBcd: each byte adds two decimal digits, so 0x12 0x34 at the end gives 1234.
// The half-bytes are not checked to be 0..9; 0xFF counts as 15 * 10 + 15 = 165, and even eight
// such bytes stay within 64 bits.
quint64 takeBcd(const QByteArray &record, int at)
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i) {
        const uchar b = static_cast<uchar>(record.at(at + i));
        value = value * 10 + (b >> 4);
        value = value * 10 + (b & 0x0F);
    }
    return value;
}

uchar byteAt(const QByteArray &record, int at)
{
    return static_cast<uchar>(record.at(at));
}

// Only the shown text falls back to "Неизвестно" for a code without an entry; the row keeps the
// code itself.
QString listText(const QMap<qint64, QString> &list, qint64 code)
{
    return list.value(code, trc("Неизвестно"));
}

// The one definition of "same value" for a column, used both for comparing whole rows and for
// colouring single cells. Prices are compared in kopecks, as the record stores them, so 10.001 and
// 10.00 are the same price and do not mark the cell as changed.
bool sameField(const Commodity25Row &a, const Commodity25Row &b, int column)
{
    using M = Korvel25ModelCommodities;
    switch (column) {
    case M::Name:
        return a.name == b.name;
    case M::Barcode:
        return a.barcode == b.barcode;
    case M::Price:
        return priceKopecks(a.price) == priceKopecks(b.price);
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
    // A new column needs a case above: without one its values always compare as equal, and an edit
    // of it is not seen as a change.
    default:
        return true;
    }
}

// Why the row cannot be written as it stands, or empty.
QString rowProblem(const Commodity25Row &row, int index)
{
    // These are the same two tests on which encodeRecord answers an empty array, so a row that
    // passes here can be encoded. The message counts rows from 1, as the vertical header does.
    if (!barcodeFits(row.barcode))
        return trc("Штрихкод товара в строке %1 длиннее 16 цифр и не помещается в запись устройства. "
                   "Таблица товаров не записана.")
            .arg(index + 1);
    if (priceKopecks(row.price) < 0)
        return trc("Цена товара в строке %1 не помещается в запись устройства. Таблица товаров не записана.")
            .arg(index + 1);
    return QString();
}

// The texts are translated once, when the static list using them is first built; a translator
// installed later does not change them. QMap keeps the entries in code order whatever the order
// given here.
QMap<qint64, QString> makeList(std::initializer_list<std::pair<qint64, const char *>> items)
{
    QMap<qint64, QString> list;
    for (const auto &item : items)
        list.insert(item.first, trc(item.second));
    return list;
}

} // namespace

// Goes through sameField, so rows whose prices differ by less than the record can hold are equal
// here too.
bool operator==(const Commodity25Row &a, const Commodity25Row &b)
{
    for (int c = 0; c < Korvel25ModelCommodities::ColumnCount; ++c) {
        if (!sameField(a, b, c))
            return false;
    }
    return true;
}

// The barcode validator belongs to the model and is shared by the delegates setupView makes. It
// limits only the kind and number of characters, and an empty text passes.
Korvel25ModelCommodities::Korvel25ModelCommodities(QObject *parent)
    : AbstractTableModel(parent),
      barcodeValidator(new QRegExpValidator(QRegExp(QStringLiteral("\\d{0,20}")), this))
{
    // Made here, on the GUI thread, before a read needs it on the worker.
    ExternalCodec::instance();
}

// The codes are not consecutive. One that is missing, such as 8, is shown as unknown but is stored
// and written back unchanged.
const QMap<qint64, QString> &Korvel25ModelCommodities::taxSystems()
{
    static const QMap<qint64, QString> list = makeList({
        {0, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "По умолчанию")},
        {1, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Общая СНО")},
        {2, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Упрощённая СНО (Доход)")},
        {4, QT_TRANSLATE_NOOP("Korvel25ModelCommodities", "Упрощенная СНО (Доход минус Расход)")},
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

// Turns a device record into a row. A record shorter than the basic size gives a default row
// instead of an error, which also keeps the fixed offsets below inside the data. Records from
// readRecord have had their size checked already.
Commodity25Row Korvel25ModelCommodities::decodeRecord(const QByteArray &record)
{
    Commodity25Row row;
    if (record.size() < BasicRecordSize)
        return row;
    // encodeRecord pads the name with spaces. Trimming removes them, together with spaces at the
    // start of the name.
    row.name = ExternalCodec::instance()->toUnicode(record.constData(), NameSize).trimmed();
    // Passing through a number loses leading zeros: the stored digits 0000000000001234 become
    // "1234", and a field of zeros becomes "0".
    row.barcode = QString::number(takeBcd(record, BarcodeAt));
    // The record holds kopecks and the row holds rubles: 12345 becomes 123.45.
    row.price = static_cast<double>(takeBcd(record, PriceAt)) / 100;
    row.taxSystem = byteAt(record, TaxSystemAt);
    row.taxNumber = byteAt(record, TaxNumberAt);
    row.department = byteAt(record, DepartmentAt);
    const uchar flags = byteAt(record, FlagsAt);
    row.used = flags != NotInUse;
    // The low bit is also set in the 0xFF of an unused record, where it does not mean "ask for the
    // price"; such a row keeps the default.
    if (row.used)
        row.askPrice = (flags & 0x01) != 0;
    row.unitNumber = byteAt(record, UnitAt);
    row.paymentSubject = byteAt(record, PaymentSubjectAt);
    row.paymentMethod = byteAt(record, PaymentMethodAt);
    row.supplierNumber = byteAt(record, SupplierAt);
    // The high byte comes first: 0x44 and 0x4D give 0x444D, which is 17485, the GS1 entry of
    // markingTypes. With the basic record the row keeps its default marking.
    if (record.size() >= ExtendedRecordSize)
        row.marking = (byteAt(record, MarkingAt) << 8) | byteAt(record, MarkingAt + 1);
    return row;
}

// Builds the bytes decodeRecord reads, appending field after field, so the order of the calls is
// the layout. An empty array means that the barcode or the price does not fit. `extended` must
// match the device's own record size; it adds five bytes at the end.
QByteArray Korvel25ModelCommodities::encodeRecord(const Commodity25Row &row, bool extended)
{
    const qint64 kopecks = priceKopecks(row.price);
    if (!barcodeFits(row.barcode) || kopecks < 0)
        return QByteArray();

    QByteArray record;
    record.reserve(ExtendedRecordSize);
    // A name the field cannot hold is cut, never let into the next field.
    record = ExternalCodec::instance()->fromUnicode(row.name).left(NameSize);
    // The name was cut to NameSize bytes, so the count is never negative, and the padding makes
    // the barcode start right after the full field.
    record.append(NameSize - record.size(), ' ');

    bool isNumber = false;
    const quint64 barcode = row.barcode.toULongLong(&isNumber, 10);
    // An empty barcode is not a number either: it is stored as 0 and comes back from the device as
    // "0".
    putBcd(record, isNumber ? static_cast<qint64>(barcode) : 0);
    putBcd(record, kopecks);

    // One-byte fields keep the low byte.
    auto put = [&record](qint64 value) { record.append(static_cast<char>(value & 0xFF)); };
    put(row.taxSystem);
    put(row.taxNumber);
    put(row.department);
    // An unused row is written as 0xFF whether or not it asks for the price, so that setting does
    // not survive a write and a new read.
    put(!row.used ? NotInUse : (row.askPrice ? 0x01 : 0x00));
    put(row.unitNumber);
    put(row.paymentSubject);
    put(row.paymentMethod);
    put(row.supplierNumber);
    if (extended) {
        put(row.marking >> 8);
        put(row.marking);
        // Fills the rest of the extended record; decodeRecord does not look at these bytes.
        record.append(3, static_cast<char>(0xFF));
    }
    return record;
}

int Korvel25ModelCommodities::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.count();
}

int Korvel25ModelCommodities::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// A row without a snapshot has nothing to be compared with, so every cell of it counts as changed.
bool Korvel25ModelCommodities::cellChanged(int row, int column) const
{
    const Commodity25Row *known = rows.snapshotRow(row);
    return !known || !sameField(rows.at(row), *known, column);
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
            // Shown with two decimals, so 5 reads "5.00"; the edit role below hands the editor the
            // number itself.
            return QString::number(row.price, 'f', 2);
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
        // The two check box columns have no text; their state is answered under
        // Qt::CheckStateRole.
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
            return row.price;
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
    case Qt::BackgroundRole:
        return stateColor(cellChanged(index.row(), column) ? Changed : Normal);
    case Qt::ForegroundRole:
        // Asks this same method for the cell's background, so the text colour follows when a cell
        // turns from normal to changed.
        return contrastTextColor(data(index, Qt::BackgroundRole).value<QColor>());
    default:
        return QVariant();
    }
}

// Takes one edited cell. Each value is checked before it is assigned, so a refused one leaves the
// field as it was, and dataChanged is emitted only for a value that was taken.
bool Korvel25ModelCommodities::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.count() || index.column() >= ColumnCount)
        return false;
    const int column = index.column();
    Commodity25Row &row = rows.edit(index.row());

    if (role == Qt::CheckStateRole && (column == AskPrice || column == Used)) {
        const bool checked = value.toInt() == Qt::Checked;
        (column == AskPrice ? row.askPrice : row.used) = checked;
    } else if (role == Qt::EditRole && column == Name) {
        row.name = value.toString();
    } else if (role == Qt::EditRole && column == Barcode) {
        const QString barcode = value.toString();
        // The editor takes 20 digits; the record holds 16.
        if (!barcodeFits(barcode)) {
            warnLater(tr("Штрихкод в строке %1 длиннее 16 цифр: устройство хранит не более 16 цифр. "
                         "Штрихкод не изменён.")
                          .arg(index.row() + 1));
            return false;
        }
        row.barcode = barcode;
    } else if (role == Qt::EditRole && column == Price) {
        bool ok = false;
        const double price = value.toDouble(&ok);
        // priceKopecks alone would let -0.004 through as 0, hence the separate test for a negative
        // price. NaN passes that test but is refused by priceKopecks.
        if (!ok || price < 0 || priceKopecks(price) < 0)
            return false;
        row.price = price;
    } else if (role == Qt::EditRole && column < AskPrice) {
        // Reached by the columns before AskPrice that were not handled above. A column added there
        // needs a case in the switch, or its edits are refused. No range is checked here: the
        // limits are given to the column's delegate in setupView.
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

// Shown after the edit has finished: a modal box inside setData would run
// while the view is still committing the editor.
void Korvel25ModelCommodities::warnLater(const QString &text)
{
    // With the model as context, the queued call is dropped if the model is destroyed first. The
    // text is captured by copy because the caller's string may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            MessageBoxes::show(qobject_cast<QWidget *>(QObject::parent()), QMessageBox::Warning, tr("Ошибка"),
                               text);
        },
        Qt::QueuedConnection);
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
    // The marking can be edited only while the last record read was an extended one, since the
    // basic record has no place for it.
    case Marking:
        return extended ? base | Qt::ItemIsEditable : base;
    default:
        return base | Qt::ItemIsEditable;
    }
}

QVariant Korvel25ModelCommodities::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row 0 is labelled 1, which is also its record number on the device and its Id in a file.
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

// Leaves the known record size alone, so the marking column stays as the device last set it.
void Korvel25ModelCommodities::clearTable()
{
    rows.clear();
}

QString Korvel25ModelCommodities::tableName() const
{
    return tr("Таблица товаров");
}

// An upper bound: reading emits one step per record and stops earlier when the device has fewer.
int Korvel25ModelCommodities::readStepCount()
{
    return RecordCount;
}

// writeToDevice does not call this itself; accepting the changes is a separate step.
void Korvel25ModelCommodities::acceptChanges()
{
    rows.acceptChanges();
}

// writeToDevice emits one step for each changed row it sends.
int Korvel25ModelCommodities::writeStepCount()
{
    return rows.changedCount();
}

// Reads one whole record, numbered from 1. As a side effect it notes the device's record size,
// which flags, the CSV methods and writeToDevice depend on. A record of any other size than the
// two known ones throws and is not returned.
QByteArray Korvel25ModelCommodities::readRecord(int number)
{
    Kdrv &drv = driverInstance();
    setDriverParams(drv,
                    {{ParamTable, GoodsTable}, {ParamRow, number}, {ParamField, 0}, {ParamValueKind, 0}});
    driverReadSettingRaw(drv);
    // The bytes come back through a driver parameter, so they are fetched right after the read,
    // before other parameters are set.
    const QByteArray record = driverParamBytes(drv, ParamValue);
    takeRecordSize(record.size());
    return record;
}

void Korvel25ModelCommodities::takeRecordSize(int size)
{
    if (size != BasicRecordSize && size != ExtendedRecordSize)
        throw DriverException(BadDataSize, tr("Некорректный размер данных (%1, ожидается %2 или %3)")
                                               .arg(size)
                                               .arg(BasicRecordSize)
                                               .arg(ExtendedRecordSize));
    // Reached only for a valid size: after a throw both fields keep their earlier values.
    extended = size == ExtendedRecordSize;
    sizeKnown = true;
}

// The table's length is not known beforehand: the device answers "no more
// records" past the last one, so TableRows::read does not fit here.
void Korvel25ModelCommodities::readFromDevice()
{
    // The old rows go first, so a cancelled or failed read leaves only rows from this read and no
    // mixture of two.
    clearTable();
    QVector<Commodity25Row> batch;
    // Records are read in order from 1, so record n lands in row n - 1; writeToDevice relies on
    // this when it sends row i as record i + 1. A cancel ends the loop without an error and the
    // records read so far are kept.
    for (int n = 1; n <= readStepCount() && !takeReadCancel(); ++n) {
        QByteArray record;
        try {
            record = readRecord(n);
        } catch (const DriverException &e) {
            // The normal end of a table with fewer than RecordCount records. Any other error
            // leaves the method, and the rows of the batch not yet handed over are dropped.
            if (e.code() == NoMoreRecords)
                break;
            throw;
        }
        batch.append(decodeRecord(record));
        emit step();
        // std::exchange leaves a fresh empty vector for the next batch, where a plain move would
        // not promise an empty one.
        if (batch.size() >= BatchSize)
            rows.appendRead(std::exchange(batch, {}));
    }
    // Hands over the incomplete last batch: after 120 records two batches of 51 are in the table
    // and the remaining 18 follow here.
    rows.appendRead(std::move(batch));
}

bool Korvel25ModelCommodities::writeToDevice()
{
    // Row indexes are gathered once, so the check and the sending below go over the same rows in
    // the same order.
    QVector<int> changed;
    for (int i = 0; i < rows.count(); ++i) {
        if (rows.isChanged(i))
            changed.append(i);
    }
    // All rows are checked before the first one goes out, so a bad row leaves
    // the device untouched.
    for (int i : qAsConst(changed)) {
        const QString problem = rowProblem(rows.at(i), i);
        if (!problem.isEmpty())
            throw Exception(problem);
    }
    // Nothing to send counts as success, and the driver is not asked for at all.
    if (changed.isEmpty())
        return true;

    Kdrv &drv = driverInstance();
    // Rows that came from a file must go out in the device's record size.
    if (!sizeKnown)
        readRecord(1);
    // Taken only after the possible readRecord(1) above, which may just have set it. With the
    // wrong value the records would lack the marking bytes or have five too many.
    const bool extendedRecords = extended;
    for (int i : qAsConst(changed)) {
        // Not empty here: rowProblem has already applied the same tests to each of these rows.
        const QByteArray record = encodeRecord(rows.at(i), extendedRecords);
        setDriverParams(drv, {{ParamTable, GoodsTable},
                              {ParamRow, i + 1},
                              {ParamField, 0},
                              {ParamValueKind, 0},
                              {ParamValue, record}});
        driverWriteSettingRaw(drv);
        emit step();
    }
    return true;
}

// Produces the layout importRows expects: the title in the first row, the header in the second,
// then one row per record with its Id.
void Korvel25ModelCommodities::exportRows(QList<QStringList> &csv)
{
    csv.clear();
    // The file follows the device: 12 columns for the basic record, 13 with the marking for the
    // extended one.
    const bool withMarking = extended;
    csv.append({QStringLiteral("Таблица товаров. %1").arg(QStringLiteral("1.1"))});
    QStringList header{QStringLiteral("Id"),
                       QStringLiteral("Название"),
                       QStringLiteral("Штрихкод"),
                       QStringLiteral("Цена"),
                       QStringLiteral("Система налогообложения"),
                       QStringLiteral("Номер налога"),
                       QStringLiteral("Секция"),
                       QStringLiteral("Флаги"),
                       QStringLiteral("Ед. изм."),
                       QStringLiteral("Предмет расчета"),
                       QStringLiteral("Способ расчета"),
                       QStringLiteral("Поставщик")};
    if (withMarking)
        header.append(QStringLiteral("Признак маркировки"));
    csv.append(header);
    for (int i = 0; i < rows.count(); ++i) {
        const Commodity25Row &row = rows.at(i);
        // The cells stand in the header's order, so a new column has to be added at the same place
        // in both lists. The price is written in whole kopecks, 123.45 as 12345. The flags cell is
        // 255 for an unused row, otherwise 1 when the price is asked for and 0 when not.
        QStringList cells{QString::number(i + 1),
                          row.name,
                          row.barcode,
                          QString::number(priceKopecks(row.price)),
                          QString::number(row.taxSystem),
                          QString::number(row.taxNumber),
                          QString::number(row.department),
                          QString::number(!row.used ? NotInUse : (row.askPrice ? 1 : 0)),
                          QString::number(row.unitNumber),
                          QString::number(row.paymentSubject),
                          QString::number(row.paymentMethod),
                          QString::number(row.supplierNumber)};
        if (withMarking)
            cells.append(QString::number(row.marking));
        csv.append(cells);
        emit step();
    }
}

// Reads the rows of a goods section into the table. Everything is parsed into a map first and the
// table is replaced only at the end, so an exception on a bad cell leaves the present rows
// untouched.
void Korvel25ModelCommodities::importRows(const QList<QStringList> &file)
{
    // Clears the message of an earlier import, including when the method returns early.
    setImportProblem(QString());
    // Title and header first; a file without them holds nothing for this table.
    if (file.size() < 2)
        return;
    // Columns are found by their header text, so their order is free. Unknown headers are skipped
    // and a missing column leaves the default value in each row.
    const QStringList &header = file.at(1);
    const bool withMarking = extended;

    // Keyed by Id, so a later row replaces an earlier one with the same Id. Ids 2, 4 and 2 again
    // give four rows: 1 and 3 are defaults, and row 2 comes from the later line.
    QMap<int, Commodity25Row> byId;
    int cutNames = 0;
    int firstCutLine = 0;
    // An empty row ends the section; whatever follows it is not read.
    for (int i = 2; i < file.size() && !file.at(i).isEmpty(); ++i) {
        const QStringList &cells = file.at(i);
        const int line = i + 1;
        // Equal widths also guarantee that cells.at(c) exists for each header column below.
        if (cells.size() != header.size())
            throw Exception(tr("В строке %1 недостаточно параметров (ожидается %2, найдено %3")
                                .arg(line)
                                .arg(header.size())
                                .arg(cells.size()));

        Commodity25Row row;
        int id = 0;
        for (int c = 0; c < header.size(); ++c) {
            const QString &name = header.at(c);
            const QString &cell = cells.at(c);
            const auto badCell = [&] {
                return Exception(tr("Неверный формат поля \"%1\" строки %2 - <%3>")
                                     .arg(name, QString::number(line), cell));
            };
            // A decimal integer within 0..max; the record has no room for more.
            const auto number = [&](qint64 max) {
                bool ok = false;
                const qint64 value = cell.toLongLong(&ok, 10);
                if (!ok || value < 0 || value > max)
                    throw badCell();
                return value;
            };

            if (name == QLatin1String("Id")) {
                bool ok = false;
                id = cell.toInt(&ok, 10);
                if (!ok)
                    throw badCell();
                // The largest Id sets the length of the new table, so this bound keeps it at
                // RecordCount rows or fewer.
                if (id > RecordCount)
                    throw Exception(
                        tr("Значение поля \"Id\" строки %1 больше числа записей таблицы товаров (%2) - <%3>")
                            .arg(line)
                            .arg(RecordCount)
                            .arg(cell));
            } else if (name == QStringLiteral("Название")) {
                row.name = cell;
                // A long name is shortened instead of stopping the import. Such names are counted
                // and only the line of the first one is kept, for a single message at the end.
                if (row.name.size() > NameSize) {
                    row.name.truncate(NameSize);
                    if (cutNames++ == 0)
                        firstCutLine = line;
                }
            } else if (name == QStringLiteral("Штрихкод")) {
                row.barcode = cell;
                // Drops leading zeros, as reading from the device does: "000123" becomes "123".
                // "000" becomes an empty text, which encodeRecord stores as 0. The length is not
                // checked here; rowProblem refuses a barcode that is too long before a write.
                row.barcode.remove(QRegExp(QStringLiteral("^[0]*")));
            } else if (name == QStringLiteral("Цена")) {
                bool ok = false;
                const double kopecks = cell.toDouble(&ok);
                // Written as !(kopecks >= 0) so that NaN, for which every comparison is false, is
                // refused as well. The cell holds kopecks: 12345 becomes 123.45 rubles.
                if (!ok || !(kopecks >= 0) || priceKopecks(kopecks / 100) < 0)
                    throw badCell();
                row.price = kopecks / 100;
            } else if (name == QStringLiteral("Система налогообложения")) {
                row.taxSystem = number(0xFF);
            } else if (name == QStringLiteral("Номер налога")) {
                row.taxNumber = number(0xFF);
            } else if (name == QStringLiteral("Секция")) {
                row.department = number(0xFF);
            } else if (name == QStringLiteral("Флаги")) {
                // Bit 7 marks a record not in use: 255 here, 128 and 129 in
                // files saved from a 5.0 device.
                const qint64 flags = number(0xFF);
                // 129 has the low bit set too, but the row is unused and its askPrice stays false;
                // a value of 1 gives a used row that asks for the price.
                row.used = (flags & 0x80) == 0;
                row.askPrice = row.used && (flags & 0x01) != 0;
            } else if (name == QStringLiteral("Предмет расчета")) {
                row.paymentSubject = number(0xFF);
            } else if (name == QStringLiteral("Способ расчета")) {
                row.paymentMethod = number(0xFF);
            } else if (name == QStringLiteral("Поставщик")) {
                row.supplierNumber = number(0xFF);
            } else if (name == QStringLiteral("Ед. изм.")) {
                row.unitNumber = number(0xFF);
            } else if (name == QStringLiteral("Признак маркировки") && withMarking) {
                // Two bytes in the record, so up to 65535. When the device's record has no
                // marking, the column is passed over like an unknown header.
                row.marking = number(0xFFFF);
            }
        }
        // A row with an Id of 0 or below is dropped silently, though its cells had to be valid.
        if (id >= 1)
            byId.insert(id, row);
    }

    // QMap is ordered by key, so the last key is the largest Id; an empty map has no last key and
    // is handled apart.
    const int last = byId.isEmpty() ? 0 : byId.lastKey();
    QVector<Commodity25Row> imported;
    imported.reserve(last);
    for (int id = 1; id <= last; ++id) {
        // Ids absent from the file become default rows, which keeps row i equal to record i + 1.
        imported.append(byId.value(id, Commodity25Row()));
        emit step();
    }
    rows.replaceUnknown(std::move(imported));
    // Comes after the rows have been replaced, so the notice describes an import that went
    // through.
    if (cutNames > 0)
        setImportProblem(
            tr("Название товара длиннее %1 символов обрезано до %1 (строка %2, всего названий: %3)")
                .arg(NameSize)
                .arg(firstCutLine)
                .arg(cutNames));
}

// Gives the columns their editors and first widths. The delegates get the view as parent because a
// view does not take ownership of them. AskPrice and Used have none, being check boxes.
void Korvel25ModelCommodities::setupView(QTableView *view)
{
    view->setItemDelegateForColumn(Name, new StringItemDelegate(NameSize, nullptr, false, view));
    view->setItemDelegateForColumn(Barcode, new StringItemDelegate(20, barcodeValidator, false, view));
    // The upper limit is 1099511627775 kopecks, 13 digits, so a price within it fits the 16 digits
    // of the record.
    view->setItemDelegateForColumn(Price, new DoubleItemDelegate(0, 10995116277.75, view));
    view->setItemDelegateForColumn(Department, new NumberItemDelegate(0, 5, view));
    view->setItemDelegateForColumn(TaxSystem, new ListItemDelegate(taxSystems(), view));
    view->setItemDelegateForColumn(TaxNumber, new ListItemDelegate(taxes(), view));
    view->setItemDelegateForColumn(PaymentSubject, new ListItemDelegate(paymentSubjects(), view));
    view->setItemDelegateForColumn(PaymentMethod, new ListItemDelegate(paymentMethods(), view));
    view->setItemDelegateForColumn(SupplierNumber, new NumberItemDelegate(0, 16, view));
    view->setItemDelegateForColumn(UnitNumber, new NumberItemDelegate(0, 16, view));
    view->setItemDelegateForColumn(Marking, new ListItemDelegate(markingTypes(), view));

    QHeaderView *header = view->horizontalHeader();
    // Sizes all columns by content once; the fixed widths below must come after it or they would
    // be overwritten.
    header->resizeSections(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Name, QHeaderView::Interactive);
    header->resizeSection(Name, 200);
    header->resizeSection(Price, 100);
    header->resizeSection(TaxSystem, 200);
    header->resizeSection(TaxNumber, 150);
    fitColumnsOnFirstRows(view, {Name, Price, TaxSystem, TaxNumber});
}
