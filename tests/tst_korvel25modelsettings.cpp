// The settings table of a platform 2.5 device: the definitions, the read, the
// grid, the write of changed settings, and the way through the emulator.
#include "core/p25/korvel25modelcommodities.h"
#include "core/p25/korvel25modelsettings.h"
#include "core/p25/settingdefinitions.h"
#include "core/table/cellstate.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "driver/kdrv.h"
#include "fakedriver.h"
#include "grid/delegates/listitemdelegate.h"
#include "grid/delegates/maskedstringitemdelegate.h"
#include "grid/delegates/numberitemdelegate.h"
#include "grid/delegates/stringitemdelegate.h"
#include "grid/viewsetup.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A settings row as a device holds it; fields not given read as 0.
QMap<int, QVariant> deviceSettings()
{
    // The integers are unsigned, while the tests expect qint64 from the edit role, so the widening
    // is covered too. Several values are chosen to lose leading zeros as plain numbers: 30 must
    // come back as 0030, 10325 as 010325 and 1234 as 00001234. Field 2 is a reserved setting and
    // holds 7, so a test can tell a value really read from the default 0.
    return {{1, 1u},
            {6, 1u},
            {7, 9u}, // not among the options
            {23, 30u},
            {53, 10325u},
            {59, QStringLiteral("-")},
            {86, 1234u},
            {87, QByteArray::fromHex("001a2b3c4d5e")},
            {88, QByteArray::fromHex("c0a80001")},
            {89, QByteArray::fromHex("ffffff00")},
            {90, QByteArray::fromHex("c0a80001")},
            {128, 4294967295u},
            {151, QByteArray::fromHex("c0a80132")},
            {152, QByteArray::fromHex("ffffff00")},
            {153, QByteArray::fromHex("c0a80101")},
            {2, 7u}};
}

// Answers every read of table 2 from `fields`, like a device.
void answerSettings(FakeDriver &drv, const QMap<int, QVariant> &fields)
{
    // The lambda keeps its own copy of the map, so a test that changes its fields must call
    // answerSettings again before the next read sees them. The field number comes from parameter
    // 65620, which the model has to set before the read call. The answer is queued under 65621,
    // where the getter that follows looks for it.
    drv.device = [fields](FakeDriver &d, const QString &call) {
        if (call == QLatin1String("read_device_setting_raw"))
            d.queueAnswer(65621, fields.value(d.params.value(65620).toInt(), 0u));
        return 0;
    };
}

QStringList settingAddress(int field, int kind)
{
    // Both reads and writes start with these four calls in this order, and the tests compare whole
    // call lists, so the order counts. Only the field number and the value kind vary:
    // settingAddress(53, 2) ends with "set_param_int(65620, 53)" and "set_param_int(65759, 2)".
    return {"set_param_int(65618, 2)", "set_param_int(65619, 1)",
            QStringLiteral("set_param_int(65620, %1)").arg(field),
            QStringLiteral("set_param_int(65759, %1)").arg(kind)};
}

int stateOf(int state)
{
    // Brings the expected state to the same plain int that the tests take from CellStateRole. An
    // absent state also converts to 0 there, which is why cells without a state are checked with
    // isValid() instead.
    return stateValue(state).toInt();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// its namesake, which then runs once per row. The class has no fields: each test builds the models
// and drivers it needs, so no test depends on what another one left behind. FakeDriver records
// driver calls as text, which lets the tests compare exact sequences.
class TestKorvel25ModelSettings : public QObject
{
    Q_OBJECT

private slots:
    void beforeAnyRead();
    void definitions_data();
    void definitions();
    void definitionTableAsAWhole();
    void sharedCodeListsMatchTheGoodsTable();
    void readFetchesEachSetting();
    void readShowsValues_data();
    void readShowsValues();
    void statesAndFlags();
    void changingSettingOneWritesFieldOne();
    void editsAreWrittenByTheirPath_data();
    void editsAreWrittenByTheirPath();
    void refusedEdits_data();
    void refusedEdits();
    void readingTwiceComparesWithTheSecondRead();
    void canceledReadHoldsTheFirstSettings();
    void failedRead();
    void views();
    void editors();
    void throughEmulator();
    void fileSectionKeepsNoSecret();
    void fileLines_data();
    void fileLines();
    void fileWithNothingReadGivesValuesToWrite();
    void discardedValues();
};

void TestKorvel25ModelSettings::beforeAnyRead()
{
    // The rows and their headers come from the definitions and exist before any device is asked.
    // The value column does not: it appears with a read or an imported file. With zero columns
    // there is no cell to show or edit.
    FakeDriver drv;
    Korvel25ModelSettings model;
    // The tester follows the model's signals and checks its structure at each one. In QtTest mode
    // an inconsistency, such as a column that appears without being announced, fails the running
    // test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 155);
    QCOMPARE(model.columnCount(), 0);
    QCOMPARE(model.tableName(), QStringLiteral("Тип и режим ККТ"));
    QCOMPARE(model.readStepCount(), 155);
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1. Номер ККТ в магазине"));
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("2. Зарезервировано"));
    // Row numbers start at 0 and setting numbers at 1, so row 154 carries the header of setting
    // 155.
    QCOMPARE(model.headerData(154, Qt::Vertical).toString(),
             QStringLiteral("155. Печатать ИНН поставщика (тэг 1226)"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Значение"));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model.writeStepCount(), 0);
    // A write with nothing to send still succeeds. It makes no driver call and emits no step, in
    // line with the writeStepCount of 0 above.
    QSignalSpy steps(&model, &AbstractTableModel::step);
    QVERIFY(model.writeToDevice());
    QVERIFY(drv.calls.isEmpty());
    QCOMPARE(steps.count(), 0);
    QVERIFY(!model.isCommodityTable());
    // The list starts with a leftover row, so the comparison below proves that exportRows replaces
    // the content rather than adding to it or leaving it alone.
    QList<QStringList> rows{{"x"}};
    model.exportRows(rows);
    QCOMPARE(rows, QList<QStringList>()); // nothing read: no section
}

void TestKorvel25ModelSettings::definitions_data()
{
    // The valueKind goes to the driver with each address and goes together with the type of the
    // value. In the reads checked below, kinds 1 and 2 are fetched as integers, kind 3 as text and
    // kind 0 as bytes. The options column is the number of entries in the setting's list, 0 for a
    // setting that has none.
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("valueKind");
    QTest::addColumn<bool>("reserved");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("options");
    QTest::addRow("number") << 1 << "Номер ККТ в магазине" << 1 << false << false << false << 0;
    QTest::addRow("reserved, kind 2") << 2 << "Зарезервировано" << 2 << true << false << false << 0;
    QTest::addRow("reserved, kind 1") << 22 << "Зарезервировано" << 1 << true << false << false << 0;
    QTest::addRow("operators") << 21 << "Автоматический вход в режим «Оформления кассовых чеков»" << 2
                               << false << false << false << 29;
    QTest::addRow("password") << 23 << "Пароль доступа" << 2 << false << false << true << 0;
    QTest::addRow("date") << 53 << "Дата перехода на летнее время" << 2 << false << false << true << 0;
    QTest::addRow("text") << 59 << "Код символа для разделителя" << 3 << false << false << true << 0;
    QTest::addRow("PIN") << 86 << "Пин-код (Bluetooth)" << 2 << false << false << true << 0;
    QTest::addRow("MAC") << 87 << "MAC-адрес (при работе по интерфейсу Ethernet)" << 0 << false << true
                         << true << 0;
    QTest::addRow("IPv4") << 153 << "Шлюз (при работе по интерфейсу Wi-Fi)" << 0 << false << false << true
                          << 0;
    // Setting 94 is a plain integer with neither a list nor an editor of its own. Later tests use
    // it for the case where the view's default editor hands over text.
    QTest::addRow("view's editor") << 94 << "Количество строк заголовка клише" << 2 << false << false << false
                                   << 0;
    QTest::addRow("switching off") << 99 << "Режим выключения ККТ" << 2 << false << false << false << 3;
    QTest::addRow("reserved 100") << 100 << "Зарезервировано" << 1 << true << false << false << 0;
    QTest::addRow("payment subjects")
        << 120 << "Признак предмета расчета (1212) по умолчанию" << 1 << false << false << false << 27;
    QTest::addRow("goods journal") << 129 << "Ведение журнала товаров" << 2 << false << false << false << 3;
    QTest::addRow("payment form") << 135 << "Форма расчета по умолчанию" << 2 << false << false << false << 6;
    QTest::addRow("reserved 141") << 141 << "Зарезервировано" << 1 << true << false << false << 0;
    QTest::addRow("last") << 155 << "Печатать ИНН поставщика (тэг 1226)" << 1 << false << false << false << 2;
}

void TestKorvel25ModelSettings::definitions()
{
    QFETCH(int, setting);
    QFETCH(QString, name);
    QFETCH(int, valueKind);
    QFETCH(bool, reserved);
    QFETCH(bool, disabled);
    QFETCH(bool, text);
    QFETCH(int, options);
    // The vector is indexed from 0 while settings count from 1, so setting 53 sits at index 52. An
    // entry inserted or dropped in the table would shift every later setting onto the wrong device
    // field, which these rows catch at points spread over the table.
    const SettingDefinition25 &definition = settingDefinitions25().at(setting - 1);
    QCOMPARE(definition.name, name);
    QCOMPARE(definition.valueKind, valueKind);
    QCOMPARE(definition.reserved, reserved);
    QCOMPARE(definition.disabled, disabled);
    QCOMPARE(definition.isText(), text);
    QCOMPARE(definition.options.size(), options);
}

void TestKorvel25ModelSettings::definitionTableAsAWhole()
{
    const QVector<SettingDefinition25> &all = settingDefinitions25();
    QCOMPARE(all.size(), 155);
    int reserved = 0;
    int disabled = 0;
    for (int i = 0; i < all.size(); ++i) {
        const SettingDefinition25 &definition = all.at(i);
        // The message gives the setting number rather than the index, so a failure inside the loop
        // can be traced to its entry.
        QVERIFY2(!definition.name.isEmpty(), qPrintable(QString::number(i + 1)));
        if (definition.reserved) {
            ++reserved;
            // Reserved settings are still fetched and shown as bare integers. They therefore need
            // an integer kind and must have no converter, list or special editor.
            QVERIFY(definition.valueKind == 1 || definition.valueKind == 2);
            QVERIFY(definition.editor.kind == CellEditor::Default && definition.options.isEmpty() &&
                    !definition.readValue);
        } else {
            QVERIFY2(definition.name != QStringLiteral("Зарезервировано"),
                     qPrintable(QString::number(i + 1)));
            // Kind 0 only with converters that both read and write.
            if (definition.valueKind == 0)
                QVERIFY(definition.readValue && definition.writeValue);
        }
        // Counted for reserved and ordinary settings alike; the one expected is the MAC address,
        // setting 87.
        disabled += definition.disabled ? 1 : 0;
        // A list setting is edited as its list, and only a list setting is.
        QCOMPARE(definition.editor.kind == CellEditor::List, !definition.options.isEmpty());
        // The list offered by the editor and the list that turns codes into text must be the same.
        // Otherwise a user could pick an option that the cell then shows as empty.
        QCOMPARE(definition.editor.items, definition.options);
    }
    // These totals guard the table as a whole: 72 reserved out of 155 leaves 83 ordinary settings.
    // Whoever adds or retires a setting has to change the number here as well.
    QCOMPARE(reserved, 72);
    QCOMPARE(disabled, 1);
    // The two lists whose codes the device numbers in the order of their texts.
    QCOMPARE(all.at(128).options.keys(), QList<qint64>({0, 1, 2}));
    // The keys alone would not show two texts swapped, so the last text of each list is checked
    // against its code.
    QCOMPARE(all.at(128).options.value(2), QStringLiteral("Ведётся, не очищается при закрытии смены"));
    QCOMPARE(all.at(134).options.keys(), QList<qint64>({0, 1, 2, 3, 4, 5}));
    QCOMPARE(all.at(134).options.value(5), QStringLiteral("Встречное предоставление"));
    // Secrets: the password and the PIN.
    QVERIFY(all.at(22).secret && all.at(85).secret);
    // The converter is turned into 1 or 0 so that its presence can be compared. Reading needs one,
    // because the device gives the integer 30 and the cell must hold "0030".
    QCOMPARE(all.at(22).readValue ? 1 : 0, 1);
    QVERIFY(!all.at(22).writeValue); // written directly, as text
}

void TestKorvel25ModelSettings::sharedCodeListsMatchTheGoodsTable()
{
    // Four settings choose a default from the same codes that goods carry. The codes must agree
    // exactly, and so must the texts, apart from one deliberate difference in each of two lists.
    const QVector<SettingDefinition25> &all = settingDefinitions25();
    struct Shared
    {
        int setting;
        QMap<qint64, QString> goods;
        // The code whose text may differ from the goods table, or -1 when every text has to match.
        qint64 ownText;
    };
    const Shared lists[] = {{110, Korvel25ModelCommodities::taxSystems(), 0},
                            {113, Korvel25ModelCommodities::paymentMethods(), -1},
                            {120, Korvel25ModelCommodities::paymentSubjects(), 16},
                            {143, Korvel25ModelCommodities::taxes(), -1}};
    for (const Shared &list : lists) {
        const QMap<qint64, QString> &options = all.at(list.setting - 1).options;
        // The key sets are compared first, so a code missing on either side fails here. The loop
        // below walks the setting's own options and would not notice a code that only the goods
        // table has.
        QCOMPARE(options.keys(), list.goods.keys());
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            if (it.key() != list.ownText)
                QCOMPARE(it.value(), list.goods.value(it.key()));
        }
    }
    // The two exempted texts are pinned here, since the loop skipped them: code 0 of setting 110
    // and code 16 of setting 120.
    QCOMPARE(all.at(109).options.value(0), QStringLiteral("Не выбрана"));
    QCOMPARE(all.at(119).options.value(16), QStringLiteral("Иные платежи и взносы"));
}

void TestKorvel25ModelSettings::readFetchesEachSetting()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy steps(&model, &AbstractTableModel::step);
    model.readFromDevice();
    // One step is emitted per setting, reserved and disabled ones included. This must equal
    // readStepCount, or progress shown from the two would not end at the full count.
    QCOMPARE(steps.count(), 155);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(drv.callsMatching({"read_device_setting_raw"}).size(), 155);
    QCOMPARE(drv.callsMatching({"write"}).size(), 0);
    // One direct integer, the text, one address, in setting order.
    const QStringList calls = drv.calls;
    // Looks for one setting's complete read as an unbroken run: four address calls, the read, then
    // the getter that suits the value kind. A getter of the wrong type, or another call in
    // between, makes the run differ and the result false.
    const auto readOf = [&calls](int field, int kind, const QString &getter) {
        const QStringList expected =
            settingAddress(field, kind) + QStringList{"read_device_setting_raw()", getter};
        const int at = calls.indexOf(expected.first(), 0);
        // The first address call is the same text for every setting, so the loop tries each place
        // where it occurs. It stops when indexOf gives -1 or when fewer calls remain than the run
        // needs.
        for (int i = at; i >= 0 && i + expected.size() <= calls.size();
             i = calls.indexOf(expected.first(), i + 1)) {
            if (calls.mid(i, expected.size()) == expected)
                return true;
        }
        return false;
    };
    QVERIFY(readOf(1, 1, "get_param_int(65621)"));
    QVERIFY(readOf(2, 2, "get_param_int(65621)"));
    QVERIFY(readOf(59, 3, "get_param_str(65621)"));
    QVERIFY(readOf(88, 0, "get_param_bytearray(65621)"));
    QVERIFY(readOf(155, 1, "get_param_int(65621)"));
    // The search above accepts a run anywhere in the list. This line is what fixes setting 1 as
    // the first one read.
    QCOMPARE(calls.mid(0, 4), settingAddress(1, 1));
}

void TestKorvel25ModelSettings::readShowsValues_data()
{
    QTest::addColumn<int>("setting");
    // Display text and edit value are given separately because they differ for lists and secrets.
    // The edit value carries its type too: qint64 for numbers and codes, QString for text, dates,
    // addresses and secrets.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("edited");
    QTest::addRow("integer") << 1 << "1" << QVariant(qint64(1));
    QTest::addRow("list") << 6 << "Разрешена" << QVariant(qint64(1));
    // A code the list lacks has no text to show, but the edit role keeps the 9. The value is thus
    // neither lost nor replaced by a neighbouring option.
    QTest::addRow("list, unknown code") << 7 << "" << QVariant(qint64(9));
    // Field 15 is absent from deviceSettings, so the device answers 0. That is a real code with
    // its own text, not an empty cell.
    QTest::addRow("list, code 0") << 15 << "Запрещена" << QVariant(qint64(0));
    QTest::addRow("reserved") << 2 << "7" << QVariant(qint64(7));
    // The mask is eight characters both for this four-digit password and for the eight-digit PIN
    // below, so its length tells nothing about the value.
    QTest::addRow("password, masked") << 23 << "********" << QVariant(QStringLiteral("0030"));
    // The device holds the integer 10325. Padding to six digits restores the leading zero and
    // gives 010325.
    QTest::addRow("date") << 53 << "010325" << QVariant(QStringLiteral("010325"));
    QTest::addRow("text") << 59 << "-" << QVariant(QStringLiteral("-"));
    QTest::addRow("PIN, masked") << 86 << "********" << QVariant(QStringLiteral("00001234"));
    QTest::addRow("MAC") << 87 << "00:1A:2B:3C:4D:5E" << QVariant(QStringLiteral("00:1A:2B:3C:4D:5E"));
    QTest::addRow("IPv4") << 88 << "192.168.0.1" << QVariant(QStringLiteral("192.168.0.1"));
    // The largest unsigned 32-bit value. Held as a signed 32-bit integer it would turn into -1,
    // hence the qint64 in the edit role.
    QTest::addRow("unsigned 32 bits") << 128 << "4294967295" << QVariant(qint64(4294967295LL));
}

void TestKorvel25ModelSettings::readShowsValues()
{
    QFETCH(int, setting);
    QFETCH(QString, shown);
    QFETCH(QVariant, edited);
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    model.readFromDevice();
    const QModelIndex index = model.index(setting - 1, Korvel25ModelSettings::ValueColumn);
    QCOMPARE(index.data().toString(), shown);
    const QVariant value = index.data(Qt::EditRole);
    // The types are compared before the values because QVariant equality may convert between
    // numeric types. An int 1 would then pass for a qint64 1.
    QCOMPARE(value.userType(), edited.userType());
    QCOMPARE(value, edited);
    // Reading alone must leave nothing to write, even where the value was converted or its code is
    // unknown.
    QCOMPARE(model.writeStepCount(), 0);
}

void TestKorvel25ModelSettings::statesAndFlags()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.readFromDevice();
    // These rows stand for settings 1, 2 and 87: an ordinary one, a reserved one and the disabled
    // MAC address.
    const QModelIndex first = model.index(0, 0);
    const QModelIndex reserved = model.index(1, 0);
    const QModelIndex mac = model.index(86, 0);
    QVERIFY(!first.data(CellStateRole).isValid());
    QVERIFY(model.flags(first) & Qt::ItemIsEditable);
    QVERIFY(model.flags(first) & Qt::ItemIsEnabled);

    QCOMPARE(reserved.data(CellStateRole).toInt(), stateOf(ReadOnly));
    QVERIFY(!(model.flags(reserved) & Qt::ItemIsEditable));
    // A reserved cell differs from a disabled one here: it stays enabled and merely cannot be
    // edited, while the MAC cell below loses ItemIsEnabled as well.
    QVERIFY(model.flags(reserved) & Qt::ItemIsEnabled);
    // The flags only keep a view from opening an editor. The model also has to refuse a direct
    // setData call, and the value read must survive the attempt.
    QVERIFY(!model.setData(reserved, qint64(8)));
    QCOMPARE(reserved.data(Qt::EditRole), QVariant(qint64(7)));

    QCOMPARE(mac.data(CellStateRole).toInt(), stateOf(Disabled));
    QVERIFY(!(model.flags(mac) & Qt::ItemIsEnabled));
    QVERIFY(!model.setData(mac, QStringLiteral("00:00:00:00:00:01")));

    // The spy is created after the read and the refused edits, so it counts the signal of the
    // single accepted edit below.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(first, qint64(2)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), first);
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::EditRole});
    QCOMPARE(first.data(CellStateRole).toInt(), stateOf(Changed));
    // Edits are taken through the edit role, which is the default of setData. The same call with
    // the display role is turned down.
    QVERIFY(!model.setData(first, qint64(3), Qt::DisplayRole));
    // Back to the value read: no longer changed.
    QVERIFY(model.setData(first, qint64(1)));
    // Changed means different from the value read, not touched at some time. Setting 1 was read as
    // 1, went to 2 and came back to 1, so its state is gone.
    QVERIFY(!first.data(CellStateRole).isValid());
}

void TestKorvel25ModelSettings::changingSettingOneWritesFieldOne()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.readFromDevice();
    QVERIFY(model.setData(model.index(0, 0), qint64(2)));
    QCOMPARE(model.writeStepCount(), 1);
    // The calls made by the read are dropped, so the list compared below holds the write alone.
    drv.clearCalls();
    QSignalSpy steps(&model, &AbstractTableModel::step);
    QVERIFY(model.writeToDevice());
    // The value goes into 65621 after the address and before the write call, and no other setting
    // is sent. Comparing the whole list would expose both an extra field and a wrong order.
    const QStringList expected =
        settingAddress(1, 1) + QStringList{"set_param_int(65621, 2)", "write_device_setting_raw()"};
    QCOMPARE(drv.calls, expected);
    // Steps of a write count the settings sent, not the 155 settings in the table.
    QCOMPARE(steps.count(), 1);
    // The caller accepts the write: nothing is left to write.
    model.acceptChanges();
    QCOMPARE(model.writeStepCount(), 0);
    QVERIFY(!model.index(0, 0).data(CellStateRole).isValid());
    // A second write after the changes are accepted has nothing to compare as different and must
    // not reach the device.
    drv.clearCalls();
    QVERIFY(model.writeToDevice());
    QVERIFY(drv.calls.isEmpty());
}

void TestKorvel25ModelSettings::editsAreWrittenByTheirPath_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QVariant>("edit");
    // Holds the calls up to the value. The closing write_device_setting_raw call is the same for
    // every row and is added by the test.
    QTest::addColumn<QStringList>("written");
    // Setting 6 was read as 1, so choosing code 0 is a real change and 0 has to be sent like any
    // other code.
    QTest::addRow("list code") << 6 << QVariant(qint64(0))
                               << settingAddress(6, 2) + QStringList{"set_param_int(65621, 0)"};
    QTest::addRow("date, the 15th of the same month")
        << 53 << QVariant(QStringLiteral("150325"))
        << settingAddress(53, 2) + QStringList{"set_param_int(65621, 150325)"};
    // The text is accepted as an edit, but February has no 31st day, so the conversion on writing
    // yields 0 instead of 310225.
    QTest::addRow("date, 31 February") << 53 << QVariant(QStringLiteral("310225"))
                                       << settingAddress(53, 2) + QStringList{"set_param_int(65621, 0)"};
    QTest::addRow("IPv4") << 88 << QVariant(QStringLiteral("10.0.0.1"))
                          << settingAddress(88, 0) + QStringList{"set_param_bytearray(65621, 0a000001)"};
    QTest::addRow("PIN") << 86 << QVariant(QStringLiteral("12345678"))
                         << settingAddress(86, 2) + QStringList{"set_param_int(65621, 12345678)"};
    // The address carries the integer kind 2, yet the value goes out through the text setter.
    // Setting 23 has no write converter, which is what selects this path.
    QTest::addRow("password, directly as text")
        << 23 << QVariant(QStringLiteral("1234"))
        << settingAddress(23, 2) + QStringList{"set_param_str(65621, 1234)"};
    QTest::addRow("text") << 59 << QVariant(QStringLiteral("*"))
                          << settingAddress(59, 3) + QStringList{"set_param_str(65621, *)"};
    // The view's default editor gives text; the setting stays an integer.
    QTest::addRow("view's editor") << 94 << QVariant(QStringLiteral("7"))
                                   << settingAddress(94, 2) + QStringList{"set_param_int(65621, 7)"};
}

void TestKorvel25ModelSettings::editsAreWrittenByTheirPath()
{
    QFETCH(int, setting);
    QFETCH(QVariant, edit);
    QFETCH(QStringList, written);
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    model.readFromDevice();
    QVERIFY(model.setData(model.index(setting - 1, 0), edit));
    // Field 94 and the other edited fields were read with values different from the edits here, so
    // each row must yield exactly one setting to write.
    QCOMPARE(model.writeStepCount(), 1);
    drv.clearCalls();
    QVERIFY(model.writeToDevice());
    QCOMPARE(drv.calls, written + QStringList{"write_device_setting_raw()"});
}

void TestKorvel25ModelSettings::refusedEdits_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QVariant>("edit");
    QTest::addRow("IPv4 part above 255") << 88 << QVariant(QStringLiteral("300.1.1.1"));
    QTest::addRow("not a number") << 94 << QVariant(QStringLiteral("seven"));
    QTest::addRow("negative") << 94 << QVariant(QStringLiteral("-1"));
    // One more than 4294967295, the value field 128 already holds and the largest that 32 bits can
    // carry.
    QTest::addRow("above 32 bits") << 128 << QVariant(qint64(4294967296LL));
}

void TestKorvel25ModelSettings::refusedEdits()
{
    QFETCH(int, setting);
    QFETCH(QVariant, edit);
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    model.readFromDevice();
    const QModelIndex index = model.index(setting - 1, 0);
    // Taken before the attempt, because a refused edit must leave the cell exactly as it was, not
    // emptied and not cut to the allowed range.
    const QVariant before = index.data(Qt::EditRole);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!model.setData(index, edit));
    QCOMPARE(index.data(Qt::EditRole), before);
    // A refused edit sends no dataChanged, since nothing differs for a view to repaint.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.writeStepCount(), 0);
}

void TestKorvel25ModelSettings::readingTwiceComparesWithTheSecondRead()
{
    FakeDriver drv;
    QMap<int, QVariant> fields = deviceSettings();
    answerSettings(drv, fields);
    Korvel25ModelSettings model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.readFromDevice();
    // This edit is still unwritten when the second read starts. The read replaces it: the cell
    // shows 3 from the device afterwards, neither 5 nor the earlier 1.
    QVERIFY(model.setData(model.index(0, 0), qint64(5)));
    fields[1] = 3u;
    fields[6] = 0u;
    // The first handler still answers from its own copy, where field 1 is 1, so the changed map
    // has to be installed again.
    answerSettings(drv, fields);
    model.readFromDevice();
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(model.index(5, 0).data().toString(), QStringLiteral("Запрещена"));
    QCOMPARE(model.writeStepCount(), 0);
    // The first read's value now differs from what the device holds.
    QVERIFY(model.setData(model.index(0, 0), qint64(1)));
    // Setting 1 is now 1 against a device value of 3, which counts as a change. A model still
    // comparing with the first read would find 1 equal to 1 and never send it.
    QCOMPARE(model.writeStepCount(), 1);
    QCOMPARE(model.index(0, 0).data(CellStateRole).toInt(), stateOf(Changed));
}

void TestKorvel25ModelSettings::canceledReadHoldsTheFirstSettings()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int steps = 0;
    // The slot runs directly inside the emitted signal, so the cancel mark is set in the middle of
    // readFromDevice, between two settings.
    connect(&model, &AbstractTableModel::step, &model, [&] {
        // The test is for equality, so the mark is set once. In the second read the counter goes
        // on from 11 and never equals 10 again, which lets that read run to its end.
        if (++steps == 10)
            model.markReadCanceled();
    });
    model.readFromDevice();
    QCOMPARE(steps, 10);
    // The tenth step comes after the tenth read, and the loop stops before asking for setting 11.
    QCOMPARE(drv.callsMatching({"read_device_setting_raw"}).size(), 10);
    QCOMPARE(model.rowCount(), 155);
    // A canceled read still provides the column, as the settings already fetched remain usable.
    QCOMPARE(model.columnCount(), 1);
    // Setting 10 was read; settings 11 on hold nothing.
    QCOMPARE(model.index(9, 0).data(Qt::EditRole), QVariant(qint64(0)));
    // Row 10 is the first setting not read. The others cover the kinds that could go wrong without
    // a value: the password (22), the MAC (86), an address (87) and the last setting (154).
    for (int row : {10, 22, 86, 87, 154}) {
        const QModelIndex index = model.index(row, 0);
        // Nothing is shown at all, not even the mask of the password. A mask would suggest that a
        // value is held.
        QVERIFY(!index.data().isValid());
        QVERIFY(!index.data(Qt::EditRole).isValid());
        // Being unread decides the state ahead of the definition: even the MAC cell, disabled
        // after a full read, reports ReadOnly here.
        QCOMPARE(index.data(CellStateRole).toInt(), stateOf(ReadOnly));
        QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(index, QStringLiteral("1")));
    }
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // Unread settings must not count as changed. Otherwise the write would send fields whose
    // device value is unknown.
    QCOMPARE(model.writeStepCount(), 0);
    drv.clearCalls();
    QVERIFY(model.writeToDevice());
    QVERIFY(drv.calls.isEmpty());
    // The next read starts afresh.
    model.readFromDevice();
    // The device answers 0 for field 155, and the text of code 0 shows that the second read
    // reached the last setting.
    QCOMPARE(model.index(154, 0).data().toString(), QStringLiteral("Не печатать"));
}

void TestKorvel25ModelSettings::failedRead()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A first read that fails: no column.
    drv.failAt(QStringLiteral("read_device_setting_raw"), 99, QStringLiteral("Нет связи"), 20);
    // The twentieth read call fails here. The exception has to leave the model, and the nineteen
    // settings fetched before it do not bring up a column.
    QVERIFY_EXCEPTION_THROWN(model.readFromDevice(), DriverException);
    QCOMPARE(model.columnCount(), 0);
    QCOMPARE(model.writeStepCount(), 0);
    // A later read that fails keeps the column with the settings read.
    model.readFromDevice();
    QVERIFY(model.setData(model.index(0, 0), qint64(2)));
    // The count starts with this call, not with the test: settings 1 to 29 are read again and the
    // read of setting 30 fails.
    drv.failAt(QStringLiteral("read_device_setting_raw"), 99, QStringLiteral("Нет связи"), 30);
    // Written out as try and catch because the error code is checked too. QFAIL covers the case
    // where the read returns normally.
    try {
        model.readFromDevice();
        QFAIL("the failure did not propagate");
    } catch (const DriverException &e) {
        QCOMPARE(e.code(), 99);
    }
    QCOMPARE(model.columnCount(), 1);
    // Row 28 is setting 29, the last one fetched before the failure. It holds a valid 0, unlike
    // row 29, whose value is invalid.
    QCOMPARE(model.index(28, 0).data(Qt::EditRole), QVariant(qint64(0)));
    QVERIFY(model.flags(model.index(20, 0)) & Qt::ItemIsEditable);
    // Setting 30 had a value from the earlier complete read. That value is not kept, because after
    // a failed read it may no longer match the device.
    const QModelIndex unread = model.index(29, 0);
    QVERIFY(!unread.data().isValid());
    QVERIFY(!(model.flags(unread) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(unread, qint64(1)));
    // The edit made before the read is gone with it.
    QCOMPARE(model.index(0, 0).data(Qt::EditRole), QVariant(qint64(1)));
    // Setting 1 had been read anew before the failure, so the edit to 2 is replaced by 1 and
    // nothing is left to write.
    QCOMPARE(model.writeStepCount(), 0);
}

void TestKorvel25ModelSettings::views()
{
    // No driver is needed: the editors follow from the definitions, and setupView works on a model
    // that has not read anything.
    Korvel25ModelSettings model;
    QTableView view;
    QTableView other;
    view.setModel(&model);
    other.setModel(&model);
    setupView(&view, &model);
    setupView(&other, &model);
    QVERIFY(view.horizontalHeader()->stretchLastSection());
    // Editors are set per row, since each setting has its own kind of value. The lambda takes a
    // setting number, and a null result means that the view's general delegate is used.
    const auto delegate = [&view](int setting) { return view.itemDelegateForRow(setting - 1); };
    QVERIFY(qobject_cast<NumberItemDelegate *>(delegate(1)));
    // Each view has editors of its own.
    QCOMPARE(delegate(1)->parent(), &view);
    QVERIFY(qobject_cast<NumberItemDelegate *>(other.itemDelegateForRow(0)));
    // The model is shared but the delegates are not. With a shared one owned by a view, closing
    // that view would destroy an editor the other still uses.
    QVERIFY(other.itemDelegateForRow(0) != delegate(1));
    QVERIFY(!delegate(2));  // reserved
    QVERIFY(!delegate(94)); // the view's own editor
    QVERIFY(qobject_cast<ListItemDelegate *>(delegate(6)));
    QCOMPARE(delegate(6)->parent(), &view);
    QVERIFY(other.itemDelegateForRow(5) != delegate(6));
    QVERIFY(qobject_cast<StringItemDelegate *>(delegate(23)));
    QVERIFY(qobject_cast<StringItemDelegate *>(delegate(59)));
    QVERIFY(qobject_cast<StringItemDelegate *>(delegate(86)));
    // Dates and addresses get a masked editor, because their digits sit at fixed places. The MAC
    // keeps its delegate although the disabled cell cannot be edited.
    for (int setting : {53, 54, 87, 88, 89, 90, 151, 152, 153})
        QVERIFY2(qobject_cast<MaskedStringItemDelegate *>(delegate(setting)),
                 qPrintable(QString::number(setting)));
}

void TestKorvel25ModelSettings::editors()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    model.readFromDevice();
    QTableView view;
    view.setModel(&model);
    setupView(&view, &model);
    QStyleOptionViewItem option;
    // Repeats what a view does to open an editor: the delegate creates the widget in the viewport
    // and then loads the cell's value into it. The caller owns the widget and must let it go
    // before the view, which is its parent, is destroyed. The scopes below see to that.
    const auto editorFor = [&](int setting) {
        const QModelIndex index = model.index(setting - 1, 0);
        QWidget *editor = view.itemDelegateForRow(setting - 1)->createEditor(view.viewport(), option, index);
        view.itemDelegateForRow(setting - 1)->setEditorData(editor, index);
        return std::unique_ptr<QWidget>(editor);
    };
    // Stands for the end of editing: the delegate reads the widget and calls setData, so the
    // model's own checks apply here too.
    const auto commit = [&](int setting, QWidget *editor) {
        view.itemDelegateForRow(setting - 1)->setModelData(editor, &model, model.index(setting - 1, 0));
    };

    // Secrets are typed without being shown, digits only.
    for (int setting : {23, 86}) {
        auto editor = editorFor(setting);
        auto *line = qobject_cast<QLineEdit *>(editor.get());
        QVERIFY(line);
        QCOMPARE(line->echoMode(), QLineEdit::Password);
        // The editor opens with the stored digits. Without clearing them the typed ones would be
        // added to the old value.
        line->clear();
        // Keys are sent one at a time, so the editor's input rules apply to each: a and b are
        // dropped and 1234 remains.
        QTest::keyClicks(line, QStringLiteral("12ab34"));
        QCOMPARE(line->text(), QStringLiteral("1234"));
        commit(setting, line);
        QCOMPARE(model.index(setting - 1, 0).data(Qt::EditRole), QVariant(QStringLiteral("1234")));
        // The new secret sits in the edit role alone. The display text must stay a mask after an
        // edit as well as after a read.
        QVERIFY(!model.index(setting - 1, 0).data().toString().contains(QStringLiteral("1234")));
    }

    // An IPv4 part above 255 cannot be typed.
    {
        auto editor = editorFor(88);
        auto *line = qobject_cast<QLineEdit *>(editor.get());
        QVERIFY(line);
        QCOMPARE(line->text(), QStringLiteral("192.168.0.1"));
        line->clear();
        // Clearing a masked line leaves its separators in place, so the cursor is put back to the
        // first digit before typing.
        line->setCursorPosition(0);
        QTest::keyClicks(line, QStringLiteral("300"));
        QVERIFY2(!line->text().startsWith(QStringLiteral("300")), qPrintable(line->text()));
        line->clear();
        line->setCursorPosition(0);
        // Twelve digits are typed and the mask supplies the dots, so each part takes three digits
        // and short ones need leading zeros.
        QTest::keyClicks(line, QStringLiteral("010000000002"));
        QCOMPARE(line->text(), QStringLiteral("010.000.000.002"));
        commit(88, line);
        QCOMPARE(model.index(87, 0).data().toString(), QStringLiteral("010.000.000.002"));
        drv.clearCalls();
        // The zero-padded parts are read as decimal numbers: 010 becomes 0a, where an octal
        // reading would give 08. The two secrets edited above are still pending and go out in the
        // same write, so the check looks for one call among many.
        model.writeToDevice();
        QVERIFY(drv.calls.contains(QStringLiteral("set_param_bytearray(65621, 0a000002)")));
    }

    // Choosing an option stores its code.
    {
        auto editor = editorFor(110);
        auto *combo = qobject_cast<QComboBox *>(editor.get());
        QVERIFY(combo);
        // The code is stored as item data, and the position in the combo box is something else.
        // findData turns code 32 into its index, and commit must bring back 32, not that index.
        combo->setCurrentIndex(combo->findData(qint64(32)));
        commit(110, combo);
        QCOMPARE(model.index(109, 0).data(Qt::EditRole), QVariant(qint64(32)));
        QCOMPARE(model.index(109, 0).data().toString(), QStringLiteral("Патентная система налогообложения"));
    }
}

void TestKorvel25ModelSettings::throughEmulator()
{
    // The emulator's data file lives in this directory. It outlasts the first connection, so the
    // second one can show what was kept, and it is removed when the test ends.
    QTemporaryDir dir;
    const QJsonObject settings{
        {"dataFile", dir.filePath("device.json")}, {"platform", "2.5"}, {"delayMs", 0}};
    const QString json = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    // Opens the driver with identical settings each time, so both connections use the same data
    // file. The caller owns the driver, while the override holds a bare pointer that has to be
    // cleared before the driver is destroyed.
    auto connectDevice = [&json] {
        auto drv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
        driverApplySettings(*drv, json);
        driverOpen(*drv);
        setDriverInstanceOverride(drv.get());
        return drv;
    };
    auto drv = connectDevice();
    {
        // The model lives in an inner scope, so it is gone before the driver it worked with is
        // released.
        Korvel25ModelSettings model;
        model.readFromDevice();
        QCOMPARE(model.columnCount(), 1);
        const auto shown = [&model](int setting) { return model.index(setting - 1, 0).data().toString(); };
        QCOMPARE(shown(59), QStringLiteral("-"));
        QCOMPARE(shown(87), QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(shown(88), QStringLiteral("192.168.0.100"));
        QCOMPARE(model.writeStepCount(), 0);

        // One edit for each way a value can travel: integer, password, date, text, PIN, address
        // and list code. That makes the seven steps expected below.
        QVERIFY(model.setData(model.index(0, 0), qint64(2)));
        QVERIFY(model.setData(model.index(22, 0), QStringLiteral("0042")));
        QVERIFY(model.setData(model.index(52, 0), QStringLiteral("150325")));
        QVERIFY(model.setData(model.index(58, 0), QStringLiteral("#")));
        QVERIFY(model.setData(model.index(85, 0), QStringLiteral("87654321")));
        QVERIFY(model.setData(model.index(87, 0), QStringLiteral("10.0.0.7")));
        QVERIFY(model.setData(model.index(134, 0), qint64(5)));
        QCOMPARE(model.writeStepCount(), 7);
        QVERIFY(model.writeToDevice());
        // Called after the write and before the connection is given up, while this driver is still
        // open.
        driverCommitSettings(*drv);
    }
    // The override is cleared first and the driver destroyed second, so the pointer never refers
    // to a deleted driver. The old driver is also gone before connectDevice makes the next one.
    setDriverInstanceOverride(nullptr);
    drv.reset();
    drv = connectDevice();
    Korvel25ModelSettings model;
    model.readFromDevice();
    // The edit role is used because the display role would give only a mask for the password and
    // the PIN.
    const auto held = [&model](int setting) { return model.index(setting - 1, 0).data(Qt::EditRole); };
    QCOMPARE(held(1), QVariant(qint64(2)));
    // The leading zeros survive the full round trip. As a bare number this password would be 42.
    QCOMPARE(held(23), QVariant(QStringLiteral("0042")));
    QCOMPARE(held(53), QVariant(QStringLiteral("150325")));
    QCOMPARE(held(59), QVariant(QStringLiteral("#")));
    QCOMPARE(held(86), QVariant(QStringLiteral("87654321")));
    QCOMPARE(held(88), QVariant(QStringLiteral("10.0.0.7")));
    QCOMPARE(model.index(134, 0).data().toString(), QStringLiteral("Встречное предоставление"));
    // The local driver is destroyed at the end of the function, so the override has to let go of
    // it before that.
    setDriverInstanceOverride(nullptr);
}

// Changes given up: the device's values back after a read, no values at all
// after a file opened over nothing read.
void TestKorvel25ModelSettings::discardedValues()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.readFromDevice();
    // Kept as a QVariant, so the comparison after discarding covers exactly what the read had put
    // into the cell.
    const QVariant first = model.index(0, 0).data(Qt::EditRole);
    QVERIFY(model.setData(model.index(0, 0), qint64(2)));
    QCOMPARE(model.writeStepCount(), 1);
    model.discardChanges();
    QCOMPARE(model.writeStepCount(), 0);
    QCOMPARE(model.index(0, 0).data(Qt::EditRole), first);

    Korvel25ModelSettings opened;
    // A section has a title row, a header row and then one row per setting with number, name and
    // value. The name x matches no setting, so the import finds its target by the number alone.
    opened.importRows({{"Таблица настроек. 1.1"}, {"Id", "Название", "Значение"}, {"1", "x", "5"}});
    QCOMPARE(opened.writeStepCount(), 1);
    opened.discardChanges();
    QCOMPARE(opened.writeStepCount(), 0);
    // There is no device value to fall back on, so discarding leaves the cell without any value
    // rather than with 0.
    QVERIFY(!opened.index(0, 0).data(Qt::EditRole).isValid());
}

// The slots defined below belong to the class declared above, so main can stand before them. The
// moc include after it is needed because a class with Q_OBJECT is declared in a source file here
// rather than in a header.
QTEST_MAIN(TestKorvel25ModelSettings)
#include "tst_korvel25modelsettings.moc"

// The section holds every setting a write may send, as edited, and no
// secret, reserved or disabled setting.
void TestKorvel25ModelSettings::fileSectionKeepsNoSecret()
{
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    model.readFromDevice();
    QList<QStringList> rows;
    model.exportRows(rows);
    // The title and the column names are part of the stored format. Changing either text affects
    // files that were saved earlier.
    QCOMPARE(rows.value(0), QStringList{"Таблица настроек. 1.1"});
    QCOMPARE(rows.value(1), (QStringList{"Id", "Название", "Значение"}));
    const QVector<SettingDefinition25> &definitions = settingDefinitions25();
    QStringList ids;
    for (const QStringList &row : rows.mid(2))
        ids << row.value(0);
    QStringList expected;
    for (int n = 1; n <= definitions.size(); ++n) {
        const SettingDefinition25 &definition = definitions.at(n - 1);
        // The expected numbers are built from the definitions in ascending order, so the
        // comparison checks the order of the lines as well as which settings appear.
        if (!definition.secret && !definition.reserved && !definition.disabled)
            expected << QString::number(n);
    }
    QCOMPARE(ids, expected);
    // The numbers are also named outright. If a secret flag were lost in the definitions, the
    // expected list above would change along with the output and still agree with it.
    for (const int secret : {23, 86, 87})
        QVERIFY(!ids.contains(QString::number(secret)));
    const auto line = [&rows](int n) {
        for (const QStringList &row : rows) {
            if (row.value(0) == QString::number(n))
                return row;
        }
        return QStringList();
    };
    QCOMPARE(line(1), (QStringList{"1", "Номер ККТ в магазине", "1"}));
    QCOMPARE(line(7).value(2), QStringLiteral("9")); // a code the list lacks is kept
    // The file gets the edit form, so the date has its six digits with the leading zero, not the
    // 10325 the device holds.
    QCOMPARE(line(53).value(2), QStringLiteral("010325"));
    QCOMPARE(line(88).value(2), QStringLiteral("192.168.0.1"));
    QCOMPARE(line(59).value(2), QStringLiteral("-"));

    // Taken back over the read: nothing changes.
    QCOMPARE(model.checkFile(rows).badLines, QStringList());
    QVERIFY(model.checkFile(rows).found);
    // The mark tells the model that the rows are edits laid over the values read, and it is taken
    // back right after the import. Each value then equals its original, even the unknown code 9,
    // and no change results.
    model.setImportOverRead(true);
    model.importRows(rows);
    model.setImportOverRead(false);
    QCOMPARE(model.writeStepCount(), 0);
}

void TestKorvel25ModelSettings::fileLines_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("value");
    // An invalid value together with bad set to false describes a secret: the line is neither
    // taken nor reported.
    QTest::addColumn<QVariant>("taken"); // invalid: the line is refused
    QTest::addColumn<bool>("bad");
    QTest::addRow("number") << 1 << "7" << QVariant(qint64(7)) << false;
    QTest::addRow("address") << 88 << "10.1.2.3" << QVariant(QStringLiteral("10.1.2.3")) << false;
    QTest::addRow("date") << 53 << "150425" << QVariant(QStringLiteral("150425")) << false;
    QTest::addRow("text") << 59 << "*" << QVariant(QStringLiteral("*")) << false;
    QTest::addRow("access password passed over") << 23 << "1111" << QVariant() << false;
    QTest::addRow("PIN passed over") << 86 << "00004321" << QVariant() << false;
    // The value equals what the device holds for field 2, yet the line is refused, because a
    // reserved setting is turned down whatever its value.
    QTest::addRow("reserved") << 2 << "7" << QVariant() << true;
    QTest::addRow("MAC, never written") << 87 << "00:11:22:33:44:55" << QVariant() << true;
    // Valid numbers run from 1 to 155. This row and the next lie just outside both ends, where
    // number minus 1 would give rows 155 and -1.
    QTest::addRow("no such setting") << 156 << "1" << QVariant() << true;
    QTest::addRow("Id 0") << 0 << "1" << QVariant() << true;
    QTest::addRow("address part above 255") << 88 << "300.1.1.1" << QVariant() << true;
    QTest::addRow("address of three parts") << 88 << "10.1.2" << QVariant() << true;
    // There is no 32nd day, so the line is refused here rather than taken as an edit and converted
    // later.
    QTest::addRow("no date") << 53 << "320125" << QVariant() << true;
    // Setting 59 takes a single character, as the accepted row with one asterisk shows.
    QTest::addRow("text too long") << 59 << "--" << QVariant() << true;
    QTest::addRow("negative") << 94 << "-1" << QVariant() << true;
    QTest::addRow("above 32 bits") << 128 << "4294967296" << QVariant() << true;
}

// Each line goes through its setting's own rules: taken as an edit over the
// read, refused with its line, or (a secret) passed over.
void TestKorvel25ModelSettings::fileLines()
{
    QFETCH(int, setting);
    QFETCH(QString, value);
    QFETCH(QVariant, taken);
    QFETCH(bool, bad);
    FakeDriver drv;
    answerSettings(drv, deviceSettings());
    Korvel25ModelSettings model;
    model.readFromDevice();
    // A snapshot of every edit value, so the loop at the end can show that one line in the file
    // touches no other setting.
    const QVector<QVariant> before = [&model] {
        QVector<QVariant> values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.index(row, 0).data(Qt::EditRole);
        return values;
    }();
    const QList<QStringList> file{
        {"Таблица настроек. 1.1"}, {"Id", "Название", "Значение"}, {QString::number(setting), "x", value}};
    const AbstractTableModel::FileCheck check = model.checkFile(file);
    QVERIFY(check.found);
    QCOMPARE(check.badLines.size(), bad ? 1 : 0);
    if (bad)
        QVERIFY2(check.badLines.first().startsWith(QStringLiteral("строка 3 файла")),
                 qPrintable(check.badLines.first()));
    // The count covers lines that would be taken. A secret passed over is therefore missing from
    // it as well as from badLines.
    QCOMPARE(check.rows, taken.isValid() ? 1 : 0);
    model.setImportOverRead(true);
    model.importRows(file);
    model.setImportOverRead(false);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant now = model.index(row, 0).data(Qt::EditRole);
        // Just the row of the tested setting may differ, and only when the line is taken. For
        // numbers 0 and 156 the index matches no row, so the whole table must equal the snapshot.
        const QVariant expected = row == setting - 1 && taken.isValid() ? taken : before.at(row);
        QCOMPARE(now.userType(), expected.userType());
        QCOMPARE(now, expected);
    }
    QCOMPARE(model.writeStepCount(), taken.isValid() ? 1 : 0);
}

// With nothing read, the file's settings are the values to write and the
// others are not held: never written, not editable.
void TestKorvel25ModelSettings::fileWithNothingReadGivesValuesToWrite()
{
    FakeDriver drv;
    Korvel25ModelSettings model;
    const QList<QStringList> file{
        {"Таблица настроек. 1.1"}, {"Id", "Название", "Значение"}, {"1", "x", "5"}, {"88", "x", "10.0.0.9"}};
    model.importRows(file);
    // The import brings up the value column without a read, since there are now values to show and
    // write.
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.writeStepCount(), 2);
    QVERIFY(model.isRowChanged(0));
    // Setting 2 is not in the file. It holds nothing, so it is neither changed nor open for
    // editing.
    QVERIFY(!model.isRowChanged(1));
    QVERIFY(!(model.flags(model.index(1, 0)) & Qt::ItemIsEditable));
    QList<QStringList> saved;
    model.exportRows(saved);
    // Just the two settings held are exported, with the names from the definitions instead of the
    // x given in the file.
    QCOMPARE(saved.mid(2),
             (QList<QStringList>{{"1", "Номер ККТ в магазине", "5"},
                                 {"88", "IP-адрес (при работе по интерфейсу Ethernet)", "10.0.0.9"}}));
    drv.clearCalls();
    QVERIFY(model.writeToDevice());
    QCOMPARE(drv.calls.count(QStringLiteral("write_device_setting_raw()")), 2);
    // Delivers events already posted in this thread, so the count below is taken after them.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(model.writeStepCount(), 0);
}
