// The emulated platform 2.5 device: its numbered tables through the raw
// setting calls of the real loader.
#include "driver/driverhelpers.h"
#include "driver/kdrv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Returns the code of the DriverException that the call throws, or 0 if it returns normally. A
// check for 7, 8 or 75 therefore also fails when the call succeeds. An exception of another type
// is not caught here and goes on to the test framework.
int failureCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DriverException &e) {
        return e.code();
    }
    return 0;
}

// Russian letters and ASCII in code page 866 (the device's names use no other).
QByteArray cp866(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The lower case alphabet lies in two pieces in this code page, hence two ranges: "М"
        // U+041C gives 0x80 + 0x0C = 0x8C, while "р" U+0440 starts again at 0xE0. A character
        // outside the branches adds no byte, so the result would be shorter than the text.
        if (u < 0x80)
            bytes.append(static_cast<char>(u));
        else if (u >= 0x0410 && u <= 0x043F)
            bytes.append(static_cast<char>(0x80 + (u - 0x0410)));
        else if (u >= 0x0440 && u <= 0x044F)
            bytes.append(static_cast<char>(0xE0 + (u - 0x0440)));
        else if (u == 0x0401)
            bytes.append(static_cast<char>(0xF0));
        else if (u == 0x0451)
            bytes.append(static_cast<char>(0xF1));
    }
    return bytes;
}

// Fills a name with spaces to the 128 bytes it takes at the start of a goods record. The name must
// already be in the code page and no longer than 128 bytes, as nothing is cut.
QByteArray padded(const QByteArray &name)
{
    return name + QByteArray(128 - name.size(), ' ');
}

} // namespace

// Qt Test runs each private slot as a test, with init and cleanup around every data row, and feeds
// it from the slot of the same name ending in _data. No test depends on what another one wrote.
class TestEmulator25 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void goodsRecords_data();
    void goodsRecords();
    void goodsRecordRoundTrip();
    void goodsRecordRefused_data();
    void goodsRecordRefused();
    void fieldSizes_data();
    void fieldSizes();
    void fieldSizeOfEmptyGoodsTable_data();
    void fieldSizeOfEmptyGoodsTable();
    void settingsFields_data();
    void settingsFields();
    void settingsFieldRefused_data();
    void settingsFieldRefused();
    void users();
    void suppliersAndUnits();
    void otherTablesAndCalls();

private:
    // Declared before drv so that, even without cleanup, the loader is destroyed before the
    // directory that holds its data file.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Kdrv> drv;
    // Opens a device on device.json in dir. Inside this class the name hides QObject::connect.
    void connect(int recordLength = 157);
    QVariant read(uint table, uint row, uint field, uint kind);
    void write(uint table, uint row, uint field, uint kind, const QVariant &value);
    // Reads a whole goods record: field 0 of table 1, as bytes.
    QByteArray goods(uint row) { return read(1, row, 0, 0).toByteArray(); }
    int fieldSize(uint table, uint field);
};

// Data written earlier in the same test is found again, because the file name stays the same. When
// reconnecting, reset drv first: the assignment below builds the new loader before it destroys the
// old one, and both would then share the file.
void TestEmulator25::connect(int recordLength)
{
    const QJsonObject settings{{"dataFile", dir->filePath("device.json")},
                               {"platform", "2.5"},
                               {"recordLength", recordLength},
                               {"delayMs", 0}};
    drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    driverApplySettings(*drv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*drv);
}

// Table, row, field and kind go in as parameters, and the answer comes back in 65621. The kind
// decides how it is fetched: 0 as bytes, 1 and 2 as an integer, anything above as text.
QVariant TestEmulator25::read(uint table, uint row, uint field, uint kind)
{
    setDriverParams(*drv, {{65618, table}, {65619, row}, {65620, field}, {65759, kind}});
    driverReadSettingRaw(*drv);
    if (kind == 0)
        return driverParamBytes(*drv, 65621);
    if (kind <= 2)
        return driverParamInt(*drv, 65621);
    return driverParamString(*drv, 65621);
}

// Passes the value in 65621, the parameter that read() takes its answer from. The variant goes in
// as given, so a test can send a value whose type does not match the kind.
void TestEmulator25::write(uint table, uint row, uint field, uint kind, const QVariant &value)
{
    setDriverParams(*drv, {{65618, table}, {65619, row}, {65620, field}, {65759, kind}, {65621, value}});
    driverWriteSettingRaw(*drv);
}

// Asks for the description of a field instead of its contents: 65587 set to 1 selects this query,
// and the size arrives in 65760. No row is given.
int TestEmulator25::fieldSize(uint table, uint field)
{
    setDriverParams(*drv, {{65587, 1u}, {65618, table}, {65620, field}});
    driverQueryData(*drv);
    return driverParamInt(*drv, 65760);
}

// A new directory has no device.json, so each data row starts from the emulator's own initial
// data.
void TestEmulator25::init()
{
    dir = std::make_unique<QTemporaryDir>();
    connect();
}

// The loader goes first, since its data file lies in the directory that is deleted next.
void TestEmulator25::cleanup()
{
    drv.reset();
    dir.reset();
}

void TestEmulator25::goodsRecords_data()
{
    QTest::addColumn<int>("length");
    QTest::addRow("extended") << 157;
    QTest::addRow("basic") << 152;
}

void TestEmulator25::goodsRecords()
{
    QFETCH(int, length);
    // init has already opened a 157-byte device; it is closed before the same file is opened with
    // the length under test.
    drv.reset();
    connect(length);
    const QByteArray first = goods(1);
    QCOMPARE(first.size(), length);
    QCOMPARE(first.left(128),
             padded(cp866(QStringLiteral("Молоко пастеризованное 3,2% 930 мл \"Простоквашино\""))));
    // Byte 147 is the fourth of the eight bytes that follow the name (0 to 127), the barcode (128
    // to 135) and the price (136 to 143).
    QCOMPARE(static_cast<uchar>(first.at(147)), uchar(0)); // in use
    // The short record ends at byte 151, so only the long one has these last five bytes.
    if (length == 157)
        QCOMPARE(first.mid(152), QByteArray::fromHex("444dffffff")); // GS1
    // The demo goods base ends at record 260: record 261 answers 75.
    QCOMPARE(goods(260).size(), length);
    QCOMPARE(failureCode([&] { goods(261); }), 75);
}

void TestEmulator25::goodsRecordRoundTrip()
{
    // "Сыр №1 $5": "№" is 0x24 and "$" 0xFC in this code page.
    QByteArray record = padded(QByteArray::fromHex("91ebe0202431") + " " + QByteArray::fromHex("fc35"));
    // Eight bytes hold sixteen decimal digits, two per byte, so a 13-digit barcode gets three
    // zeros in front.
    record += QByteArray::fromHex("0004601234567890"); // barcode
    // The price is packed decimal too: the last byte 0x29 means 29, not 41.
    record += QByteArray::fromHex("0000000000000029"); // 29 kopecks
    // The flags are the fourth byte here, which is offset 147 of the record.
    record += QByteArray::fromHex("0102030105040607"); // tax system .. supplier, flags 0x01
    record += QByteArray::fromHex("444dffffff");       // marking GS1, reserved
    write(1, 3, 0, 0, record);
    QCOMPARE(goods(3), record);

    // Written past the end, the table grows; the gap is a record not in use.
    write(1, 262, 0, 0, record);
    QCOMPARE(goods(262), record);
    // Writing row 262 after 260 records also creates row 261. It can be read, but its flags are
    // 0xFF, while row 263 still answers 75.
    QCOMPARE(static_cast<uchar>(goods(261).at(147)), uchar(0xFF));
    QCOMPARE(failureCode([&] { goods(263); }), 75);

    // The record survives a reconnect, and a 152-byte device answers the same
    // record without marking and reserve.
    drv.reset();
    connect(152);
    QCOMPARE(goods(3), record.left(152));
}

void TestEmulator25::goodsRecordRefused_data()
{
    QTest::addColumn<uint>("row");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QVariant>("value");
    // 128 + 8 + 8 + 8 + 5 = 157 bytes, the length the default device expects. The byte rows below
    // cut it, spoil one byte of it or send it to a row out of range.
    const QByteArray good = padded("Test") + QByteArray(8, '\0') + QByteArray(8, '\0') + QByteArray(8, '\1') +
                            QByteArray(5, '\0');
    QTest::addRow("156 bytes") << 1u << 0u << QVariant(good.left(156));
    QTest::addRow("152 bytes to a 157-byte device") << 1u << 0u << QVariant(good.left(152));
    QTest::addRow("as text") << 1u << 3u << QVariant(QStringLiteral("Test"));
    QTest::addRow("text with byte kind") << 1u << 0u << QVariant(QStringLiteral("Test"));
    QByteArray badPrice = good;
    // Offset 140 falls inside the price, and 0xAB consists of two half-bytes above 9, which are
    // not decimal digits.
    badPrice[140] = static_cast<char>(0xAB);
    QTest::addRow("price not BCD") << 1u << 0u << QVariant(badPrice);
    QTest::addRow("row 0") << 0u << 0u << QVariant(good);
    QTest::addRow("row 10001") << 10001u << 0u << QVariant(good);
}

void TestEmulator25::goodsRecordRefused()
{
    QFETCH(uint, row);
    QFETCH(uint, kind);
    QFETCH(QVariant, value);
    // Kept to show that a refused write leaves the stored record as it was.
    const QByteArray before = goods(1);
    QCOMPARE(failureCode([&] { write(1, row, 0, kind, value); }), 7);
    QVERIFY(!drv->error_description().isEmpty());
    QCOMPARE(goods(1), before);
    // The table must not have grown either, as it does for an accepted write past its end.
    QCOMPARE(failureCode([&] { goods(261); }), 75);
}

// The device describes its fields: the goods record, byte and text fields
// by their length, integers as 4 bytes. 0 in `size`: refused with `code`.
void TestEmulator25::fieldSizes_data()
{
    QTest::addColumn<int>("recordLength");
    QTest::addColumn<uint>("table");
    QTest::addColumn<uint>("field");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("code");
    QTest::addRow("goods, 157") << 157 << 1u << 0u << 157 << 0;
    QTest::addRow("goods, 152") << 152 << 1u << 0u << 152 << 0;
    QTest::addRow("MAC address") << 157 << 2u << 87u << 6 << 0;
    QTest::addRow("setting text") << 157 << 2u << 59u << 1 << 0;
    QTest::addRow("setting integer") << 157 << 2u << 1u << 4 << 0;
    QTest::addRow("user name") << 157 << 3u << 2u << 42 << 0;
    QTest::addRow("supplier name") << 157 << 23u << 2u << 240 << 0;
    QTest::addRow("unit name") << 157 << 24u << 1u << 16 << 0;
    // Goods records are addressed only as a whole, through field 0. A wrong field answers 7, and a
    // table the device does not have answers 8.
    QTest::addRow("goods field 1") << 157 << 1u << 1u << 0 << 7;
    QTest::addRow("setting 156") << 157 << 2u << 156u << 0 << 7;
    QTest::addRow("table 5") << 157 << 5u << 1u << 0 << 8;
}

void TestEmulator25::fieldSizes()
{
    QFETCH(int, recordLength);
    QFETCH(uint, table);
    QFETCH(uint, field);
    QFETCH(int, size);
    QFETCH(int, code);
    drv.reset();
    connect(recordLength);
    // A size of 0 marks a refused row. There fieldSize throws, so it has to run inside
    // failureCode.
    if (size > 0)
        QCOMPARE(fieldSize(table, field), size);
    else
        QCOMPARE(failureCode([&] { fieldSize(table, field); }), code);
    // The ordinary device query is still kind 0.
    setDriverParam(*drv, 65587, 0u);
    driverQueryData(*drv);
    QCOMPARE(driverParamInt(*drv, 65544), 72);
}

// An empty goods table has no record to measure; its field is still described.
void TestEmulator25::fieldSizeOfEmptyGoodsTable_data()
{
    QTest::addColumn<int>("recordLength");
    QTest::addRow("152") << 152;
    QTest::addRow("157") << 157;
}

void TestEmulator25::fieldSizeOfEmptyGoodsTable()
{
    QFETCH(int, recordLength);
    drv.reset();
    // QFile::copy does not overwrite, so an existing data file has to go first, and the device
    // must be closed before its file is replaced.
    QFile::remove(dir->filePath("device.json"));
    QVERIFY(
        QFile::copy(QStringLiteral(TEST_DATA_DIR "/goods25-emptydevice.json"), dir->filePath("device.json")));
    connect(recordLength);
    // Shows that the table really is empty, so the size below cannot come from a stored record.
    QCOMPARE(failureCode([&] { goods(1); }), 75);
    QCOMPARE(fieldSize(1, 0), recordLength);

    // A 5.0 device has no numbered tables to describe.
    drv.reset();
    // Without a "platform" entry the emulator acts as a 5.0 device. It gets its own data file,
    // apart from the 2.5 one.
    const QJsonObject settings{{"dataFile", dir->filePath("device50.json")}, {"delayMs", 0}};
    drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    driverApplySettings(*drv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*drv);
    QCOMPARE(failureCode([&] { fieldSize(1, 0); }), 8);
}

void TestEmulator25::settingsFields_data()
{
    QTest::addColumn<uint>("field");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("readBack");
    QTest::addRow("number") << 1u << 1u << QVariant(1) << QVariant(qint64(2)) << QVariant(2);
    QTest::addRow("list") << 85u << 1u << QVariant(2) << QVariant(qint64(0)) << QVariant(0);
    // An integer field accepts digits as text but keeps only the number, so "0042" comes back as
    // 42. The user password in users() keeps its zeros.
    QTest::addRow("access password as text")
        << 23u << 2u << QVariant(30) << QVariant(QStringLiteral("0042")) << QVariant(42);
    QTest::addRow("date") << 53u << 2u << QVariant(300325) << QVariant(qint64(150325)) << QVariant(150325);
    // 4294967295 is the largest 32-bit unsigned value. The integer getter returns the same bits as
    // a signed number, so the expected value is -1.
    QTest::addRow("large number") << 128u << 1u << QVariant(32768) << QVariant(qint64(4294967295LL))
                                  << QVariant(int(4294967295u));
    QTest::addRow("reserved") << 100u << 1u << QVariant(0) << QVariant(qint64(7)) << QVariant(7);
    QTest::addRow("text") << 59u << 3u << QVariant(QStringLiteral("-")) << QVariant(QStringLiteral("*"))
                          << QVariant(QStringLiteral("*"));
    QTest::addRow("IPv4") << 88u << 0u << QVariant(QByteArray::fromHex("c0a80064"))
                          << QVariant(QByteArray::fromHex("0a000001"))
                          << QVariant(QByteArray::fromHex("0a000001"));
    QTest::addRow("MAC") << 87u << 0u << QVariant(QByteArray::fromHex("001a2b3c4d5e"))
                         << QVariant(QByteArray::fromHex("0a0b0c0d0e0f"))
                         << QVariant(QByteArray::fromHex("0a0b0c0d0e0f"));
}

void TestEmulator25::settingsFields()
{
    QFETCH(uint, field);
    QFETCH(uint, kind);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, written);
    QFETCH(QVariant, readBack);
    QCOMPARE(read(2, 1, field, kind), initial);
    write(2, 1, field, kind, written);
    QCOMPARE(read(2, 1, field, kind), readBack);
    // Settings are committed before the reconnect, and the last read then checks the stored value.
    // The goods, supplier and unit tests reconnect without this call.
    driverCommitSettings(*drv);
    drv.reset();
    connect();
    QCOMPARE(read(2, 1, field, kind), readBack);
}

void TestEmulator25::settingsFieldRefused_data()
{
    QTest::addColumn<uint>("row");
    QTest::addColumn<uint>("field");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QVariant>("value");
    // Address fields take bytes of their exact length, four for field 88 and six for field 87; an
    // integer kind is refused.
    QTest::addRow("IPv4 as integer") << 1u << 88u << 2u << QVariant(qint64(1));
    QTest::addRow("IPv4 of five bytes") << 1u << 88u << 0u << QVariant(QByteArray(5, '\1'));
    QTest::addRow("MAC of four bytes") << 1u << 87u << 0u << QVariant(QByteArray(4, '\1'));
    QTest::addRow("two characters") << 1u << 59u << 3u << QVariant(QStringLiteral("ab"));
    QTest::addRow("integer as text kind") << 1u << 1u << 3u << QVariant(QStringLiteral("1"));
    QTest::addRow("letters for a number") << 1u << 1u << 1u << QVariant(QStringLiteral("один"));
    QTest::addRow("unknown kind") << 1u << 1u << 5u << QVariant(qint64(1));
    QTest::addRow("field 0") << 1u << 0u << 1u << QVariant(qint64(1));
    QTest::addRow("field 156") << 1u << 156u << 1u << QVariant(qint64(1));
    // The settings table has a single row, and row 2 is refused with 7, not with the 75 that a
    // read past the end of the other tables gives.
    QTest::addRow("row 2") << 2u << 1u << 1u << QVariant(qint64(1));
}

void TestEmulator25::settingsFieldRefused()
{
    QFETCH(uint, row);
    QFETCH(uint, field);
    QFETCH(uint, kind);
    QFETCH(QVariant, value);
    QCOMPARE(failureCode([&] { write(2, row, field, kind, value); }), 7);
    QVERIFY(!drv->error_description().isEmpty());
    // Field 1 must still hold its initial value 1 after the refusal.
    QCOMPARE(read(2, 1, 1, 1).toInt(), 1);
}

void TestEmulator25::users()
{
    // 30 users: cashiers, the administrator (29) and the system administrator (30).
    QCOMPARE(read(3, 29, 2, 3).toString(), QStringLiteral("Администратор"));
    QCOMPARE(read(3, 30, 1, 2).toInt(), 30);
    QCOMPARE(failureCode([&] { read(3, 31, 1, 2); }), 75);
    // Unlike the goods table, the user table does not grow: a write past row 30 is refused with
    // the same code as a read.
    QCOMPARE(failureCode([&] { write(3, 31, 2, 3, QStringLiteral("Лишний")); }), 75);

    // The password is taken and given as its digits, leading zeros kept.
    write(3, 2, 1, 2, QStringLiteral("0012"));
    // read() would fetch kind 2 as an integer and turn "0012" into 12, so the parameters are set
    // by hand and the answer is taken as text.
    setDriverParams(*drv, {{65618, 3u}, {65619, 2u}, {65620, 1u}, {65759, 2u}});
    driverReadSettingRaw(*drv);
    QCOMPARE(driverParamString(*drv, 65621), QStringLiteral("0012"));
    QCOMPARE(failureCode([&] { write(3, 2, 1, 2, QStringLiteral("12a")); }), 7);
    QCOMPARE(failureCode([&] { write(3, 2, 1, 2, QStringLiteral("123456789")); }), 7);

    // 42 is the size fieldSizes expects for this field. One letter takes one byte in the device's
    // code page, so 42 letters just fit and 43 are refused.
    write(3, 2, 2, 3, QString(42, QChar(0x0416)));
    QCOMPARE(read(3, 2, 2, 3).toString(), QString(42, QChar(0x0416)));
    QCOMPARE(failureCode([&] { write(3, 2, 2, 3, QString(43, QChar(0x0416))); }), 7);
    // Kind 4 is accepted for writing this field, and the value is read back as text with kind 3.
    write(3, 2, 3, 4, QStringLiteral("500100732259"));
    QCOMPARE(read(3, 2, 3, 3).toString(), QStringLiteral("500100732259"));
    // The name field is text: an integer kind is refused.
    QCOMPARE(failureCode([&] { read(3, 2, 2, 2); }), 7);
}

void TestEmulator25::suppliersAndUnits()
{
    QCOMPARE(read(23, 1, 2, 3).toString(), QStringLiteral("ООО \"Молочный двор\""));
    QCOMPARE(read(23, 1, 1, 3).toString().size(), 10);
    // Row 16 exists but has no name yet, so it reads as empty text; row 17 is past the end and
    // answers 75.
    QCOMPARE(read(23, 16, 2, 3).toString(), QString());
    QCOMPARE(failureCode([&] { read(23, 17, 1, 3); }), 75);
    write(23, 16, 3, 3, QStringLiteral("+7 (999) 000-00-00"));
    QCOMPARE(read(23, 16, 3, 3).toString(), QStringLiteral("+7 (999) 000-00-00"));
    QCOMPARE(failureCode([&] { write(23, 16, 1, 3, QStringLiteral("1234567890123")); }), 7);
    QCOMPARE(failureCode([&] { write(23, 16, 4, 3, QStringLiteral("x")); }), 7);

    QCOMPARE(read(24, 2, 1, 3).toString(), QStringLiteral("кг"));
    write(24, 16, 1, 3, QStringLiteral("бухта"));
    QCOMPARE(read(24, 16, 1, 3).toString(), QStringLiteral("бухта"));
    QCOMPARE(failureCode([&] { read(24, 17, 1, 3); }), 75);
    // The reconnect shows that the supplier phone and the unit name written above were stored in
    // the data file.
    drv.reset();
    connect();
    QCOMPARE(read(24, 16, 1, 3).toString(), QStringLiteral("бухта"));
    QCOMPARE(read(23, 16, 3, 3).toString(), QStringLiteral("+7 (999) 000-00-00"));
}

void TestEmulator25::otherTablesAndCalls()
{
    QCOMPARE(failureCode([&] { read(5, 1, 1, 1); }), 8);
    // A field never set is refused, not guessed.
    Kdrv fresh(QStringLiteral(EMULATOR_DIR));
    driverApplySettings(fresh, QStringLiteral("{\"platform\":\"2.5\",\"delayMs\":0,\"dataFile\":\"%1\"}")
                                   .arg(dir->filePath("other.json")));
    driverOpen(fresh);
    QCOMPARE(failureCode([&] { driverReadSettingRaw(fresh); }), 7);
    // Table requests belong to 5.0 devices.
    setDriverParams(*drv, {{65668, 11u}, {65646, 201u}, {65843, 41u}, {65666, 49u}, {65557, 0u}});
    QCOMPARE(failureCode([&] { driverBeginReadRecords(*drv); }), 8);
    driverReadModelFlags(*drv);
    QVERIFY(!driverParamBool(*drv, 65736));
}

// The tests need no window system, so the main function creates a QCoreApplication. The moc output
// is included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestEmulator25)
#include "tst_emulator25.moc"
