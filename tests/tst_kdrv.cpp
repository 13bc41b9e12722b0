/*
 * Loads the driver library from several directories and checks what its wrapper does when the file
 * or a function is absent, how text and byte getters cope with long values, and what a failed
 * getter leaves behind. Faults at load time surface as std::runtime_error from the constructor,
 * while a missing optional function surfaces as std::logic_error from the call that needs it. The
 * cases are independent, each building its own wrapper.
 */
#include "driver/driverhelpers.h"
#include "driver/kdrv.h"

#include <QtTest>

#include <stdexcept>

using Korvel::Kdrv::Kdrv;

// The loader through the real loading path: the emulator library and two
// deliberately incomplete libraries.
class TestKdrv : public QObject
{
    Q_OBJECT

private slots:
    void loadsEmulatorFromDirectory_data();
    void loadsEmulatorFromDirectory();
    void missingLibrary();
    void missingOptionalFunctionThrowsOnCall();
    void missingRequiredFunctionFailsConstruction();
    void textGettersGrowTheirBuffer();
    void failedGetterAnswersItsResultAndKeepsTheValue();
};

void TestKdrv::loadsEmulatorFromDirectory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("directory") << QStringLiteral(EMULATOR_DIR);
    // The path may name the library file itself as well as the directory that holds it.
    QTest::addRow("file path") << QStringLiteral(EMULATOR_DIR "/") + Kdrv::libraryFileName();
}

void TestKdrv::loadsEmulatorFromDirectory()
{
    QFETCH(QString, path);
    Kdrv kdrv(path);
    QVERIFY(!kdrv.get_version_string().isEmpty());
    // Constructing the wrapper loads the library but opens no connection.
    QCOMPARE(kdrv.is_opened(), 0);
}

void TestKdrv::missingLibrary()
{
    try {
        Kdrv kdrv(QDir::tempPath() + QStringLiteral("/no-such-directory-for-kdrv"));
        QFAIL("constructed without a library");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), Kdrv::libraryFileName() + QStringLiteral(" not found"));
    }
}

void TestKdrv::missingOptionalFunctionThrowsOnCall()
{
    Kdrv kdrv(QStringLiteral(NO_OPTIONAL_LIBRARY_DIR));
    // A function that the library does have works normally, so the missing one does not spoil the
    // rest of the wrapper.
    QCOMPARE(kdrv.close(), 0);
    try {
        kdrv.open();
        QFAIL("no exception");
    } catch (const std::logic_error &e) {
        // The type matters as much as the text: std::logic_error is not a std::runtime_error, so
        // handlers for load failures do not catch it.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("method libkdrv_open() not found"));
    }
    // Through the helpers the same failure reaches the caller unchanged.
    QVERIFY_EXCEPTION_THROWN(driverOpen(kdrv), std::logic_error);
}

void TestKdrv::missingRequiredFunctionFailsConstruction()
{
    try {
        Kdrv kdrv(QStringLiteral(NO_REQUIRED_LIBRARY_DIR));
        QFAIL("constructed without a required function");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("method libkdrv_show_properties() not found"));
    }
}

void TestKdrv::textGettersGrowTheirBuffer()
{
    Kdrv kdrv(QStringLiteral(EMULATOR_DIR));
    // A string parameter longer than the first 256-unit buffer comes back whole.
    const QString longText = QString(600, QChar(0x0416)) + QStringLiteral("end");
    QCOMPARE(kdrv.set_param_str(65621, longText), 0);
    QString text;
    // The string getter's result counts the terminating zero: 600 + 3 units give 604. The byte
    // getter below has no terminator to count and answers exactly 1000.
    QCOMPARE(kdrv.get_param_str(65621, text), longText.size() + 1);
    QCOMPARE(text, longText);
    const QByteArray bytes(1000, '\x7f');
    QCOMPARE(kdrv.set_param_bytearray(65621, bytes), 0);
    QByteArray read;
    QCOMPARE(kdrv.get_param_bytearray(65621, read), bytes.size());
    QCOMPARE(read, bytes);
}

void TestKdrv::failedGetterAnswersItsResultAndKeepsTheValue()
{
    // Parameter 99999 was never set: every getter of it fails, and what the
    // caller held before stays as it was rather than turning into 0 or "".
    Kdrv kdrv(QStringLiteral(EMULATOR_DIR));
    // The starting values in this test differ from false, 0 and empty, so a getter that reset its
    // output on failure would be noticed.
    bool flag = true;
    QVERIFY(kdrv.get_param_bool(99999, flag) < 0);
    QCOMPARE(flag, true);
    uint32_t number = 42;
    QVERIFY(kdrv.get_param_int(99999, number) < 0);
    QCOMPARE(number, 42u);
    double price = 12.5;
    QVERIFY(kdrv.get_param_double(99999, price) < 0);
    QCOMPARE(price, 12.5);
    QString text = QStringLiteral("штрихкод");
    QVERIFY(kdrv.get_param_str(99999, text) < 0);
    QCOMPARE(text, QStringLiteral("штрихкод"));
    QByteArray bytes("\x01\x02");
    QVERIFY(kdrv.get_param_bytearray(99999, bytes) < 0);
    QCOMPARE(bytes, QByteArray("\x01\x02"));
    // The error state describes the last failed call, and its text names the parameter asked for.
    QCOMPARE(kdrv.error_code(), 7);
    QVERIFY(kdrv.error_description().contains(QStringLiteral("99999")));
}

QTEST_GUILESS_MAIN(TestKdrv)
#include "tst_kdrv.moc"
