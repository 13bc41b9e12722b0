// The text forms of the converted 2.5 settings and their device access.
#include "core/p25/settingconverters.h"
#include "driver/exception.h"
#include "fakedriver.h"

#include <QTest>

using namespace SettingConverters;

// The text conversions are called directly, while the read and write functions are checked by the
// calls they leave in a FakeDriver's log. Those functions take no driver argument, so a test
// creates its FakeDriver before calling them.
class TestSettingConverters : public QObject
{
    Q_OBJECT

private slots:
    void dateToText_data();
    void dateToText();
    void dateFromText_data();
    void dateFromText();
    void ipv4_data();
    void ipv4();
    void ipv4Refused_data();
    void ipv4Refused();
    void mac();
    void pinAndPassword();
    void readsAddressTheField();
    void writesByConverter_data();
    void writesByConverter();
    void refusedAddressIsNotWritten();
};

void TestSettingConverters::dateToText_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");
    // A date is held as its DDMMYY digits read as one number, so a day below 10 loses its leading
    // zero: 010325 is held as 10325 and the text pads it back to six digits.
    QTest::addRow("1 March 2025") << 10325u << "010325";
    QTest::addRow("15 March 2025") << 150325u << "150325";
    QTest::addRow("zero") << 0u << "000000";
}

void TestSettingConverters::dateToText()
{
    QFETCH(quint32, value);
    QFETCH(QString, text);
    QCOMPARE(SettingConverters::dateToText(value), text);
}

void TestSettingConverters::dateFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("value");
    QTest::addRow("1 March") << "010325" << 10325u;
    // Day, month and year take two decimal digits each: 150000 + 300 + 25 = 150325.
    QTest::addRow("15 March") << "150325" << 15u * 10000 + 3 * 100 + 25;
    QTest::addRow("31 February") << "310225" << 0u;
    // The day is checked against the year as well: 29 February is taken for 24 and refused for 25.
    // A refusal is the value 0, as there is no separate success flag.
    QTest::addRow("29 February, leap year") << "290224" << 290224u;
    QTest::addRow("29 February, common year") << "290225" << 0u;
    QTest::addRow("month 13") << "011325" << 0u;
    QTest::addRow("unfinished") << "0103" << 0u;
    QTest::addRow("letters") << "01ab25" << 0u;
    QTest::addRow("empty") << "" << 0u;
}

void TestSettingConverters::dateFromText()
{
    QFETCH(QString, text);
    QFETCH(quint32, value);
    QCOMPARE(SettingConverters::dateFromText(text), value);
}

void TestSettingConverters::ipv4_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Bytes stand in the order they are written: c0, a8, 00, 01 give 192, 168, 0, 1.
    QTest::addRow("address") << QByteArray::fromHex("c0a80001") << "192.168.0.1";
    QTest::addRow("mask") << QByteArray::fromHex("ffffff00") << "255.255.255.0";
    QTest::addRow("zero") << QByteArray::fromHex("00000000") << "0.0.0.0";
}

void TestSettingConverters::ipv4()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ipv4ToText(bytes), text);
    bool ok = false;
    QCOMPARE(ipv4FromText(text, &ok), bytes);
    QVERIFY(ok);
    // What the masked editor gives for parts left empty or mistyped.
    QCOMPARE(ipv4FromText(QStringLiteral("10..x.1"), &ok), QByteArray::fromHex("0a000001"));
    QVERIFY(ok);
}

void TestSettingConverters::ipv4Refused_data()
{
    QTest::addColumn<QString>("text");
    // Cut to one byte, 300 would be 300 - 256 = 44, a different but valid address, so a part
    // outside 0 to 255 refuses the whole text.
    QTest::addRow("300 would become 44") << "300.1.1.1";
    QTest::addRow("256 at the end") << "192.168.0.256";
    QTest::addRow("negative") << "1.-1.1.1";
}

void TestSettingConverters::ipv4Refused()
{
    QFETCH(QString, text);
    // Starts as true, so the check below passes only if the function itself clears it.
    bool ok = true;
    QCOMPARE(ipv4FromText(text, &ok), QByteArray());
    QVERIFY(!ok);
}

void TestSettingConverters::mac()
{
    const QByteArray bytes = QByteArray::fromHex("001a2b3c4d5e");
    QCOMPARE(macToText(bytes), QStringLiteral("00:1A:2B:3C:4D:5E"));
    bool ok = false;
    QCOMPARE(macFromText(QStringLiteral("00:1A:2B:3C:4D:5E"), &ok), bytes);
    QVERIFY(ok);
    // Lower-case digits are read too, though macToText writes upper-case ones.
    QCOMPARE(macFromText(QStringLiteral("00:1a:2b:3c:4d:5e"), &ok), bytes);
    // Hexadecimal 100 is 256, one more than a byte holds.
    macFromText(QStringLiteral("100:1A:2B:3C:4D:5E"), &ok);
    QVERIFY(!ok);
}

void TestSettingConverters::pinAndPassword()
{
    // PINs are padded to eight digits and passwords to four, and the padding is dropped again on
    // the way back.
    QCOMPARE(pinToText(1234), QStringLiteral("00001234"));
    QCOMPARE(pinToText(99999999), QStringLiteral("99999999"));
    QCOMPARE(pinFromText(QStringLiteral("00001234")), 1234u);
    // One wrong character spoils the whole text: the result is 0, not the leading 12.
    QCOMPARE(pinFromText(QStringLiteral("12ab")), 0u);
    QCOMPARE(passwordToText(7), QStringLiteral("0007"));
    QCOMPARE(passwordToText(1234), QStringLiteral("1234"));
}

void TestSettingConverters::readsAddressTheField()
{
    FakeDriver drv;
    // The answer is queued before the read that takes it. All three reads fetch the same
    // parameter, 65621, and differ in the field number and in how the answer is turned into text.
    drv.queueAnswer(65621, QByteArray::fromHex("c0a80001"));
    QCOMPARE(readIpv4(88), QVariant(QStringLiteral("192.168.0.1")));
    drv.queueAnswer(65621, 10325u);
    QCOMPARE(readDate(53), QVariant(QStringLiteral("010325")));
    drv.queueAnswer(65621, 30u);
    QCOMPARE(readPassword(23), QVariant(QStringLiteral("0030")));
    // The order matters: the field is addressed by four parameters, then the raw read runs, and
    // only then is the value fetched. Parameter 65759 is 0 where the value comes as bytes and 2
    // where it comes as a number.
    QCOMPARE(
        drv.calls,
        QStringList({"set_param_int(65618, 2)", "set_param_int(65619, 1)", "set_param_int(65620, 88)",
                     "set_param_int(65759, 0)", "read_device_setting_raw()", "get_param_bytearray(65621)",
                     "set_param_int(65618, 2)", "set_param_int(65619, 1)", "set_param_int(65620, 53)",
                     "set_param_int(65759, 2)", "read_device_setting_raw()", "get_param_int(65621)",
                     "set_param_int(65618, 2)", "set_param_int(65619, 1)", "set_param_int(65620, 23)",
                     "set_param_int(65759, 2)", "read_device_setting_raw()", "get_param_int(65621)"}));
}

void TestSettingConverters::writesByConverter_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    // The calls that come before every write, the same four as for a read; the value and the write
    // itself follow them.
    const auto address = [](int field, int kind) {
        return QStringList{"set_param_int(65618, 2)", "set_param_int(65619, 1)",
                           QStringLiteral("set_param_int(65620, %1)").arg(field),
                           QStringLiteral("set_param_int(65759, %1)").arg(kind)};
    };
    QTest::addRow("IPv4") << 88 << "192.168.0.1"
                          << address(88, 0) + QStringList{"set_param_bytearray(65621, c0a80001)",
                                                          "write_device_setting_raw()"};
    QTest::addRow("MAC") << 87 << "00:1A:2B:3C:4D:5E"
                         << address(87, 0) + QStringList{"set_param_bytearray(65621, 001a2b3c4d5e)",
                                                         "write_device_setting_raw()"};
    QTest::addRow("date") << 53 << "150325"
                          << address(53, 2) +
                                 QStringList{"set_param_int(65621, 150325)", "write_device_setting_raw()"};
    // A text that is no date is still written, as 0; an IPv4 text with a part out of range throws
    // instead.
    QTest::addRow("not a date") << 54 << "310225"
                                << address(54, 2) +
                                       QStringList{"set_param_int(65621, 0)", "write_device_setting_raw()"};
    QTest::addRow("PIN") << 86 << "00001234"
                         << address(86, 2) +
                                QStringList{"set_param_int(65621, 1234)", "write_device_setting_raw()"};
}

void TestSettingConverters::writesByConverter()
{
    QFETCH(int, setting);
    QFETCH(QString, text);
    QFETCH(QStringList, calls);
    FakeDriver drv;
    switch (setting) {
    case 88:
        writeIpv4(setting, text);
        break;
    case 87:
        writeMac(setting, text);
        break;
    case 86:
        writePin(setting, text);
        break;
    // Takes both date fields, 53 and 54.
    default:
        writeDate(setting, text);
        break;
    }
    QCOMPARE(drv.calls, calls);
}

void TestSettingConverters::refusedAddressIsNotWritten()
{
    FakeDriver drv;
    try {
        // The text must be refused by an exception before the value is set. If it is taken, QFAIL
        // records the failure and leaves the test.
        writeIpv4(88, QStringLiteral("300.1.1.1"));
        QFAIL("a part above 255 was taken");
    } catch (const Exception &e) {
        // The message has to name both the refused text and the limit of 255, so that the user can
        // see what to correct.
        QVERIFY2(e.message().contains(QStringLiteral("300.1.1.1")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("255")), qPrintable(e.message()));
    }
    // Only setting the value and writing it are ruled out; addressing calls made before the
    // refusal would not fail the test.
    QVERIFY(drv.callsMatching({"write_device_setting_raw", "set_param_bytearray"}).isEmpty());
}

QTEST_MAIN(TestSettingConverters)
#include "tst_settingconverters.moc"
