// The emulator's failures on cue (settings failAt, failFunction, failCode,
// linkLostAfter, failRate, failSeed), its exchange counter, and what its data
// file keeps when a write fails: through the real loader and the helpers.
#include "driver/driverhelpers.h"
#include "driver/kdrv.h"
#include "driverfailure.h"
#include "rawtablerequest.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString linkLost = QStringLiteral("Нет связи с ККТ");
const QByteArray goodsTypes = "sdiiiiiiiiiiiiiii";

// Calls of one 5.0 table request: four request parameters, the arguments,
// begin, a step and a getter per answer, end.
int requestExchanges(int arguments, int answers)
{
    return 4 + arguments + 1 + 2 * answers + 1;
}

std::unique_ptr<Kdrv> makeDriver(const QString &dataFile, const QJsonObject &extra = {},
                                 const QString &platform = QStringLiteral("5.0"))
{
    QJsonObject settings{{"dataFile", dataFile}, {"platform", platform}, {"delayMs", 0}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        settings.insert(it.key(), it.value());
    auto drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    driverApplySettings(*drv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    return drv;
}

int exchanges(Kdrv &drv)
{
    QString count;
    if (drv.get_single_setting(QStringLiteral("exchangeCount"), count) < 0)
        return -1;
    return count.toInt();
}

QVariantList goods50(Kdrv &drv, uint n)
{
    return rawTableRequest(drv, 41, 65, {n}, goodsTypes);
}

// Command 97: record n with the 16 values of a goods record (price in kopecks).
void writeGoods50(Kdrv &drv, uint n, const QVariantList &values)
{
    QVariantList arguments{n};
    arguments << values;
    rawTableRequest(drv, 41, 97, arguments);
}

QVariantList goodsValues(const QString &barcode, double price, uint agent)
{
    return {barcode, price, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 2u, 0u, 1u, 41u, 1u, 2u, agent};
}

// A goods record as command 65 answers it, but for the name flag (the
// written records keep their names): the values command 97 takes.
QVariantList withoutNameFlag(QVariantList answers)
{
    answers.removeAt(11);
    return answers;
}

QVariantList asRead(const QVariantList &values)
{
    QVariantList read{values.at(0), values.at(1)};
    for (int i = 2; i < values.size(); ++i)
        read << values.at(i).toInt();
    return read;
}

QByteArray goods25(Kdrv &drv, uint row)
{
    setDriverParams(drv, {{65618, 1u}, {65619, row}, {65620, 0u}, {65759, 0u}});
    driverReadSettingRaw(drv);
    return driverParamBytes(drv, 65621);
}

void writeGoods25(Kdrv &drv, uint row, const QByteArray &record)
{
    setDriverParams(drv, {{65618, 1u}, {65619, row}, {65620, 0u}, {65759, 0u}, {65621, record}});
    driverWriteSettingRaw(drv);
}

} // namespace

class TestEmulatorFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exchangeCounter();
    void failAtOnce_data();
    void failAtOnce();
    void linkLostUntilReopened();
    void failRateIsReproducible();
    void failingGetterThrowsThroughTheHelpers();
    void failedGoodsWrite50StoresNothing_data();
    void failedGoodsWrite50StoresNothing();
    void failedGoodsWrite25StoresNothing_data();
    void failedGoodsWrite25StoresNothing();
    void propertiesDialogFaults();
    void propertiesDialogKeepsUntouchedFaults();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString dataFile() const { return dir->filePath(QStringLiteral("device.json")); }
};

void TestEmulatorFaults::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestEmulatorFaults::cleanup()
{
    dir.reset();
}

void TestEmulatorFaults::exchangeCounter()
{
    auto drv = makeDriver(dataFile());
    driverOpen(*drv);
    QCOMPARE(exchanges(*drv), 0);
    setDriverParam(*drv, 65587, 0);
    driverQueryData(*drv);
    QCOMPARE(driverParamInt(*drv, 65544), 72);
    // Reading the counter and asking for the last error are no exchanges.
    QCOMPARE(exchanges(*drv), 3);
    QCOMPARE(exchanges(*drv), 3);
    QCOMPARE(drv->error_code(), 0);
    QVERIFY(!drv->error_description().isEmpty());
    QCOMPARE(exchanges(*drv), 3);

    // How many calls one goods record read makes.
    goods50(*drv, 1);
    QCOMPARE(exchanges(*drv), 3 + requestExchanges(1, goodsTypes.size()));

    // Close counts; calls on a closed connection do not; open starts again.
    const int before = exchanges(*drv);
    driverClose(*drv);
    QCOMPARE(exchanges(*drv), before + 1);
    setDriverParam(*drv, 1, 5);
    QCOMPARE(exchanges(*drv), before + 1);
    driverOpen(*drv);
    QCOMPARE(exchanges(*drv), 0);
}

void TestEmulatorFaults::failAtOnce_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QString>("failFunction");
    QTest::addColumn<int>("failCode"); // 0: the default
    QTest::addColumn<int>("failing");  // index into the calls below; -1 none
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");

    QTest::addRow("third exchange") << 3 << QString() << 0 << 2 << 3 << linkLost;
    QTest::addRow("third call of a getter") << 3 << "libkdrv_get_param_int" << 0 << 5 << 3 << linkLost;
    QTest::addRow("function without prefix") << 1 << "commit_settings" << 0 << 3 << 3 << linkLost;
    QTest::addRow("a code of its own") << 2 << "get_param_str" << 257 << 7 << 257 << "дефрагментация";
    QTest::addRow("a code without a meaning") << 1 << QString() << 4321 << 0 << 4321 << "4321";
    QTest::addRow("past the calls made") << 50 << QString() << 0 << -1 << 0 << QString();
}

void TestEmulatorFaults::failAtOnce()
{
    QFETCH(int, failAt);
    QFETCH(QString, failFunction);
    QFETCH(int, failCode);
    QFETCH(int, failing);
    QFETCH(int, code);
    QFETCH(QString, description);

    QJsonObject faults{{"failAt", failAt}, {"failFunction", failFunction}};
    if (failCode)
        faults.insert("failCode", failCode);
    auto drv = makeDriver(dataFile(), faults);
    // Set while closed, which is no exchange, so that no call below depends
    // on another one having worked.
    setDriverParams(*drv, {{1, 5u}, {2, QStringLiteral("x")}, {4, true}});
    const QList<std::function<void()>> calls = {
        [&] { QCOMPARE(driverParamInt(*drv, 1), 5); },
        [&] { QCOMPARE(driverParamString(*drv, 2), QStringLiteral("x")); },
        [&] { QCOMPARE(driverParamInt(*drv, 1), 5); },
        [&] { driverCommitSettings(*drv); },
        [&] { QCOMPARE(driverParamBool(*drv, 4), true); },
        [&] { QCOMPARE(driverParamInt(*drv, 1), 5); },
        [&] { setDriverParam(*drv, 3, 1); },
        [&] { QCOMPARE(driverParamString(*drv, 2), QStringLiteral("x")); },
    };

    driverOpen(*drv);
    for (int i = 0; i < calls.size(); ++i) {
        QString text;
        const int result = driverFailureCode(calls.at(i), &text);
        QCOMPARE(result, i == failing ? code : 0);
        if (i == failing)
            QVERIFY2(text.contains(description), qPrintable(text));
    }
    // Once: a new connection meets no failure.
    driverClose(*drv);
    driverOpen(*drv);
    for (int i = 0; i < calls.size(); ++i)
        QCOMPARE(driverFailureCode(calls.at(i)), 0);
}

void TestEmulatorFaults::linkLostUntilReopened()
{
    auto drv = makeDriver(dataFile(), {{"linkLostAfter", 3}, {"failAt", 1}, {"failCode", 7}});
    setDriverParam(*drv, 1, 5);
    driverOpen(*drv);
    QCOMPARE(driverFailureCode([&] { driverParamInt(*drv, 1); }), 7); // failAt still comes first
    QCOMPARE(driverParamInt(*drv, 1), 5);
    QCOMPARE(driverParamInt(*drv, 1), 5);
    // From the fourth exchange on, whatever the call, the device is gone.
    const QList<std::function<void()>> calls = {
        [&] { driverParamInt(*drv, 1); },    [&] { driverIsOpened(*drv); },
        [&] { setDriverParam(*drv, 1, 6); }, [&] { driverQueryData(*drv); },
        [&] { driverSettingsJson(*drv); },   [&] { goods50(*drv, 1); },
        [&] { driverParamInt(*drv, 1); }};
    for (const auto &call : calls) {
        QString text;
        QCOMPARE(driverFailureCode(call, &text), 3);
        QCOMPARE(text, linkLost + QStringLiteral(": устройство не отвечает"));
    }
    // Closing answers the lost link too, but closes; a new connection works.
    QCOMPARE(driverFailureCode([&] { driverClose(*drv); }), 3);
    QVERIFY(!driverIsOpened(*drv));
    driverOpen(*drv);
    QCOMPARE(driverParamInt(*drv, 1), 5); // the failed set never reached the device
    QCOMPARE(exchanges(*drv), 1);
}

void TestEmulatorFaults::failRateIsReproducible()
{
    // Which of 200 getter calls fail, as a string of 0 and 1.
    auto pattern = [this](const QJsonObject &faults) {
        auto drv = makeDriver(dataFile(), faults);
        setDriverParams(*drv, {{1, 5u}, {2, QStringLiteral("x")}});
        driverOpen(*drv);
        QString result;
        for (int i = 0; i < 200; ++i) {
            const bool intFailed = driverFailureCode([&] { driverParamInt(*drv, 1); }) == 3;
            const bool strFailed = driverFailureCode([&] { driverParamString(*drv, 2); }) == 3;
            result += QLatin1String(intFailed ? "1" : "0");
            result += QLatin1String(strFailed ? "1" : "0");
        }
        return result;
    };
    const QString quarter = pattern({{"failRate", 0.25}, {"failSeed", 11}});
    QCOMPARE(pattern({{"failRate", 0.25}, {"failSeed", 11}}), quarter);
    QVERIFY(pattern({{"failRate", 0.25}, {"failSeed", 12}}) != quarter);
    const int failures = quarter.count(QLatin1Char('1'));
    QVERIFY2(failures > 50 && failures < 150, qPrintable(QString::number(failures)));
    QCOMPARE(pattern({{"failRate", 0}, {"failSeed", 11}}), QString(400, QLatin1Char('0')));
    QCOMPARE(pattern({{"failRate", 1}}), QString(400, QLatin1Char('1')));
    // Limited to one function, only its calls fail.
    QCOMPARE(pattern({{"failRate", 1}, {"failFunction", "libkdrv_get_param_str"}}),
             QString(QStringLiteral("01")).repeated(200));

    // The same connection reopened meets the same failures again.
    auto drv = makeDriver(dataFile(), {{"failRate", 0.5}, {"failSeed", 3}});
    setDriverParam(*drv, 1, 5);
    auto run = [&] {
        driverOpen(*drv);
        QString result;
        for (int i = 0; i < 100; ++i)
            result += QLatin1Char(driverFailureCode([&] { driverParamInt(*drv, 1); }) ? '1' : '0');
        drv->close();
        return result;
    };
    QCOMPARE(run(), run());
}

void TestEmulatorFaults::failingGetterThrowsThroughTheHelpers()
{
    // The barcode getter fails once: the read ends with the driver's error
    // instead of an empty barcode that a later write would store.
    auto drv = makeDriver(dataFile(), {{"failAt", 1}, {"failFunction", "libkdrv_get_param_str"}});
    driverOpen(*drv);
    QString text;
    QCOMPARE(driverFailureCode([&] { goods50(*drv, 1); }, &text), 3);
    QVERIFY(text.startsWith(linkLost));
    const QVariantList record = goods50(*drv, 1);
    QVERIFY(!record.at(0).toString().isEmpty());
}

void TestEmulatorFaults::failedGoodsWrite50StoresNothing_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<uint>("agent");
    QTest::addColumn<int>("code");

    const int read = requestExchanges(1, goodsTypes.size());
    const int write = requestExchanges(17, 0);
    QTest::addRow("a value refused") << QJsonObject() << 256u << 7;
    QTest::addRow("the request fails on cue")
        << QJsonObject{{"failAt", 3}, {"failFunction", "begin_read_records"}} << 1u << 3;
    QTest::addRow("the link breaks among the arguments")
        << QJsonObject{{"linkLostAfter", read + write + 10}} << 1u << 3;
    QTest::addRow("the link breaks at the request")
        << QJsonObject{{"linkLostAfter", read + write + 4 + 17}} << 1u << 3;
}

void TestEmulatorFaults::failedGoodsWrite50StoresNothing()
{
    QFETCH(QJsonObject, faults);
    QFETCH(uint, agent);
    QFETCH(int, code);

    const QVariantList first = goodsValues(QStringLiteral("4601234567893"), 12345, 2);
    const QVariantList second = goodsValues(QStringLiteral("4609876543210"), 999, agent);
    QVariantList before;
    {
        auto drv = makeDriver(dataFile(), faults);
        driverOpen(*drv);
        before = goods50(*drv, 2);
        writeGoods50(*drv, 1, first);
        QCOMPARE(driverFailureCode([&] { writeGoods50(*drv, 2, second); }), code);
        if (faults.contains("failAt")) {
            // The failed request took its arguments along: repeating it
            // bare finds none.
            QCOMPARE(driverFailureCode([&] { driverBeginReadRecords(*drv); }), 7);
        }
        if (code != 3 || faults.contains("failAt")) {
            // Still connected: the record is as it was, and the failed
            // request left no argument behind for the next one.
            QCOMPARE(goods50(*drv, 2), before);
            writeGoods50(*drv, 3, first);
            QCOMPARE(withoutNameFlag(goods50(*drv, 3)), asRead(first));
        }
    }
    // The data file holds what the device took, and only that.
    auto drv = makeDriver(dataFile());
    driverOpen(*drv);
    QCOMPARE(withoutNameFlag(goods50(*drv, 1)), asRead(first));
    QCOMPARE(goods50(*drv, 2), before);
}

void TestEmulatorFaults::failedGoodsWrite25StoresNothing_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<bool>("badPrice");
    QTest::addColumn<int>("code");
    QTest::addRow("price not BCD") << QJsonObject() << true << 7;
    QTest::addRow("the write fails on cue")
        << QJsonObject{{"failAt", 2}, {"failFunction", "libkdrv_write_device_setting_raw"}} << false << 3;
    // Three calls of 6 exchanges before the failing write; its value is the fifth.
    QTest::addRow("the link breaks at the value") << QJsonObject{{"linkLostAfter", 3 * 6 + 4}} << false << 3;
}

void TestEmulatorFaults::failedGoodsWrite25StoresNothing()
{
    QFETCH(QJsonObject, faults);
    QFETCH(bool, badPrice);
    QFETCH(int, code);

    QByteArray first;
    QByteArray before;
    {
        // Reads of 6 exchanges (4 parameters, the read, the getter) and writes
        // of 6 (5 parameters, the write).
        auto drv = makeDriver(dataFile(), faults, QStringLiteral("2.5"));
        driverOpen(*drv);
        first = goods25(*drv, 1);
        before = goods25(*drv, 2);
        first.replace(0, 4, "Test");
        writeGoods25(*drv, 1, first);
        QByteArray second = before;
        second.replace(0, 6, "Other!");
        if (badPrice)
            second[140] = static_cast<char>(0xAB);
        QCOMPARE(driverFailureCode([&] { writeGoods25(*drv, 2, second); }), code);
    }
    auto drv = makeDriver(dataFile(), {}, QStringLiteral("2.5"));
    driverOpen(*drv);
    QCOMPARE(goods25(*drv, 1), first);
    QCOMPARE(goods25(*drv, 2), before);
}

void TestEmulatorFaults::propertiesDialogFaults()
{
    auto drv = makeDriver(dataFile());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        auto *group = dialog->findChild<QGroupBox *>(QStringLiteral("gbFaults"));
        QVERIFY(group);
        QCOMPARE(group->title(), QStringLiteral("Сбои"));
        auto *failAt = group->findChild<QSpinBox *>(QStringLiteral("sbFailAt"));
        auto *function = group->findChild<QComboBox *>(QStringLiteral("cbFailFunction"));
        auto *failCode = group->findChild<QSpinBox *>(QStringLiteral("sbFailCode"));
        auto *linkLost = group->findChild<QSpinBox *>(QStringLiteral("sbLinkLostAfter"));
        auto *rate = group->findChild<QDoubleSpinBox *>(QStringLiteral("dsbFailRate"));
        auto *seed = group->findChild<QSpinBox *>(QStringLiteral("sbFailSeed"));
        QVERIFY(failAt && function && failCode && linkLost && rate && seed);
        // Function and code shape failures only when some are asked for.
        QVERIFY(!function->isEnabled() && !failCode->isEnabled() && !seed->isEnabled());
        failAt->setValue(40);
        QVERIFY(function->isEnabled() && failCode->isEnabled() && !seed->isEnabled());
        function->setCurrentIndex(function->findText(QStringLiteral("libkdrv_read_next_record")));
        failCode->setValue(256);
        linkLost->setValue(1000);
        rate->setValue(2.5);
        QVERIFY(seed->isEnabled());
        seed->setValue(77);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(driverShowProperties(*drv, nullptr), 0);
    QVERIFY(seen);
    const QJsonObject settings = QJsonDocument::fromJson(driverSettingsJson(*drv).toUtf8()).object();
    QCOMPARE(settings.value("failAt").toInt(), 40);
    QCOMPARE(settings.value("failFunction").toString(), QStringLiteral("libkdrv_read_next_record"));
    QCOMPARE(settings.value("failCode").toInt(), 256);
    QCOMPARE(settings.value("linkLostAfter").toInt(), 1000);
    QCOMPARE(settings.value("failRate").toDouble(), 0.025);
    QCOMPARE(settings.value("failSeed").toInt(), 77);
}

void TestEmulatorFaults::propertiesDialogKeepsUntouchedFaults()
{
    // Accepting the dialog changes nothing the user did not touch, not even
    // a rate finer than the box shows or a function spelt without prefix.
    const QJsonObject faults{{"failAt", 5},      {"failFunction", "read_next_record"},
                             {"failCode", 3},    {"linkLostAfter", 0},
                             {"failRate", 1e-7}, {"failSeed", 5}};
    auto drv = makeDriver(dataFile(), faults);
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(driverShowProperties(*drv, nullptr), 0);
    const QJsonObject settings = QJsonDocument::fromJson(driverSettingsJson(*drv).toUtf8()).object();
    for (auto it = faults.constBegin(); it != faults.constEnd(); ++it)
        QCOMPARE(settings.value(it.key()), it.value());
}

QTEST_MAIN(TestEmulatorFaults)
#include "tst_emulatorfaults.moc"
