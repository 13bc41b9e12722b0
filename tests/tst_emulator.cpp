// The device emulator as the application meets it: loaded through the real
// loader and driven through the driver helpers. This file covers the library
// level (settings, connection, errors, data file, properties dialog); the
// tables of each platform have their own files.
#include "driver/driverhelpers.h"
#include "driver/kdrv.h"
#include "driverfailure.h"
#include "rawtablerequest.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Loads the emulator library and applies the settings, but does not connect; callers open the
// connection themselves. A failure to apply leaves as a DriverException.
std::unique_ptr<Kdrv> makeDriver(const QJsonObject &settings)
{
    auto drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    driverApplySettings(*drv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    return drv;
}

// Zero delay keeps the tests quick. The data file is named explicitly so that a test works in its
// own temporary directory and not on the default file.
QJsonObject settingsFor(const QString &dataFile, const QString &platform = QStringLiteral("5.0"))
{
    return QJsonObject{{"dataFile", dataFile}, {"platform", platform}, {"delayMs", 0}};
}

QString singleSetting(Kdrv &drv, const QString &key)
{
    QString value;
    // Kdrv's own methods report failure as a negative result and do not throw. The marker text
    // makes a failed read differ from any value the tests expect.
    return drv.get_single_setting(key, value) < 0 ? QStringLiteral("<failed>") : value;
}

// Returns the settings in force; a value that was set singly but not yet applied is not in it.
QJsonObject settingsOf(Kdrv &drv)
{
    return QJsonDocument::fromJson(driverSettingsJson(drv).toUtf8()).object();
}

// Name of goods record 1 through the 5.0 table requests.
QString goodsName(Kdrv &drv, uint record)
{
    // The values sent under the repeated id 65557 form a sequence: 0, the record number, 1030.
    // Their order carries the meaning, so the list must not be sorted or merged by id.
    setDriverParams(drv, {{65668, 11u},
                          {65646, 201u},
                          {65843, 41u},
                          {65666, 66u},
                          {65557, 0u},
                          {65557, record},
                          {65557, 1030u}});
    // A request runs as begin, read, end. The answer is taken from parameter 65558 after the read,
    // and the request is ended before the name is returned, so another can follow on the same
    // handle.
    driverBeginReadRecords(drv);
    driverReadNextRecord(drv);
    const QString name = driverParamString(drv, 65558);
    driverEndReadRecords(drv);
    return name;
}

void writeGoodsName(Kdrv &drv, uint record, const QString &name)
{
    // Same sequence as in goodsName, with 98 in place of 66 and the new name added as a fourth
    // value under 65557.
    setDriverParams(drv, {{65668, 11u},
                          {65646, 201u},
                          {65843, 41u},
                          {65666, 98u},
                          {65557, 0u},
                          {65557, record},
                          {65557, 1030u},
                          {65557, name}});
    // Nothing is read back, so begin and end alone carry out the write.
    driverBeginReadRecords(drv);
    driverEndReadRecords(drv);
}

// A data file's text around the given members of "platforms".
QByteArray dataFile(const QByteArray &platforms)
{
    // The argument is pasted between the inner braces: "5.0": {} becomes {"format": ...,
    // "version": 1, "platforms": {"5.0": {}}}. It is not checked, which lets tests build broken
    // files.
    return R"({"format": "lemris-emulator-data", "version": 1, "platforms": {)" + platforms + "}}";
}

// A file that cannot be opened reads as empty, so a caller that depends on the content has to
// check that it is not.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A short write counts as failure. The file is closed when the function returns, so the driver
    // then finds the full content.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Opening the data file at path, which holds content, fails with error 4
// naming the reason; the file is kept aside byte for byte under the name the
// message gives, and the next connection works on demo content.
void expectKeptAside(const QString &path, const QByteArray &content, const QString &reason)
{
    // The checks in this helper return only from the helper itself, so the tests call it as their
    // last step.
    QVERIFY(writeFile(path, content));
    auto drv = makeDriver(settingsFor(path));
    QString description;
    QCOMPARE(driverFailureCode([&] { driverOpen(*drv); }, &description), 4);
    QVERIFY2(description.contains(reason), qPrintable(description));
    // The failed attempt must leave the handle closed, or the second driverOpen below would prove
    // nothing.
    QVERIFY(!driverIsOpened(*drv));

    // The copy lies beside the original, under the same name with ".corrupt-" and a varying
    // ending, so it is looked up by pattern: device.json gives device.json.corrupt-*.
    const QFileInfo info(path);
    const QStringList aside =
        info.dir().entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
    // Exactly one copy: the failed open neither skips the rescue nor makes it twice.
    QCOMPARE(aside.size(), 1);
    QVERIFY(description.contains(aside.first()));
    QCOMPARE(readAll(info.dir().filePath(aside.first())), content);

    // The same handle connects again without new settings. The bad file no longer stands in the
    // way, so the demo goods appear.
    driverOpen(*drv);
    QCOMPARE(goodsName(*drv, 1), QStringLiteral("Молоко пастеризованное 3,2% 930 мл «Простоквашино»"));
}

} // namespace

class TestEmulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionString();
    void defaultDevice();
    void settingsRoundTrip();
    void singleSettings();
    void badSettings_data();
    void badSettings();
    void callsNeedAnOpenConnection();
    void modelCodesTheApplicationRefuses_data();
    void modelCodesTheApplicationRefuses();
    void textGetterConvention();
    void unknownParameterAndBadArguments();
    void tablesSurviveARestart();
    void unreadableDataFileIsKeptAside_data();
    void unreadableDataFileIsKeptAside();
    void dataFileThatIsADirectory();
    void dataFileInAMissingFolder();
    void awkwardNamesSurviveSaveAndLoad_data();
    void awkwardNamesSurviveSaveAndLoad();
    void indentedDataFileLoads();
    void malformedJsonIsKeptAside_data();
    void malformedJsonIsKeptAside();
    void goodsChecks_data();
    void goodsChecks();
    void propertiesDialogAccepted();
    void propertiesDialogCancelled();

private:
    // Lives as long as the test object, so the default data file stays available to all tests and
    // is removed at the end.
    QTemporaryDir home;
};

void TestEmulator::initTestCase()
{
    // The default data file lives under the user's data directory; keep it here.
    QVERIFY(home.isValid());
    // Has to happen before the first connection that uses the default path, which is looked up
    // under this variable on Linux.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
}

void TestEmulator::versionString()
{
    Kdrv drv(QStringLiteral(EMULATOR_DIR));
    // The version is available from a bare handle, with no settings and no connection.
    QCOMPARE(drv.get_version_string(), QByteArray("10.0.0-emulator"));
}

void TestEmulator::defaultDevice()
{
    Kdrv drv(QStringLiteral(EMULATOR_DIR));
    // Empty text means the default settings, from which the values expected below come.
    driverApplySettings(drv, QString());
    driverOpen(drv);
    QVERIFY(driverIsOpened(drv));
    setDriverParam(drv, 65587, 0);
    driverQueryData(drv);
    // After a query 65544 holds the model code, 65603 the model name and 65559 the serial number,
    // as settingsRoundTrip shows by setting all three.
    QCOMPARE(driverParamInt(drv, 65544), 72);
    QCOMPARE(driverParamString(drv, 65603), QStringLiteral("КОРВЕЛ-Ф72"));
    QVERIFY(!driverParamString(drv, 65559).isEmpty());
    driverReadModelFlags(drv);
    // True for the default device and false in settingsRoundTrip, where the device is set up as
    // model 84 on platform 2.5.
    QVERIFY(driverParamBool(drv, 65736));
    // Its tables went to the default place under the user's data directory.
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("lemris-emulator/device.json"))));
    QCOMPARE(goodsName(drv, 1), QStringLiteral("Молоко пастеризованное 3,2% 930 мл «Простоквашино»"));
    driverClose(drv);
    QVERIFY(!driverIsOpened(drv));
}

void TestEmulator::settingsRoundTrip()
{
    QTemporaryDir dir;
    // Several values differ from the defaults (84 against 72, 152 against 157), so a setting that
    // was ignored cannot pass. 0.125 is exact in binary and survives the trip through text
    // unchanged. The vendor keys mean nothing to the device but must be kept.
    const QJsonObject given{{"modelCode", 84},
                            {"modelName", "Касса у окна"},
                            {"platform", "2.5"},
                            {"serialNumber", "0084000000000777"},
                            {"recordLength", 152},
                            {"dataFile", dir.filePath("d.json")},
                            {"delayMs", 0},
                            {"defragmentAfter", 5},
                            {"failAt", 12},
                            {"failFunction", "libkdrv_read_next_record"},
                            {"failCode", 257},
                            {"linkLostAfter", 300},
                            {"failRate", 0.125},
                            {"failSeed", 99},
                            {"vendorKey", "kept as it was"},
                            // One key in two objects is no repeat.
                            {"vendorOptions", QJsonObject{{"key", 1}, {"inner", QJsonObject{{"key", 2}}}}}};
    auto drv = makeDriver(given);
    const QJsonObject stored = settingsOf(*drv);
    // The loop goes over the given keys and not the stored ones, because applying the settings
    // adds OfdChannel to the stored object.
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        QCOMPARE(stored.value(it.key()), it.value());
    // The stored text, applied to a new handle, gives the same device.
    auto again = makeDriver(stored);
    driverOpen(*again);
    driverQueryData(*again);
    QCOMPARE(driverParamInt(*again, 65544), 84);
    QCOMPARE(driverParamString(*again, 65603), QStringLiteral("Касса у окна"));
    QCOMPARE(driverParamString(*again, 65559), QStringLiteral("0084000000000777"));
    driverReadModelFlags(*again);
    QVERIFY(!driverParamBool(*again, 65736));
}

void TestEmulator::singleSettings()
{
    QTemporaryDir dir;
    auto drv = makeDriver(settingsFor(dir.filePath("d.json")));
    // driverApplySettings left OfdChannel among the settings.
    QCOMPARE(singleSetting(*drv, QStringLiteral("OfdChannel")), QStringLiteral("0"));
    QCOMPARE(settingsOf(*drv).value("OfdChannel").toString(), QStringLiteral("0"));

    // A single setting first waits in the handle: reading it singly gives 82 at once, while the
    // full settings still say 72 until apply.
    QCOMPARE(drv->set_single_setting(QStringLiteral("modelCode"), QStringLiteral("82")), 0);
    QCOMPARE(singleSetting(*drv, QStringLiteral("modelCode")), QStringLiteral("82"));
    QCOMPARE(settingsOf(*drv).value("modelCode").toInt(), 72); // not before apply
    QCOMPARE(drv->apply_single_settings(), 0);
    QCOMPARE(settingsOf(*drv).value("modelCode").toInt(), 82);

    // A value the device cannot take is refused at apply; the settings stay.
    QCOMPARE(drv->set_single_setting(QStringLiteral("recordLength"), QStringLiteral("150")), 0);
    // Setting the value succeeded, so the check of 150 takes place in apply. The methods are
    // called directly here to see the negative result and the code, which the helper would turn
    // into an exception.
    QVERIFY(drv->apply_single_settings() < 0);
    QCOMPARE(drv->error_code(), 2);
    QCOMPARE(settingsOf(*drv).value("recordLength").toInt(), 157);
}

void TestEmulator::badSettings_data()
{
    QTest::addColumn<QString>("json");
    // A piece of text the error message must contain, usually the name of the offending key, so
    // that a refusal for some other reason does not pass.
    QTest::addColumn<QString>("mentioned");
    // The object is never closed.
    QTest::addRow("not JSON") << "{\"modelCode\": 72,"
                              << "JSON";
    // Valid JSON, but settings have to be an object at the top level.
    QTest::addRow("not an object") << "[72]"
                                   << "объектом";
    QTest::addRow("record length") << "{\"recordLength\": 150}"
                                   << "recordLength";
    QTest::addRow("platform") << "{\"platform\": \"3.0\"}"
                              << "platform";
    // The code is expected as a number; words in a string are refused and not read as 0.
    QTest::addRow("model code") << "{\"modelCode\": \"семьдесят два\"}"
                                << "modelCode";
    QTest::addRow("serial number") << "{\"serialNumber\": \"12AB\"}"
                                   << "serialNumber";
    QTest::addRow("delay") << "{\"delayMs\": -1}"
                           << "delayMs";
    QTest::addRow("goods capacity 0") << "{\"goodsCapacity\": 0}"
                                      << "goodsCapacity";
    // One above the limit of 1000000.
    QTest::addRow("goods capacity above a million") << "{\"goodsCapacity\": 1000001}"
                                                    << "goodsCapacity";
    QTest::addRow("failAt below 0") << "{\"failAt\": -1}"
                                    << "failAt";
    QTest::addRow("failFunction unknown") << "{\"failFunction\": \"libkdrv_format_disk\"}"
                                          << "failFunction";
    // The name belongs to a real function of the library, but the calls that report errors cannot
    // be chosen to fail.
    QTest::addRow("failFunction an error query") << "{\"failFunction\": \"libkdrv_error_code\"}"
                                                 << "failFunction";
    QTest::addRow("failCode 0") << "{\"failCode\": 0}"
                                << "failCode";
    // Counts of calls have to be whole; 2.5 is refused and not rounded.
    QTest::addRow("linkLostAfter a fraction") << "{\"linkLostAfter\": 2.5}"
                                              << "linkLostAfter";
    QTest::addRow("failRate above 1") << "{\"failRate\": 1.5}"
                                      << "failRate";
    QTest::addRow("failSeed text") << "{\"failSeed\": \"семь\"}"
                                   << "failSeed";
    // A repeated key is ambiguous (the parser would take the last).
    QTest::addRow("key repeated") << "{\"failAt\": 1, \"delayMs\": 0, \"failAt\": 2}"
                                  << "«failAt» повторяется";
    QTest::addRow("key repeated, spelt with an escape") << "{\"failAt\": 1, \"fail\\u0041t\": 2}"
                                                        << "«failAt» повторяется";
    // The k inside the array belongs to a separate object and is allowed. The repeat is the second
    // k directly inside x.
    QTest::addRow("key repeated in an inner object") << "{\"x\": {\"k\": [1, {\"k\": 1}], \"k\": 2}}"
                                                     << "«k» повторяется";
}

void TestEmulator::badSettings()
{
    QFETCH(QString, json);
    QFETCH(QString, mentioned);
    QTemporaryDir dir;
    auto drv = makeDriver(settingsFor(dir.filePath("d.json")));
    // Compared as text later on, so any change to the settings, even in a key the message does not
    // mention, is noticed.
    const QString before = driverSettingsJson(*drv);
    QVERIFY(drv->set_settings(json) < 0);
    QCOMPARE(drv->error_code(), 2);
    QVERIFY2(drv->error_description().contains(mentioned), qPrintable(drv->error_description()));
    // Refusal is all or nothing: none of the new text is taken over.
    QCOMPARE(driverSettingsJson(*drv), before);
    // The application ignores set_settings' result and applies: the device
    // goes on with the settings it had.
    driverApplySettings(*drv, json);
    driverOpen(*drv);
    driverQueryData(*drv);
    // Still the default model 72, including the rows whose text asks for another one.
    QCOMPARE(driverParamInt(*drv, 65544), 72);
}

void TestEmulator::callsNeedAnOpenConnection()
{
    QTemporaryDir dir;
    auto drv = makeDriver(settingsFor(dir.filePath("d.json")));
    QCOMPARE(drv->close(), 0); // closing a closed connection is no failure
    // Wrapped as callables so that the loop can expect the same code 1 and the same message from
    // each of them.
    const QList<std::function<void()>> calls = {
        [&] { driverQueryData(*drv); },       [&] { driverReadModelFlags(*drv); },
        [&] { driverCommitSettings(*drv); },  [&] { driverReadSettingRaw(*drv); },
        [&] { driverWriteSettingRaw(*drv); }, [&] { driverBeginReadRecords(*drv); },
        [&] { driverReadNextRecord(*drv); },  [&] { driverEndReadRecords(*drv); }};
    for (const auto &call : calls) {
        QString description;
        QCOMPARE(driverFailureCode(call, &description), 1);
        QVERIFY(description.contains(QStringLiteral("Порт не открыт")));
    }
    // A successful call clears the last error.
    QCOMPARE(drv->reset_error(), 0);
    // Ties in with the loop above, which left code 1 behind; the successful reset_error call has
    // wiped it.
    QCOMPARE(drv->error_code(), 0);
}

void TestEmulator::modelCodesTheApplicationRefuses_data()
{
    QTest::addColumn<int>("code");
    // The emulator takes codes that the application turns down, so that the refusal can be tried
    // out at all. At this level the code must simply come back as it was set.
    QTest::addRow("71") << 71;
    QTest::addRow("85") << 85;
}

void TestEmulator::modelCodesTheApplicationRefuses()
{
    QFETCH(int, code);
    QTemporaryDir dir;
    QJsonObject settings = settingsFor(dir.filePath("d.json"));
    settings.insert("modelCode", code);
    auto drv = makeDriver(settings);
    driverOpen(*drv);
    driverQueryData(*drv);
    QCOMPARE(driverParamInt(*drv, 65544), code);
    // With no modelName among the settings the name is built from the code: 71 gives КОРВЕЛ-Ф71.
    QCOMPARE(driverParamString(*drv, 65603), QStringLiteral("КОРВЕЛ-Ф%1").arg(code));
}

void TestEmulator::textGetterConvention()
{
    // Straight through the C interface: the size needed includes the NUL, a
    // short buffer gets a NUL-terminated beginning.
    QLibrary library(QStringLiteral(EMULATOR_LIBRARY));
    // Loaded by hand, because the Kdrv wrapper hides buffer sizes and raw results, which are the
    // subject here.
    QVERIFY(library.load());
    // decltype takes the function's type from the header without calling it or linking to it, so
    // the pointer follows the declared signature.
    auto create = reinterpret_cast<decltype(&libkdrv_create)>(library.resolve("libkdrv_create"));
    auto destroy = reinterpret_cast<decltype(&libkdrv_destroy)>(library.resolve("libkdrv_destroy"));
    auto setStr =
        reinterpret_cast<decltype(&libkdrv_set_param_str)>(library.resolve("libkdrv_set_param_str"));
    auto getStr =
        reinterpret_cast<decltype(&libkdrv_get_param_str)>(library.resolve("libkdrv_get_param_str"));
    auto errorCode = reinterpret_cast<decltype(&libkdrv_error_code)>(library.resolve("libkdrv_error_code"));
    // resolve() gives null for a name the library does not export, and calling that would crash
    // the test.
    QVERIFY(create && destroy && setStr && getStr && errorCode);

    kdrv_handle handle = nullptr;
    QCOMPARE(create(&handle), 0);
    const QString text = QStringLiteral("Касса");
    // utf16() returns NUL-terminated text, which the call needs because it is given no length.
    QCOMPARE(setStr(handle, 1, reinterpret_cast<const kdrv_char16 *>(text.utf16())), 0);
    // Filled with 0xFFFF beforehand, so the NUL expected in the last place can only have been
    // written by the library.
    kdrv_char16 small[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    // Five letters and the NUL make 6, and that is returned even though only 3 units fit. The
    // buffer then holds two letters and a NUL.
    QCOMPARE(getStr(handle, 1, small, 3), 6);
    QCOMPARE(small[0], kdrv_char16(u'К'));
    QCOMPARE(small[2], kdrv_char16(0));
    // Null with size 0 is the way to ask how large the buffer must be; it is not an error.
    QCOMPARE(getStr(handle, 1, nullptr, 0), 6);
    kdrv_char16 exact[6];
    QCOMPARE(getStr(handle, 1, exact, 6), 6);
    // fromUtf16 is given no length and stops at the NUL, so this also checks that the text was
    // terminated.
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(exact)), text);
    QVERIFY(getStr(handle, 1, nullptr, 5) < 0); // a size without a buffer
    QCOMPARE(errorCode(handle), 7);

    QCOMPARE(destroy(&handle), 0);
    // destroy takes the address of the handle and clears it, so the second call below gets a null
    // handle and reports failure.
    QCOMPARE(handle, nullptr);
    QVERIFY(destroy(&handle) < 0);
    // The address of the variable is passed in place of a handle. The library has to recognise
    // that it never issued this pointer.
    QVERIFY(getStr(&handle, 1, small, 3) < 0); // not a handle of this library
}

void TestEmulator::unknownParameterAndBadArguments()
{
    // Parameters belong to the handle, so none of this needs settings or a connection.
    Kdrv drv(QStringLiteral(EMULATOR_DIR));
    // A parameter never set has no value: the getter fails, it gives no 0.
    QString description;
    QCOMPARE(driverFailureCode([&] { driverParamInt(drv, 99999); }, &description), 7);
    // The message must name the parameter asked for.
    QVERIFY2(description.contains(QStringLiteral("99999")), qPrintable(description));
    QCOMPARE(driverFailureCode([&] { driverParamString(drv, 99999); }), 7);
    QCOMPARE(driverFailureCode([&] { driverParamBytes(drv, 99999); }), 7);
    // A text parameter that is no number does not pass for one.
    drv.set_param_str(5, QStringLiteral("abc"));
    QCOMPARE(driverFailureCode([&] { driverParamInt(drv, 5); }), 7);
    QCOMPARE(driverFailureCode([&] { driverParamDouble(drv, 5); }), 7);
    // Numbers and digits convert both ways.
    drv.set_param_str(5, QStringLiteral("0042"));
    // Leading zeros do not make the text octal, which would give 34; read back as text they are
    // still there.
    QCOMPARE(driverParamInt(drv, 5), 42);
    QCOMPARE(driverParamString(drv, 5), QStringLiteral("0042"));
    // The top of the unsigned 32-bit range, which a signed conversion would turn into -1.
    drv.set_param_int(6, 4294967295u);
    QCOMPARE(driverParamString(drv, 6), QStringLiteral("4294967295"));
    QCOMPARE(driverParamDouble(drv, 6), 4294967295.0);
}

void TestEmulator::tablesSurviveARestart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sub/dir/device.json"));
    // The folders are made first, because the emulator refuses a data file whose folder does not
    // exist.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub/dir")));
    {
        // The handle lives only inside this block, and the end of the block stands for the
        // program's exit.
        auto drv = makeDriver(settingsFor(file));
        driverOpen(*drv);
        writeGoodsName(*drv, 1, QStringLiteral("Первая запись"));
        writeGoodsName(*drv, 2, QStringLiteral("Вторая запись"));
        // No commit, no close: destroying the handle keeps what was written.
    }
    QVERIFY(QFile::exists(file));
    // A new handle shares nothing with the first but the file, so the names found below can only
    // have come from there.
    auto drv = makeDriver(settingsFor(file));
    driverOpen(*drv);
    QCOMPARE(goodsName(*drv, 1), QStringLiteral("Первая запись"));
    QCOMPARE(goodsName(*drv, 2), QStringLiteral("Вторая запись"));
    driverClose(*drv);
}

void TestEmulator::unreadableDataFileIsKeptAside_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("reason");
    QTest::addRow("broken JSON") << "emulator-corrupt.json"
                                 << "JSON";
    QTest::addRow("another program's JSON") << "emulator-foreign.json"
                                            << "не файл данных";
    QTest::addRow("price that is no number") << "emulator-badvalue.json"
                                             << "price";
}

void TestEmulator::unreadableDataFileIsKeptAside()
{
    QFETCH(QString, fixture);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QByteArray content = readAll(QStringLiteral(TEST_DATA_DIR "/") + fixture);
    // A missing fixture reads as empty, and an empty file is refused as well, so without this
    // check the failure would point at the wrong cause.
    QVERIFY(!content.isEmpty());
    expectKeptAside(dir.filePath(QStringLiteral("device.json")), content, reason);
}

void TestEmulator::dataFileThatIsADirectory()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("device.json")));
    auto drv = makeDriver(settingsFor(dir.filePath(QStringLiteral("device.json"))));
    QString description;
    // The same code 4 as for an unreadable file, but with a reason of its own.
    QCOMPARE(driverFailureCode([&] { driverOpen(*drv); }, &description), 4);
    QVERIFY(description.contains(QStringLiteral("каталог")));
    // Unlike a damaged file, a directory is left where it is and not moved aside.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("device.json"))).isDir());
}

void TestEmulator::dataFileInAMissingFolder()
{
    // A mistyped folder is refused, not made and filled with demo tables.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("no/such/device.json"));
    auto drv = makeDriver(settingsFor(file));
    QString description;
    QCOMPARE(driverFailureCode([&] { driverOpen(*drv); }, &description), 4);
    // The message has to give the missing folder, not the file, in the platform's spelling, for
    // instance with backslashes on Windows.
    QVERIFY2(description.contains(QStringLiteral("не существует")) &&
                 description.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("no/such")))),
             qPrintable(description));
    // Not even the first missing level may have been created.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

void TestEmulator::awkwardNamesSurviveSaveAndLoad_data()
{
    QTest::addColumn<QString>("name");
    // A raw string, so the name really contains a backslash followed by u0041. Saving must escape
    // that backslash, or loading would turn the six characters into "A".
    QTest::addRow("quotes and backslashes") << QStringLiteral(R"(Сок "Добрый" 1\2 л \" \u0041 /)");
    // 0x1F is the last character that JSON requires to be escaped; 0x7F lies outside that range
    // and may stand in the file as it is.
    QTest::addRow("control characters")
        << QStringLiteral("таб\tстрока\nвозврат\rзабой\bлист\f") + QChar(0x01) + QChar(0x1F) + QChar(0x7F);
    // Such a character is a pair of UTF-16 units but one four-byte sequence in UTF-8. Encoding the
    // halves separately would give invalid UTF-8.
    QTest::addRow("outside the BMP") << QStringLiteral("Смайлик 😀 и ключ 𝄞");
    QTest::addRow("Cyrillic") << QStringLiteral("Ёлочная игрушка «Шар» № 5 — 100 ₽");
    // Half of a pair has no valid UTF-8 form, so it can live in the file only as an escape, and it
    // must not be replaced on the way.
    QTest::addRow("lone surrogates") << QStringLiteral("до ") + QChar(0xD83D) + QStringLiteral(" после ") +
                                            QChar(0xDC00);
}

void TestEmulator::awkwardNamesSurviveSaveAndLoad()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("device.json"));
    {
        auto drv = makeDriver(settingsFor(file));
        driverOpen(*drv);
        // Record 2 is changed so that record 1 can show at the end that its neighbour was left
        // alone.
        writeGoodsName(*drv, 2, name);
        driverClose(*drv);
    }
    // The file is JSON any parser takes, with the name as written. Control
    // characters are escaped (QJsonDocument would let raw ones pass).
    const QByteArray text = readAll(file);
    // The cast matters where char is signed: a Cyrillic byte such as 0xD0 would be negative and
    // count as a control character. Line breaks are allowed between the parts of the file.
    QVERIFY(std::all_of(text.cbegin(), text.cend(), [](char c) { return uchar(c) >= 0x20 || c == '\n'; }));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonArray goods = document.object()["platforms"].toObject()["5.0"].toObject()["goods"].toArray();
    // Records count from 1 and the array from 0, so record 2 is at index 1.
    QCOMPARE(goods.at(1).toObject().value("name").toString(), name);

    auto drv = makeDriver(settingsFor(file));
    driverOpen(*drv);
    QCOMPARE(goodsName(*drv, 2), name);
    QCOMPARE(goodsName(*drv, 1), QStringLiteral("Молоко пастеризованное 3,2% 930 мл «Простоквашино»"));
}

void TestEmulator::indentedDataFileLoads()
{
    // The layout files were written in before: one indented QJsonDocument,
    // prices as digits, other numbers as JSON numbers. Parts it lacks (the
    // users, the 2.5 platform) come from the demo content.
    const QJsonObject bread{{"name", "Хлеб «Бородинский» 400 г"},
                            {"barcode", "4600000000017"},
                            {"price", "4550"},
                            {"taxSystem", 1},
                            {"taxNumber", 2},
                            {"department", 3},
                            {"paymentSubject", 4},
                            {"paymentMethod", 5},
                            {"supplier", 6},
                            {"unit", 7},
                            {"marking", 65535},
                            {"flags", 0},
                            {"plannedStatus", 1},
                            {"quantityMeasure", 41},
                            {"fractionNumerator", 1},
                            {"fractionDenominator", 2},
                            {"agent", 3}};
    // A price of sixteen digits, the longest accepted; goodsChecks refuses one of seventeen. The
    // flags are written out because a record without them gets 255.
    const QJsonObject dearest{{"name", "Самый дорогой товар"}, {"price", "9999999999999999"}, {"flags", 0}};
    const QJsonObject root{
        {"format", "lemris-emulator-data"},
        {"version", 1},
        {"platforms",
         QJsonObject{{"5.0", QJsonObject{{"goods", QJsonArray{bread, dearest, QJsonObject()}}}}}}};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("device.json"));
    QVERIFY(writeFile(file, QJsonDocument(root).toJson(QJsonDocument::Indented)));

    auto drv = makeDriver(settingsFor(file));
    driverOpen(*drv);
    // The last letter string gives the types of the values to read, one letter for each. The
    // fourth value is the number of records, 3, the empty one included.
    QCOMPARE(rawTableRequest(*drv, 41, 49, {0u}, "iiii").at(3).toInt(), 3);
    QCOMPARE(goodsName(*drv, 1), QStringLiteral("Хлеб «Бородинский» 400 г"));
    // One text, one number with a fraction and fifteen integers. The price arrives as 4550.0, so
    // the digits in the file are not scaled.
    QCOMPARE(rawTableRequest(*drv, 41, 65, {1u}, "sdiiiiiiiiiiiiiii"),
             (QVariantList{QStringLiteral("4600000000017"), 4550.0, 1, 2, 3, 4, 5, 6, 7, 65535, 0, 1, 1, 41,
                           1, 2, 3}));
    // The number lies above 2^53, where not every integer has a double of its own. Both sides
    // round to the same value, so the exact comparison holds.
    QCOMPARE(rawTableRequest(*drv, 41, 65, {2u}, "sd").at(1).toDouble(), 9999999999999999.0);
    // A record with no keys is the empty record.
    QCOMPARE(rawTableRequest(*drv, 41, 65, {3u}, "sdiiiiiiiiiiiiiii"),
             (QVariantList{QString(), 0.0, 0, 1, 1, 1, 4, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}));
    // The file has no users, so a text in this place shows that the missing part was filled in.
    QVERIFY(!rawTableRequest(*drv, 41, 68, {1u}, "isssi").at(1).toString().isEmpty());
}

void TestEmulator::malformedJsonIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // The valid text from which most rows are made by one change each. They work on copies, so it
    // stays intact for the next row.
    const QByteArray valid = dataFile(R"("5.0": {"goods": [{"name": "Хлеб", "price": "100"}]})");
    // An empty file is treated as damaged and not as a new device.
    QTest::addRow("empty") << QByteArray();
    // Takes away the last three closing braces, so the text ends right after the goods array.
    QTest::addRow("truncated") << valid.left(valid.size() - 3);
    // indexOf gives the offset of the first byte of Х, and one byte more keeps half of that
    // two-byte letter.
    QTest::addRow("cut inside a letter") << valid.left(valid.indexOf("Хлеб") + 1);
    // JSON knows no escape \q.
    QTest::addRow("bad escape") << QByteArray(valid).replace("Хлеб", R"(Х\qлеб)");
    // G is not a hexadecimal digit.
    QTest::addRow("bad unicode escape") << QByteArray(valid).replace("Хлеб", R"(Х\u04G5леб)");
    // 0xC3 announces a second byte of the form 10xxxxxx, and 0x28 is not one.
    QTest::addRow("not UTF-8") << QByteArray(valid).replace("Хлеб", "\xC3\x28");
    QTest::addRow("trailing garbage") << valid + "]";
    QTest::addRow("second document") << valid + "{}";
    QTest::addRow("missing comma") << QByteArray(valid).replace(R"(", "price")", R"(" "price")");
    QTest::addRow("trailing comma") << QByteArray(valid).replace(R"("100"})", R"("100"},)");
}

void TestEmulator::malformedJsonIsKeptAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // One reason serves all rows: wherever the syntax breaks, the message speaks of a JSON error
    // and not of a bad record.
    expectKeptAside(dir.filePath(QStringLiteral("device.json")), content, QStringLiteral("ошибка JSON"));
}

void TestEmulator::goodsChecks_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // Wraps the text as the goods of platform 5.0; what is passed need not be an array, and one
    // row makes use of that.
    auto goods50 = [](const QByteArray &goods) { return dataFile(R"("5.0": {"goods": )" + goods + "}"); };
    // One record here and 10000 from the loop make 10001, one more than platform 2.5 holds.
    QByteArray many25 = "[{}";
    for (int i = 0; i < 10000; ++i)
        many25 += ",{}";
    many25 += "]";

    QTest::addRow("price not digits")
        << goods50(R"([{"price": "12a"}])") << "платформа 5.0, товар 1: недопустимое значение «price»";
    QTest::addRow("negative price") << goods50(R"([{"price": -1}])")
                                    << "платформа 5.0, товар 1: недопустимое значение «price»";
    // Seventeen digits, one more than the longest price accepted in indentedDataFileLoads.
    QTest::addRow("price too long") << goods50(R"([{"price": "99999999999999999"}])")
                                    << "платформа 5.0, товар 1: недопустимое значение «price»";
    // The first record is fine, so the message must count to 2: records are numbered from 1, as in
    // the table requests.
    QTest::addRow("flags above 255") << goods50(R"([{}, {"flags": 256}])")
                                     << "платформа 5.0, товар 2: недопустимое значение «flags»";
    QTest::addRow("marking above 65535")
        << goods50(R"([{"marking": 65536}])") << "платформа 5.0, товар 1: недопустимое значение «marking»";
    QTest::addRow("fraction") << goods50(R"([{"taxNumber": 1.5}])")
                              << "платформа 5.0, товар 1: недопустимое значение «taxNumber»";
    // Null is not the same as leaving the key out. A missing key takes its default, a null is
    // refused.
    QTest::addRow("null number") << goods50(R"([{"agent": null}])")
                                 << "платформа 5.0, товар 1: недопустимое значение «agent»";
    QTest::addRow("name not text") << goods50(R"([{"name": 5}])")
                                   << "платформа 5.0, товар 1: «name» должно быть текстом";
    // The third character is the letter O, not a zero.
    QTest::addRow("barcode with letters")
        << goods50(R"([{"barcode": "46O0"}])") << "платформа 5.0, товар 1: штрихкод не из цифр";
    QTest::addRow("barcode of 21 digits") << goods50(R"([{"barcode": "123456789012345678901"}])")
                                          << "платформа 5.0, товар 1: штрихкод не из цифр";
    QTest::addRow("record not an object")
        << goods50("[{}, {}, 7]") << "платформа 5.0, товар 3: запись должна быть объектом";
    QTest::addRow("goods not an array") << goods50("{}") << "платформа 5.0: «goods» должно быть массивом";
    // Both records are bad, and the one that comes first is reported.
    QTest::addRow("first fault wins") << goods50(R"([{"flags": 999}, {"price": "x"}])")
                                      << "платформа 5.0, товар 1: недопустимое значение «flags»";
    QTest::addRow("2.5 record") << dataFile(R"("2.5": {"goods": [{"unit": 300}]})")
                                << "платформа 2.5, товар 1: недопустимое значение «unit»";
    QTest::addRow("2.5 over 10000 records")
        << dataFile(R"("2.5": {"goods": )" + many25 + "}") << "платформа 2.5: в «goods» больше 10000 записей";
    // The first three bytes, "[{}", are replaced with a record that has a bad price. The number of
    // records stays 10001, and the excess is reported ahead of the price.
    QTest::addRow("too many over a bad record")
        << dataFile(R"("2.5": {"goods": )" + QByteArray(many25).replace(0, 3, R"([{"price": "x"})") + "}")
        << "платформа 2.5: в «goods» больше 10000 записей";
    // The file lists 2.5 first, yet the fault in 5.0 is named, so the order of checking does not
    // follow the order in the file.
    QTest::addRow("5.0 before 2.5")
        << dataFile(R"("2.5": {"goods": [{"unit": 300}]}, "5.0": {"goods": [{"flags": 300}]})")
        << "платформа 5.0, товар 1: недопустимое значение «flags»";
    // The quote after "name" is never closed and swallows all brackets up to the end. The broken
    // syntax is reported even though the bad price comes earlier in the text.
    QTest::addRow("JSON fault after a bad record")
        << goods50(R"([{"price": "x"}, {"name": "a]}]})") << "ошибка JSON";
    // The version stands after a record with flags 300 and still takes precedence, so the header
    // is judged before the goods wherever it lies.
    QTest::addRow("version after the goods")
        << QByteArray(R"({"platforms": {"5.0": {"goods": [{"flags": 300}]}}, "version": 2,)"
                      R"( "format": "lemris-emulator-data"})")
        << "неизвестная версия формата 2";
}

void TestEmulator::goodsChecks()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    expectKeptAside(dir.filePath(QStringLiteral("device.json")), content, reason);
}

void TestEmulator::propertiesDialogAccepted()
{
    QTemporaryDir dir;
    auto drv = makeDriver(settingsFor(dir.filePath("d.json")));
    // Without this flag the test could not tell that the steps in the timer got as far as finding
    // the dialog: a failed check in there ends only the lambda.
    bool seen = false;
    // driverShowProperties blocks until the dialog closes, so the clicks are queued first and run
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        auto *model = dialog->findChild<QComboBox *>(QStringLiteral("cbModel"));
        auto *platform = dialog->findChild<QComboBox *>(QStringLiteral("cbPlatform"));
        auto *serial = dialog->findChild<QLineEdit *>(QStringLiteral("leSerialNumber"));
        auto *length = dialog->findChild<QComboBox *>(QStringLiteral("cbRecordLength"));
        auto *delay = dialog->findChild<QSpinBox *>(QStringLiteral("sbDelay"));
        QVERIFY(model && platform && serial && length && delay);
        QVERIFY(!length->isEnabled()); // the record length is a 2.5 matter
        // Entries are chosen by the data attached to them and not by position or caption, so the
        // test does not depend on the order of the list.
        model->setCurrentIndex(model->findData(85));
        platform->setCurrentIndex(platform->findData(QStringLiteral("2.5")));
        // Choosing platform 2.5 must unlock the record length at once, before anything is
        // accepted.
        QVERIFY(length->isEnabled());
        length->setCurrentIndex(length->findData(152));
        serial->setText(QStringLiteral("123"));
        delay->setValue(7);
        // Closes the dialog and so lets the blocked call return.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(driverShowProperties(*drv, nullptr), 0);
    QVERIFY(seen);
    // Read without a separate apply: accepting the dialog is enough to put the values in force.
    const QJsonObject settings = settingsOf(*drv);
    QCOMPARE(settings.value("modelCode").toInt(), 85);
    QCOMPARE(settings.value("platform").toString(), QStringLiteral("2.5"));
    QCOMPARE(settings.value("recordLength").toInt(), 152);
    QCOMPARE(settings.value("serialNumber").toString(), QStringLiteral("123"));
    QCOMPARE(settings.value("delayMs").toInt(), 7);
    // Settings that the test did not touch in the dialog have to come through it unchanged,
    // OfdChannel below among them.
    QCOMPARE(settings.value("dataFile").toString(), dir.filePath("d.json"));
    QCOMPARE(settings.value("OfdChannel").toString(), QStringLiteral("0"));
}

void TestEmulator::propertiesDialogCancelled()
{
    QTemporaryDir dir;
    auto drv = makeDriver(settingsFor(dir.filePath("d.json")));
    const QString before = driverSettingsJson(*drv);
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->findChild<QComboBox *>(QStringLiteral("cbModel"))->setCurrentIndex(0);
        // Rejected after the model box was touched, so the edit has to be thrown away with the
        // dialog.
        dialog->reject();
    });
    // Cancelling is told to the caller by a result other than 0, without an exception.
    QVERIFY(driverShowProperties(*drv, nullptr) != 0);
    QCOMPARE(driverSettingsJson(*drv), before);
}

// The properties dialog needs a full QApplication, so the variant without a GUI would not do here.
QTEST_MAIN(TestEmulator)
#include "tst_emulator.moc"
