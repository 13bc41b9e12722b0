/*
 * Pins down how the driver helpers turn failures of a Kdrv into DriverException and how a QVariant
 * is routed to the matching typed setter. The tests script a FakeDriver with failures and queued
 * answers, call a helper, then compare the exception or the fake's log of calls. That log is
 * compared whole, so an extra, missing or reordered call fails the test. No state passes between
 * tests, since a new fake is made for each run.
 */
#include "fakedriver.h"

#include "driver/driverhelpers.h"

#include <QDate>
#include <QtTest>

// The throwing helpers and the parameter dispatch, against the scripted fake.
class TestDriverHelpers : public QObject
{
    Q_OBJECT

private slots:
    void negativeResultThrowsWithCodeAndDescription_data();
    void negativeResultThrowsWithCodeAndDescription();
    void failedGetterThrowsInsteadOfAValue_data();
    void failedGetterThrowsInsteadOfAValue();
    void setDriverParam_data();
    void setDriverParam();
    void setDriverParamsKeepsOrderAndRepeats();
    void setDriverParamsStopsAtFirstFailure();
    void applySettingsCallOrder();
    void applySettingsFailureThrows();
    void instanceAnswersOverride();
};

void TestDriverHelpers::negativeResultThrowsWithCodeAndDescription_data()
{
    // The text serves twice: it picks the helper from the map and names the call that the fake is
    // told to fail.
    QTest::addColumn<QString>("call");
    QTest::addRow("open") << "open";
    QTest::addRow("close") << "close";
    QTest::addRow("query_data") << "query_data";
    QTest::addRow("read_model_flags") << "read_model_flags";
    QTest::addRow("read_device_setting_raw") << "read_device_setting_raw";
    QTest::addRow("write_device_setting_raw") << "write_device_setting_raw";
    QTest::addRow("commit_settings") << "commit_settings";
    QTest::addRow("begin_read_records") << "begin_read_records";
    QTest::addRow("read_next_record") << "read_next_record";
    QTest::addRow("end_read_records") << "end_read_records";
}

void TestDriverHelpers::negativeResultThrowsWithCodeAndDescription()
{
    QFETCH(QString, call);
    // The helpers share one signature, so a single test body can run them all.
    const QMap<QString, std::function<void(Kdrv &)>> helpers = {
        {"open", driverOpen},
        {"close", driverClose},
        {"query_data", driverQueryData},
        {"read_model_flags", driverReadModelFlags},
        {"read_device_setting_raw", driverReadSettingRaw},
        {"write_device_setting_raw", driverWriteSettingRaw},
        {"commit_settings", driverCommitSettings},
        {"begin_read_records", driverBeginReadRecords},
        {"read_next_record", driverReadNextRecord},
        {"end_read_records", driverEndReadRecords},
    };
    FakeDriver fake;
    helpers[call](fake); // succeeds first
    // Scripted only after a successful call, which shows that the exception comes from the failure
    // and not from the helper's normal path.
    fake.failAt(call, 256, QStringLiteral("Запись не найдена"));
    try {
        helpers[call](fake);
        // QFAIL returns from the function and does not throw, so the handler below cannot swallow
        // it.
        QFAIL("no exception");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 256);
        QCOMPARE(e.description(), QStringLiteral("Запись не найдена"));
        // what() joins code and description as UTF-8, here 256 and the text into "[256] Запись не
        // найдена".
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("[256] Запись не найдена"));
    }
}

void TestDriverHelpers::failedGetterThrowsInsteadOfAValue_data()
{
    QTest::addColumn<QString>("call");
    QTest::addRow("int") << "get_param_int";
    QTest::addRow("bool") << "get_param_bool";
    QTest::addRow("double") << "get_param_double";
    QTest::addRow("string") << "get_param_str";
    QTest::addRow("bytes") << "get_param_bytearray";
    QTest::addRow("settings") << "get_settings";
    QTest::addRow("is opened") << "is_opened";
    QTest::addRow("properties") << "show_properties";
}

void TestDriverHelpers::failedGetterThrowsInsteadOfAValue()
{
    // A getter that failed must not hand on a value: a barcode read as "" and
    // shown in the grid would be written back over the device's one.
    QFETCH(QString, call);
    // The getters return different types; wrapping each result in a QVariant lets one test body
    // handle them.
    const QMap<QString, std::function<QVariant(Kdrv &)>> getters = {
        {"get_param_int", [](Kdrv &d) { return QVariant(driverParamInt(d, 65558)); }},
        {"get_param_bool", [](Kdrv &d) { return QVariant(driverParamBool(d, 65558)); }},
        {"get_param_double", [](Kdrv &d) { return QVariant(driverParamDouble(d, 65558)); }},
        {"get_param_str", [](Kdrv &d) { return QVariant(driverParamString(d, 65558)); }},
        {"get_param_bytearray", [](Kdrv &d) { return QVariant(driverParamBytes(d, 65558)); }},
        {"get_settings", [](Kdrv &d) { return QVariant(driverSettingsJson(d)); }},
        {"is_opened", [](Kdrv &d) { return QVariant(driverIsOpened(d)); }},
        {"show_properties", [](Kdrv &d) { return QVariant(driverShowProperties(d, nullptr)); }},
    };
    FakeDriver fake;
    fake.settingsJson = QStringLiteral("{}");
    // One answer waits for parameter 65558. It has to outlast the failed call, because the last
    // line of the test reads it.
    fake.queueAnswer(65558, 7);
    fake.failAt(call, 3, QStringLiteral("Нет связи с ККТ"));
    try {
        const QVariant value = getters[call](fake);
        QFAIL(qPrintable(QStringLiteral("a failed getter gave %1").arg(value.toString())));
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 3);
        QCOMPARE(e.description(), QStringLiteral("Нет связи с ККТ"));
    }
    // The answer the device had queued was not taken by the failed call.
    if (call.startsWith(QLatin1String("get_param_")))
        QCOMPARE(fake.answers.value(65558).size(), 1);
    // The scripted failure strikes once. The repeated call goes through, and for the parameter
    // getters it takes the answer still in the queue.
    QVERIFY(getters[call](fake).isValid()); // succeeds next time
}

void TestDriverHelpers::setDriverParam_data()
{
    QTest::addColumn<QVariant>("value");
    // Exactly one of the two expected texts is filled in each row, and the test tells acceptance
    // from rejection by that.
    QTest::addColumn<QString>("expectedCall"); // empty: rejected
    QTest::addColumn<QString>("expectedError");

    // Integers travel as unsigned 32-bit values, so a negative one is refused instead of wrapping
    // round to 4294967295.
    QTest::addRow("int -1") << QVariant(-1) << QString() << "Неподдерживаемое значение параметра (-1)";
    QTest::addRow("int 0") << QVariant(0) << "set_param_int(1, 0)" << QString();
    // The largest value that fits, 2^32 - 1.
    QTest::addRow("uint max") << QVariant(4294967295u) << "set_param_int(1, 4294967295)" << QString();
    QTest::addRow("int64 4294967295")
        << QVariant(qint64(4294967295LL)) << "set_param_int(1, 4294967295)" << QString();
    // One past the limit. Cut to 32 bits it would silently become 0.
    QTest::addRow("int64 4294967296")
        << QVariant(qint64(4294967296LL)) << QString() << "Неподдерживаемое значение параметра (4294967296)";
    QTest::addRow("int64 -5") << QVariant(qint64(-5)) << QString()
                              << "Неподдерживаемое значение параметра (-5)";
    QTest::addRow("uint64 4294967296") << QVariant(quint64(4294967296ULL)) << QString()
                                       << "Неподдерживаемое значение параметра (4294967296)";
    QTest::addRow("bool") << QVariant(true) << "set_param_bool(1, 1)" << QString();
    QTest::addRow("double") << QVariant(12.5) << "set_param_double(1, 12.5)" << QString();
    QTest::addRow("string") << QVariant(QStringLiteral("Молоко")) << "set_param_str(1, Молоко)" << QString();
    // The length is given explicitly, and the log shows the bytes as hex, so 0x01 0xFF reads 01ff.
    QTest::addRow("bytes") << QVariant(QByteArray("\x01\xff", 2)) << "set_param_bytearray(1, 01ff)"
                           << QString();
    // A type without a setter is refused, and the message names the type in place of the value.
    QTest::addRow("date") << QVariant(QDate(2026, 1, 1)) << QString()
                          << "Неподдерживаемый тип параметра (QDate)";
}

void TestDriverHelpers::setDriverParam()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expectedCall);
    QFETCH(QString, expectedError);
    FakeDriver fake;
    // The call below needs its leading "::" because this test method has the same name and would
    // hide the helper.
    try {
        ::setDriverParam(fake, 1, value);
        QVERIFY2(expectedError.isEmpty(), "accepted a value that must be rejected");
        QCOMPARE(fake.calls, QStringList{expectedCall});
    } catch (const DriverException &e) {
        // An unexpected exception shows its own text as the failure message.
        QVERIFY2(!expectedError.isEmpty(), e.what());
        QCOMPARE(e.code(), 7);
        QCOMPARE(e.description(), expectedError);
        // The check comes before the driver is touched, so a refused value leaves no call in the
        // log.
        QVERIFY(fake.calls.isEmpty());
    }
}

void TestDriverHelpers::setDriverParamsKeepsOrderAndRepeats()
{
    FakeDriver fake;
    // Id 65557 is sent three times with different values. A container keyed by id would keep one
    // of them and lose the order.
    setDriverParams(fake, {{65666, 66}, {65557, 1}, {65557, 7}, {65557, 1030}});
    QCOMPARE(fake.calls, (QStringList{"set_param_int(65666, 66)", "set_param_int(65557, 1)",
                                      "set_param_int(65557, 7)", "set_param_int(65557, 1030)"}));
}

void TestDriverHelpers::setDriverParamsStopsAtFirstFailure()
{
    FakeDriver fake;
    QVERIFY_EXCEPTION_THROWN(setDriverParams(fake, {{1, 1}, {2, -3}, {3, 3}}), DriverException);
    // Parameter 1 was sent before -3 was refused and is not taken back; parameter 3 is never
    // reached.
    QCOMPARE(fake.calls, QStringList{"set_param_int(1, 1)"});
}

void TestDriverHelpers::applySettingsCallOrder()
{
    FakeDriver fake;
    // Empty settings text is still handed to the driver, and the OfdChannel setting follows it.
    // The apply call has to come last, since it is what puts the single setting into effect.
    driverApplySettings(fake, QString());
    QCOMPARE(fake.calls,
             (QStringList{"set_settings()", "set_single_setting(OfdChannel, 0)", "apply_single_settings()"}));
}

void TestDriverHelpers::applySettingsFailureThrows()
{
    FakeDriver fake;
    // The failure is placed on the last of the three calls, so the earlier ones succeed and the
    // exception can only come from applying.
    fake.failAt("apply_single_settings", 4, QStringLiteral("Нет связи"));
    QVERIFY_EXCEPTION_THROWN(driverApplySettings(fake, QStringLiteral("{}")), DriverException);
}

void TestDriverHelpers::instanceAnswersOverride()
{
    FakeDriver fake;
    // While a fake is alive the global accessor returns that very object. Code that takes no
    // driver argument can be tested because of this.
    QCOMPARE(&driverInstance(), static_cast<Kdrv *>(&fake));
}

// No widgets are created here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDriverHelpers)
#include "tst_driverhelpers.moc"
