// The emulated platform 5.0 device: its table requests through the real
// loader, with the answer counts and types the table models read.
#include "driver/driverhelpers.h"
#include "driver/kdrv.h"
#include "rawtablerequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Shorthand for a request to group 41, which holds the table commands. Each letter of types stands
// for one expected answer, in order: s a text, d a double, i an integer. Writes leave types empty
// because they read no answers back.
QVariantList tables(Kdrv &drv, uint command, const QVariantList &arguments, const QByteArray &types = {})
{
    return rawTableRequest(drv, 41, command, arguments, types);
}

// Runs the call and turns the driver's exception into its code, so a refusal can be compared like
// any value. The result 0 means no DriverException was thrown; an exception of another type passes
// through and fails the test.
int failureCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DriverException &e) {
        return e.code();
    }
    return 0;
}

// The 17 answers of command 65: the barcode, the price, then 15 integers. Index 11 is the name
// flag, which command 97 does not take, so the two layouts shift against each other. Counting the
// record number as written[0], written[11] is read at index 10, but written[12] at index 12.
const QByteArray goodsTypes = "sdiiiiiiiiiiiiiii";

} // namespace

// QTest runs init() and cleanup() around every test function and every data row, so each starts
// from a new device file and no test sees another's writes. A slot ending in _data fills the rows
// for the slot of the same name.
class TestEmulator50 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tableInformation_data();
    void tableInformation();
    void goodsRecordRoundTrip();
    void goodsNameRoundTrip();
    void readsPastTheEnd_data();
    void readsPastTheEnd();
    void listTexts_data();
    void listTexts();
    void users();
    void defaultCommodity();
    void defragmentation();
    void goodsCapacity();
    void resetAndFinish();
    void badRequests_data();
    void badRequests();
    void answersAreSteppedOnce();

private:
    std::unique_ptr<QTemporaryDir> dir;
    // Declared after dir, so it is also destroyed first: the driver goes before the directory that
    // holds its data file.
    std::unique_ptr<Kdrv> drv;
    // Hides QObject::connect inside this class; a signal connection here would have to name
    // QObject explicitly.
    void connect(const QJsonObject &extra = {});
};

// Starts a driver on the data file in dir. The file belongs to the directory and not to the
// driver, so calling this again within one test reopens the same device with what was written
// before. Callers drop the old driver first, so that two do not exist at once.
void TestEmulator50::connect(const QJsonObject &extra)
{
    QJsonObject settings{{"dataFile", dir->filePath("device.json")}, {"platform", "5.0"}, {"delayMs", 0}};
    // Inserted after the defaults, so a key in extra replaces the default of the same name.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        settings.insert(it.key(), it.value());
    drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    // The settings go in before the open, so the connection starts with the right data file,
    // platform and limits.
    driverApplySettings(*drv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*drv);
}

void TestEmulator50::init()
{
    dir = std::make_unique<QTemporaryDir>();
    connect();
}

void TestEmulator50::cleanup()
{
    // The driver is released before the directory, whose destructor deletes the data file.
    drv.reset();
    dir.reset();
}

void TestEmulator50::tableInformation_data()
{
    QTest::addColumn<uint>("list");
    QTest::addColumn<int>("count");
    // The u suffix matters: QTest checks each value against its column's type, and a plain 0 is an
    // int, not a uint.
    QTest::addRow("goods") << 0u << 320;
    QTest::addRow("suppliers") << 1u << 16;
    QTest::addRow("units") << 2u << 16;
    QTest::addRow("agents") << 3u << 16;
}

void TestEmulator50::tableInformation()
{
    QFETCH(uint, list);
    QFETCH(int, count);
    // Command 49 gives four answers. The tests use three: index 0 repeats the list number, index 1
    // is the capacity and index 3 is the number of records present.
    const QVariantList answers = tables(*drv, 49, {list}, "iiii");
    QCOMPARE(answers.at(0).toUInt(), list);
    QCOMPARE(answers.at(3).toInt(), count);
}

void TestEmulator50::goodsRecordRoundTrip()
{
    // Demo record 1 is a marked dairy product in use.
    const QVariantList first = tables(*drv, 65, {1u}, goodsTypes);
    QVERIFY(first.at(0).toString().startsWith(QStringLiteral("46")));
    QVERIFY(first.at(1).toDouble() > 0);
    QCOMPARE(first.at(9).toInt(), 19780); // marking
    QCOMPARE(first.at(10).toInt(), 0);    // flags: in use
    QCOMPARE(first.at(11).toInt(), 1);    // it has a name

    // The write arguments as the goods table sends them: n, barcode, price in
    // kopecks as a double (not always whole after × 100), then integers.
    const QVariantList written{5u,
                               QStringLiteral("4601234567890"),
                               29.000000000000004,
                               2u,
                               6u,
                               3u,
                               4u,
                               7u,
                               12u,
                               16u,
                               0u,
                               129u,
                               255u,
                               41u,
                               1u,
                               2u,
                               16u};
    tables(*drv, 97, written);
    const QVariantList read = tables(*drv, 65, {5u}, goodsTypes);
    // The flag at index 11 is taken from the read itself, since the write has no argument for it.
    // The rest must match what was written, with the price as a whole 29.0.
    const QVariantList expected{
        QStringLiteral("4601234567890"), 29.0, 2, 6, 3, 4, 7, 12, 16, 0, 129, read.at(11), 255, 41, 1, 2, 16};
    QCOMPARE(read, expected);

    // Past the end the table grows; the gap reads as the empty record.
    const int count = tables(*drv, 49, {0u}, "iiii").at(3).toInt();
    QVariantList beyond = written;
    // With 320 demo records this writes number 323, so 321 and 322 come into being unwritten.
    // Number 321 is the one read below.
    beyond[0] = uint(count + 3);
    tables(*drv, 97, beyond);
    QCOMPARE(tables(*drv, 49, {0u}, "iiii").at(3).toInt(), count + 3);
    const QVariantList gap = tables(*drv, 65, {uint(count + 1)}, goodsTypes);
    // The empty record is not all zeros: indexes 3 to 5 hold 1, index 6 holds 4 and index 10 holds
    // 255. The name flag at 11 is 0.
    QCOMPARE(gap, (QVariantList{QString(), 0.0, 0, 1, 1, 1, 4, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}));
}

// The capacity comes from the settings: reported by 49, enforced by 97 and 98.
void TestEmulator50::goodsCapacity()
{
    QCOMPARE(tables(*drv, 49, {0u}, "iiii").at(1).toInt(), 10000);
    // A capacity is passed only when connecting, so the driver is replaced. The same data file is
    // opened again.
    drv.reset();
    connect({{"goodsCapacity", 400}});
    QCOMPARE(tables(*drv, 49, {0u}, "iiii").at(1).toInt(), 400);
    QVariantList record{400u, QString(), 100.0, 1u, 1u, 1u, 1u, 4u, 0u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 0u};
    // Number 400 is the last one allowed, so the table grows from 320 to exactly its capacity.
    tables(*drv, 97, record);
    QCOMPARE(tables(*drv, 49, {0u}, "iiii").at(3).toInt(), 400);
    record[0] = 401u;
    QCOMPARE(failureCode([&] { tables(*drv, 97, record); }), 7);
    // The name write checks the record number against the capacity too, so a text cannot be used
    // to grow the table past it.
    QCOMPARE(failureCode([&] { tables(*drv, 98, {0u, 401u, 1030u, QStringLiteral("Хлеб")}); }), 7);
}

void TestEmulator50::goodsNameRoundTrip()
{
    const QString name = QStringLiteral("Сыр «Пошехонский» 45%, весовой — проверка");
    // Command 98 takes the list, the record number, the tag and the text. Command 66 takes the
    // same first three to read it back.
    tables(*drv, 98, {0u, 7u, 1030u, name});
    QCOMPARE(tables(*drv, 66, {0u, 7u, 1030u}, "s").at(0).toString(), name);
    QCOMPARE(tables(*drv, 65, {7u}, goodsTypes).at(11).toInt(), 1);
    // An empty name removes it: the name flag drops and the read answers 256.
    tables(*drv, 98, {0u, 7u, 1030u, QString()});
    QCOMPARE(tables(*drv, 65, {7u}, goodsTypes).at(11).toInt(), 0);
    QCOMPARE(failureCode([&] { tables(*drv, 66, {0u, 7u, 1030u}, "s"); }), 256);
    // 128 characters fit, 129 do not.
    tables(*drv, 98, {0u, 7u, 1030u, QString(128, QLatin1Char('x'))});
    QCOMPARE(failureCode([&] { tables(*drv, 98, {0u, 7u, 1030u, QString(129, QLatin1Char('x'))}); }), 7);
}

void TestEmulator50::readsPastTheEnd_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QByteArray>("types");
    // The demo table ends at 320, so 321 is the first number with nothing behind it.
    QTest::addRow("goods record") << 65u << QVariantList{321u} << goodsTypes;
    QTest::addRow("goods name") << 66u << QVariantList{0u, 321u, 1030u} << QByteArray("s");
    // From here on some rows name places inside their list that merely hold no text. A missing
    // text and a missing record give the same code.
    QTest::addRow("empty record's name") << 66u << QVariantList{0u, 38u, 1030u} << QByteArray("s");
    QTest::addRow("unnamed unit") << 66u << QVariantList{2u, 12u, 1197u} << QByteArray("s");
    QTest::addRow("unit 17") << 66u << QVariantList{2u, 17u, 1197u} << QByteArray("s");
    QTest::addRow("supplier without phone") << 66u << QVariantList{1u, 10u, 1171u} << QByteArray("s");
}

void TestEmulator50::readsPastTheEnd()
{
    QFETCH(uint, command);
    QFETCH(QVariantList, arguments);
    QFETCH(QByteArray, types);
    // Code 256 says there is nothing to read, which differs from 7 for a malformed request: record
    // 321 answers 256, record 0 answers 7.
    QCOMPARE(failureCode([&] { tables(*drv, command, arguments, types); }), 256);
}

void TestEmulator50::listTexts_data()
{
    QTest::addColumn<uint>("list");
    QTest::addColumn<uint>("tag");
    // The longest text accepted for the tag, in characters.
    QTest::addColumn<int>("limit");
    QTest::addRow("unit name") << 2u << 1197u << 16;
    QTest::addRow("supplier name") << 1u << 1225u << 256;
    QTest::addRow("supplier INN") << 1u << 1226u << 12;
    QTest::addRow("supplier phone") << 1u << 1171u << 19;
    QTest::addRow("transfer operator phone") << 3u << 1075u << 19;
    QTest::addRow("agent operation") << 3u << 1044u << 256;
    QTest::addRow("agent phone") << 3u << 1073u << 19;
    QTest::addRow("acceptor phone") << 3u << 1074u << 19;
    QTest::addRow("transfer operator name") << 3u << 1026u << 64;
    QTest::addRow("transfer operator address") << 3u << 1005u << 256;
    QTest::addRow("transfer operator INN") << 3u << 1016u << 12;
}

void TestEmulator50::listTexts()
{
    QFETCH(uint, list);
    QFETCH(uint, tag);
    QFETCH(int, limit);
    // This letter takes two bytes in UTF-8, so a limit counted in bytes would refuse the text: 16
    // characters would be 32 bytes. It also shows that the phone and INN tags limit the length
    // without insisting on digits.
    const QString text = QString(limit, QChar(0x0416));
    tables(*drv, 98, {list, 16u, tag, text});
    QCOMPARE(tables(*drv, 66, {list, 16u, tag}, "s").at(0).toString(), text);
    QCOMPARE(failureCode([&] { tables(*drv, 98, {list, 16u, tag, text + QLatin1Char('x')}); }), 7);
    // Writing to entry 17 is refused with 7, while reading it answers 256. Unlike the goods table,
    // these lists do not grow past 16 on a write.
    QCOMPARE(failureCode([&] { tables(*drv, 98, {list, 17u, tag, text}); }), 7);
    // A tag of another list is refused.
    QCOMPARE(failureCode([&] { tables(*drv, 98, {list, 1u, 1030u, text}); }), 7);
    // The written text stays after a reconnect.
    drv.reset();
    connect();
    QCOMPARE(tables(*drv, 66, {list, 16u, tag}, "s").at(0).toString(), text);
}

void TestEmulator50::users()
{
    // The five answers are the user's number, three texts and the role.
    const QVariantList first = tables(*drv, 68, {1u}, "isssi");
    QCOMPARE(first.at(0).toInt(), 1);
    QVERIFY(!first.at(1).toString().isEmpty());
    QCOMPARE(first.at(4).toInt(), 2); // an administrator

    // The demo device has eight users; the ninth read answers 26.
    for (uint n = 1; n <= 8; ++n)
        tables(*drv, 68, {n}, "isssi");
    // A user who does not exist has a code of its own, 26, not the 256 of the goods and text
    // reads.
    QCOMPARE(failureCode([&] { tables(*drv, 68, {9u}, "isssi"); }), 26);

    tables(*drv, 100,
           {3u, QStringLiteral("  Петров П. П. "), QStringLiteral("770100000001"), QStringLiteral(" 12 "),
            quint64(1)});
    // Texts come back exactly as written; trimming is the table's business.
    QCOMPARE(tables(*drv, 68, {3u}, "isssi"),
             (QVariantList{3, QStringLiteral("  Петров П. П. "), QStringLiteral("770100000001"),
                           QStringLiteral(" 12 "), 1}));

    // Writing user 10 adds users 9 (empty) and 10; 31 and role 4 are refused.
    tables(*drv, 100, {10u, QStringLiteral("Десятый"), QString(), QStringLiteral("1"), 1u});
    // User 9 was never written but lies below 10, so it now reads as an empty user instead of
    // failing with 26.
    QCOMPARE(tables(*drv, 68, {9u}, "isssi").at(1).toString(), QString());
    QCOMPARE(failureCode([&] { tables(*drv, 68, {11u}, "isssi"); }), 26);
    QCOMPARE(failureCode([&] {
                 tables(*drv, 100, {31u, QStringLiteral("x"), QString(), QStringLiteral("1"), 1u});
             }),
             7);
    // User 2 exists and the other values are acceptable, so the refusal comes from role 4 alone.
    QCOMPARE(failureCode([&] {
                 tables(*drv, 100, {2u, QStringLiteral("x"), QString(), QStringLiteral("1"), 4u});
             }),
             7);
    // Here the third text is at fault, with nine characters.
    QCOMPARE(failureCode([&] {
                 tables(*drv, 100, {2u, QStringLiteral("x"), QString(), QStringLiteral("123456789"), 1u});
             }),
             7);
}

void TestEmulator50::defaultCommodity()
{
    // Group 40 reuses the numbers 68 and 100 for a single record of five values, so unlike the
    // user commands of group 41 they take no record number.
    QCOMPARE(rawTableRequest(*drv, 40, 68, {}, "iiiii"), (QVariantList{1, 1, 1, 1, 4}));
    rawTableRequest(*drv, 40, 100, {2u, 6u, 3u, 4u, 1u}, {});
    QCOMPARE(rawTableRequest(*drv, 40, 68, {}, "iiiii"), (QVariantList{2, 6, 3, 4, 1}));
    // A write must carry all five values; four are refused as a whole.
    QCOMPARE(failureCode([&] { rawTableRequest(*drv, 40, 100, {2u, 6u, 3u, 4u}, {}); }), 7);
    // Command 49 exists in group 41 only. An unknown command in a known group answers 8, while an
    // unknown group answers 7.
    QCOMPARE(failureCode([&] { rawTableRequest(*drv, 40, 49, {0u}, "iiii"); }), 8);
}

void TestEmulator50::defragmentation()
{
    drv.reset();
    connect({{"defragmentAfter", 2}});
    // With defragmentAfter at 2, this write and the next use up the text memory, so the third is
    // the first to fail.
    tables(*drv, 98, {2u, 11u, 1197u, QStringLiteral("бухта")});
    tables(*drv, 98, {1u, 11u, 1225u, QStringLiteral("ООО «Ромашка»")});
    // The third text write finds the text memory full, and stores nothing.
    QCOMPARE(failureCode([&] { tables(*drv, 98, {2u, 12u, 1197u, QStringLiteral("рулон")}); }), 257);
    // Still 256, as for a unit that never had a name: the failed write left no part of its text.
    QCOMPARE(failureCode([&] { tables(*drv, 66, {2u, 12u, 1197u}, "s"); }), 256);
    // Record and user writes do not use the text memory.
    tables(*drv, 100, {1u, QStringLiteral("Иванов"), QString(), QStringLiteral("1"), 1u});
    tables(*drv, 97, {1u, QString(), 100.0, 1u, 1u, 1u, 1u, 4u, 0u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 0u});
    // Defragmentation, then the same write once more.
    rawTableRequest(*drv, 41, 99, {}, {}, true);
    tables(*drv, 98, {2u, 12u, 1197u, QStringLiteral("рулон")});
    QCOMPARE(tables(*drv, 66, {2u, 12u, 1197u}, "s").at(0).toString(), QStringLiteral("рулон"));
}

void TestEmulator50::resetAndFinish()
{
    // Command 103 clears the one list it is given. The goods go, while the unit name checked below
    // stays.
    rawTableRequest(*drv, 41, 103, {0u}, {}, true);
    QCOMPARE(tables(*drv, 49, {0u}, "iiii").at(3).toInt(), 0);
    QCOMPARE(failureCode([&] { tables(*drv, 65, {1u}, goodsTypes); }), 256);
    QCOMPARE(tables(*drv, 66, {2u, 1u, 1197u}, "s").at(0).toString(), QStringLiteral("шт"));
    // Moves the default commodity away from its initial values, so that finding them again below
    // proves that 104 restored them.
    rawTableRequest(*drv, 40, 100, {2u, 6u, 3u, 4u, 1u}, {});

    rawTableRequest(*drv, 41, 104, {}, {}, true);
    QCOMPARE(failureCode([&] { tables(*drv, 66, {2u, 1u, 1197u}, "s"); }), 256);
    QCOMPARE(failureCode([&] { tables(*drv, 66, {3u, 1u, 1044u}, "s"); }), 256);
    // Clearing takes the texts of the units but not their entries: the count stays at 16, whereas
    // the goods table falls to 0.
    QCOMPARE(tables(*drv, 49, {2u}, "iiii").at(3).toInt(), 16);
    QCOMPARE(rawTableRequest(*drv, 40, 68, {}, "iiiii"), (QVariantList{1, 1, 1, 1, 4}));
    // Users are kept by a reset.
    QVERIFY(!tables(*drv, 68, {1u}, "isssi").at(1).toString().isEmpty());

    // 128 after a write: accepted, no answer; the commit is accepted too.
    tables(*drv, 128, {});
    driverCommitSettings(*drv);
    // The reset is on disk.
    drv.reset();
    connect();
    // A count of 0 and not 320 shows that an emptied table is kept as it is and not filled with
    // the demo goods again on opening.
    QCOMPARE(tables(*drv, 49, {0u}, "iiii").at(3).toInt(), 0);
}

void TestEmulator50::badRequests_data()
{
    // Source and group are columns because these requests are built by hand; tables() always sends
    // group 41.
    QTest::addColumn<uint>("source");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("command");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addRow("unknown command") << 11u << 41u << 55u << QVariantList{} << 8;
    QTest::addRow("unknown group") << 11u << 42u << 65u << QVariantList{1u} << 7;
    QTest::addRow("wrong source") << 12u << 41u << 65u << QVariantList{1u} << 7;
    QTest::addRow("missing argument") << 11u << 41u << 66u << QVariantList{0u, 1u} << 7;
    QTest::addRow("extra argument") << 11u << 41u << 49u << QVariantList{0u, 1u} << 7;
    QTest::addRow("record 0") << 11u << 41u << 65u << QVariantList{0u} << 7;
    QTest::addRow("list 4") << 11u << 41u << 49u << QVariantList{4u} << 7;
    QTest::addRow("text for a number") << 11u << 41u << 65u << QVariantList{QStringLiteral("один")} << 7;
    // Each of the three goods rows breaks one value of a record that is otherwise acceptable, so
    // the code can only come from that value.
    QTest::addRow("barcode with letters")
        << 11u << 41u << 97u
        << QVariantList{1u, QStringLiteral("46A"), 1.0, 1u, 1u, 1u, 1u, 4u, 0u, 0u, 0u, 0u, 1u, 0u, 0u, 0u,
                        0u}
        << 7;
    QTest::addRow("department 256") << 11u << 41u << 97u
                                    << QVariantList{1u, QString(), 1.0, 1u, 1u, 256u, 1u, 4u, 0u,
                                                    0u, 0u,        0u,  1u, 0u, 0u,   0u, 0u}
                                    << 7;
    QTest::addRow("negative price") << 11u << 41u << 97u
                                    << QVariantList{1u, QString(), -1.0, 1u, 1u, 1u, 1u, 4u, 0u,
                                                    0u, 0u,        0u,   1u, 0u, 0u, 0u, 0u}
                                    << 7;
    QTest::addRow("reset of list 5") << 11u << 41u << 103u << QVariantList{5u} << 7;
}

void TestEmulator50::badRequests()
{
    QFETCH(uint, source);
    QFETCH(uint, group);
    QFETCH(uint, command);
    QFETCH(QVariantList, arguments);
    QFETCH(int, code);
    // A list and not a map, because every argument goes under the same number, 65557, and only
    // their order tells them apart.
    DriverParams params{{65668, source}, {65646, 201u}, {65843, group}, {65666, command}};
    for (const QVariant &argument : arguments)
        params.append({65557, argument});
    setDriverParams(*drv, params);
    // The request is carried out, and refused, at this call. Setting the parameters stands outside
    // failureCode, so a failure there would end the test instead of passing for the expected code.
    QCOMPARE(failureCode([&] { driverBeginReadRecords(*drv); }), code);
    QVERIFY(!drv->error_description().isEmpty());
    // The device is still usable, and the refused arguments are gone.
    QCOMPARE(tables(*drv, 49, {2u}, "iiii").at(3).toInt(), 16);
}

void TestEmulator50::answersAreSteppedOnce()
{
    // Built by hand, since a complete table request would also step through the answers and end
    // the read. Command 49 for list 2 has four answers.
    setDriverParams(*drv, {{65668, 11u}, {65646, 201u}, {65843, 41u}, {65666, 49u}, {65557, 2u}});
    driverBeginReadRecords(*drv);
    for (int i = 0; i < 4; ++i)
        driverReadNextRecord(*drv);
    // The four answers are used up, so a fifth step fails with 9 and does not repeat the last one.
    // Ending the read gives the same code below.
    QCOMPARE(failureCode([&] { driverReadNextRecord(*drv); }), 9);
    driverEndReadRecords(*drv);
    QCOMPARE(failureCode([&] { driverReadNextRecord(*drv); }), 9);
    // A 2.5 call on a 5.0 device is refused.
    QCOMPARE(failureCode([&] { driverReadSettingRaw(*drv); }), 8);
}

// No widgets are used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestEmulator50)
#include "tst_emulator50.moc"
