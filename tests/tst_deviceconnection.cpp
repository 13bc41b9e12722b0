/*
 * Checks which driver calls `DeviceConnection::applySettings` makes, with what result and error
 * text, and under which keys `SharedSettings` stores its values. The first test runs once per data
 * row against a `FakeDriver` whose recorded calls are compared as a whole list, so a missing,
 * extra or reordered call fails it. The second works on an INI file in a temporary folder and uses
 * plain `QSettings` on the same path to look past the store's own accessors.
 */
#include "fakedriver.h"

#include "core/device/deviceconnection.h"
#include "core/settings/settingsstore.h"
#include "core/settings/sharedsettings.h"

#include <QTemporaryDir>
#include <QtTest>

// The connection both front ends make, against the scripted driver, and the
// settings they share in the store.
class TestDeviceConnection : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs this with `applySettings` by the `_data` suffix and runs it first; renaming one
    // without the other breaks the pairing.
    void applySettings_data();
    void applySettings();
    void sharedSettingsKeepTheirKeys();
};

void TestDeviceConnection::applySettings_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("strict");     // the command line's Refusal::Fail
    QTest::addColumn<QString>("failing"); // the driver call that fails, if any
    // The enum travels as an int, which needs no metatype registration.
    QTest::addColumn<int>("applied");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("error");

    const QString json = QStringLiteral("{\"model\":72}");
    const QStringList applied{"set_settings({\"model\":72})", "set_single_setting(OfdChannel, 0)",
                              "apply_single_settings()"};
    QTest::addRow("the window, accepted")
        << json << false << QString() << int(DeviceConnection::Applied::Yes) << applied << QString();
    // The window goes on with the settings in force: the user changes them
    // in the driver's dialog.
    QTest::addRow("the window, settings refused")
        << json << false << "set_settings" << int(DeviceConnection::Applied::Yes) << applied << QString();
    // A failure of the last call counts as a refusal even under `KeepCurrent`, and the driver's
    // own text ends the message.
    QTest::addRow("the window, not taken")
        << json << false << "apply_single_settings" << int(DeviceConnection::Applied::Refused) << applied
        << "Драйвер не принял настройки подключения: нет связи";
    // A command must not reach another device than the one meant.
    QTest::addRow("the command line, accepted")
        << json << true << QString() << int(DeviceConnection::Applied::Yes)
        << QStringList{"set_settings({\"model\":72})"} + applied << QString();
    // Under `Fail` the first refusal ends the sequence: one call is expected here, against four
    // when accepted (`set_settings` twice, then the other two).
    QTest::addRow("the command line, settings refused")
        << json << true << "set_settings" << int(DeviceConnection::Applied::Refused)
        << QStringList{"set_settings({\"model\":72})"}
        << "Драйвер не принял настройки подключения: нет связи";
    // With no JSON the settings call is expected once, not twice, so three calls in all.
    QTest::addRow("the command line, nothing stored")
        << QString() << true << QString() << int(DeviceConnection::Applied::Yes)
        << QStringList{"set_settings()", "set_single_setting(OfdChannel, 0)", "apply_single_settings()"}
        << QString();
}

void TestDeviceConnection::applySettings()
{
    QFETCH(QString, json);
    QFETCH(bool, strict);
    QFETCH(QString, failing);
    QFETCH(int, applied);
    QFETCH(QStringList, calls);
    QFETCH(QString, error);
    FakeDriver fake;
    // The fake is new for each row, so `calls` holds this row's calls alone.
    if (!failing.isEmpty())
        fake.failAt(failing, 3, QStringLiteral("нет связи"));
    QString said;
    const auto refusal = strict ? DeviceConnection::Refusal::Fail : DeviceConnection::Refusal::KeepCurrent;
    QCOMPARE(int(DeviceConnection::applySettings(json, refusal, &said)), applied);
    QCOMPARE(fake.calls, calls);
    QCOMPARE(said, error);
}

void TestDeviceConnection::sharedSettingsKeepTheirKeys()
{
    // What an earlier version stored is found under the same keys, and the
    // goods quantity has one default: every record.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The file does not exist yet, so the next two checks see the defaults.
    SettingsStore::useFile(path);
    QCOMPARE(SharedSettings::goodsQuantity(), 0);
    QVERIFY(SharedSettings::driverSettings().isEmpty());
    {
        // The block matters: `QSettings` writes pending changes when destroyed, before the getters
        // below run.
        QSettings earlier(path, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("driverSettings"), QStringLiteral("{\"port\":1}"));
        earlier.setValue(QStringLiteral("quantity"), 250);
        earlier.setValue(QStringLiteral("lastFolder"), dir.path());
    }
    QCOMPARE(SharedSettings::driverSettings(), QStringLiteral("{\"port\":1}"));
    QCOMPARE(SharedSettings::goodsQuantity(), 250);
    QCOMPARE(SharedSettings::lastFolder(), dir.path());
    // These values differ from the ones stored above (250 becomes 40), so stale data cannot pass
    // the checks.
    SharedSettings::setGoodsQuantity(40);
    SharedSettings::setDriverSettings(QStringLiteral("{}"));
    SharedSettings::setLastFolder(QStringLiteral("/srv"));
    {
        QSettings later(path, QSettings::IniFormat);
        QCOMPARE(later.value(QStringLiteral("quantity")).toInt(), 40);
        QCOMPARE(later.value(QStringLiteral("driverSettings")).toString(), QStringLiteral("{}"));
        QCOMPARE(later.value(QStringLiteral("lastFolder")).toString(), QStringLiteral("/srv"));
    }
    // Leaves the path before `dir` deletes its folder on return.
    SettingsStore::useFile(QString());
}

QTEST_GUILESS_MAIN(TestDeviceConnection)
#include "tst_deviceconnection.moc"
