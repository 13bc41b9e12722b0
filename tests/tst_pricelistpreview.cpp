/*
 * Runs price lists, built in memory as rows of text cells, against a goods table and checks what
 * comes out at each stage. Most tests take the same path: readGoods() fills the model from the
 * scripted device, PriceListMapping::guess() finds the header and columns, the test adjusts the
 * mapping as a user would, and PriceListComparison::compute() sorts the rows into the groups of a
 * preview. PriceListApply::apply() then writes a preview into the model, which compute() alone
 * leaves unchanged. The fixture is rebuilt for each data row, so edits to the device or model do
 * not carry over, and changes to the device's records have to come before readGoods().
 */
#include "core/p25/korvel25modelcommodities.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/prices/pricecellcheck.h"
#include "core/prices/pricelistapply.h"
#include "core/prices/pricelistcomparison.h"
#include "core/prices/pricelistmapping.h"
#include "core/settings/settingsstore.h"
#include "core/table/edithistory.h"
#include "fakedriver.h"
#include "goodsdevice50.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using M = Korvel50ModelCommodities;
using Key = PriceListMapping::Key;

PriceListSheet sheetOf(const QVector<QStringList> &rows)
{
    PriceListSheet sheet;
    for (int i = 0; i < rows.size(); ++i) {
        sheet.rows.append(rows.at(i));
        sheet.lines.append(i + 1);
    }
    return sheet;
}

// Reduces changes to their line numbers in the list, so that one QCOMPARE checks both which rows
// are present and their order.
QVector<int> linesOf(const QVector<PriceListPreview::Change> &changes)
{
    QVector<int> lines;
    for (const auto &change : changes)
        lines << change.line;
    return lines;
}

} // namespace

// What a price list does to a goods table: the guessed mapping, markup and
// rounding, each group of the preview, and the apply as one undo step. The
// goods are a platform 5.0 table read from a scripted device.
class TestPriceListPreview : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the tests by their slot names: initTestCase(), init() and cleanup() are names
    // it reserves, and a slot is paired with the one of the same name plus _data. Renaming one of
    // a pair without the other leaves the test without its rows.
    void initTestCase();
    void init();
    void cleanup();
    void guessesTheMapping_data();
    void guessesTheMapping();
    void remembersTheMappingPerLayout();
    void markupAndRounding_data();
    void markupAndRounding();
    void valuesFollowTheEditorsRules_data();
    void valuesFollowTheEditorsRules();
    void previewGroups_data();
    void previewGroups();
    void newGoodsNeedANameAndAPrice_data();
    void newGoodsNeedANameAndAPrice();
    void equalValuesAreNoChange_data();
    void equalValuesAreNoChange();
    void namesComparedAsTheDeviceHoldsThem();
    void otherKeys_data();
    void otherKeys();
    void applyIsOneUndoStep();

private:
    // Goods 1-4 and 7 («Товар n», barcode 460000000000n, n rubles; record 3's
    // barcode with leading zeros), records 5 and 6 free places (5 with the
    // planned status 0 a device's empty record holds).
    void readGoods();

    // The device is built over *fake, so fake has to outlive it. Members are destroyed in reverse
    // order of declaration, which gives the same order as cleanup(): model, device, fake.
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<GoodsDevice> device;
    std::unique_ptr<M> model;
};

void TestPriceListPreview::initTestCase()
{
    // Fixes the default locale for the whole run, so that text formatted by locale does not depend
    // on the machine. The expected preview texts have a decimal comma («2,00»), whereas the
    // model's data and the values prepared for input have a point («2.50»).
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// QtTest calls this before each data row, not once per test function. The model starts empty here;
// a test that needs goods calls readGoods() itself.
void TestPriceListPreview::init()
{
    fake = std::make_unique<FakeDriver>();
    device = std::make_unique<GoodsDevice>(*fake, 7);
    model = std::make_unique<M>();
}

// Takes the objects down in the reverse order of init(), so that nothing is destroyed while an
// object built on it still exists.
void TestPriceListPreview::cleanup()
{
    model.reset();
    device.reset();
    fake.reset();
}

// Rewrites some of the device's seven records and then reads them all into the model. The records
// are indexed from 0 but the names are keyed by record number, hence records[n - 1] beside
// names.remove(n). Changes made to the device after this call are not in the model unless it is
// read again.
void TestPriceListPreview::readGoods()
{
    device->records[2][0] = QStringLiteral("0004600000000003");
    for (int n : {5, 6}) {
        device->records[n - 1] =
            deviceRecord(QStringLiteral("0"), 0, Commodity50Row::emptyRecordFlags, false);
        // A free place has no name either, so the name is removed along with the record's
        // contents.
        device->names.remove(n);
    }
    // As a device keeps an empty record: a planned status out of the list.
    device->records[4][12] = 0u;
    // Has to follow all the edits above, and the planned status has to be set after the loop,
    // since the loop replaces record 5 as a whole.
    model->readFromDevice();
    // Free places stay in the table as rows: five goods and two free places make seven. Row r of
    // the model is thus record r + 1, which the row numbers expected in the tests rely on.
    QCOMPARE(model->rowCount(), 7);
}

// Each case gives the rows down to and including the header; the test adds a goods row. The
// expected headerRow and columns count from 0, so a title and a nearly blank row above the header
// give headerRow 2. Key is passed as an int because the data column is declared as int.
void TestPriceListPreview::guessesTheMapping_data()
{
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("keyColumn");
    QTest::addColumn<int>("priceColumn"); // the list's; -1: none
    QTest::addColumn<int>("nameColumn");  // the list's names, shown but not set

    QTest::addRow("barcode, name, price") << QVector<QStringList>{{"Наименование", "Штрихкод", "Цена, руб."}}
                                          << 0 << int(Key::Barcode) << 1 << 2 << 0;
    QTest::addRow("title and a blank row above") << QVector<QStringList>{{"Прайс-лист на декабрь"},
                                                                         {"", "Действует с 01.12"},
                                                                         {"ШК", "Товар", "Цена, руб."}}
                                                 << 2 << int(Key::Barcode) << 0 << 2 << 1;
    // Both price columns contain «Цена», so the order of columns cannot decide: the purchase price
    // in column 2 is passed over for the retail price in column 3. «Код» is taken as the record
    // number.
    QTest::addRow("code, retail price beside the purchase price")
        << QVector<QStringList>{{"Код", "Номенклатура", "Цена закупочная", "Цена розничная"}} << 0
        << int(Key::Number) << 0 << 3 << 1;
    QTest::addRow("retail price wins over the plain one")
        << QVector<QStringList>{{"EAN-13", "Название", "Розничная цена", "Цена"}} << 0 << int(Key::Barcode)
        << 0 << 2 << 1;
    // A purchase price alone is not used as the price, even when the list has no other. The
    // department column is recognizable but must not appear in the fields either.
    QTest::addRow("department, no price")
        << QVector<QStringList>{{"GTIN", "НАИМЕНОВАНИЕ", "Закупочная цена", "Отдел"}} << 0
        << int(Key::Barcode) << 0 << -1 << 1;
    // With the name as the key, the same column 1 is both keyColumn and nameColumn.
    QTest::addRow("an article is no record number: the name finds the goods")
        << QVector<QStringList>{{"Артикул", "Наименование товара", "Стоимость"}} << 0 << int(Key::Name) << 1
        << 2 << 1;
}

void TestPriceListPreview::guessesTheMapping()
{
    QFETCH(QVector<QStringList>, rows);
    QFETCH(int, headerRow);
    QFETCH(int, key);
    QFETCH(int, keyColumn);
    QFETCH(int, priceColumn);
    QFETCH(int, nameColumn);
    // The same goods row goes under every header, so its cells do not always line up with the
    // columns, and it is shorter than a header of four cells. The expected columns therefore
    // follow the header's words.
    rows.append({"Хлеб", "4600000000001", "45"});
    const PriceListMapping mapping = PriceListMapping::guess(sheetOf(rows), model.get());
    QCOMPARE(mapping.headerRow, headerRow);
    QCOMPARE(int(mapping.key), key);
    QCOMPARE(mapping.keyColumn, keyColumn);
    QCOMPARE(mapping.nameColumn, nameColumn);
    // Only the price is set by itself: names, departments and the rest only
    // where the user maps them.
    QMap<int, int> fields;
    if (priceColumn >= 0)
        fields.insert(M::Price, priceColumn);
    QCOMPARE(mapping.fields, fields);
}

// Saves a mapping under the header of its list and recalls it for a later list. Recall is called
// on a freshly guessed mapping, so the checks tell apart what was stored from what a guess alone
// would give: the guess takes the price from column 2, the stored mapping from column 3.
void TestPriceListPreview::remembersTheMappingPerLayout()
{
    QTemporaryDir dir;
    // Points the settings to a file in a temporary directory, so that the test neither reads nor
    // changes the user's own. The setting is shared by the whole process, which is why the test
    // resets it in its last line.
    SettingsStore::useFile(dir.filePath("settings.ini"));
    const QStringList header{"Штрихкод", "Наименование", "Цена", "Цена со скидкой"};
    const PriceListSheet sheet = sheetOf({header, {"4600000000001", "Хлеб", "45", "40"}});
    PriceListMapping mapping = PriceListMapping::guess(sheet, model.get());
    QCOMPARE(mapping.fields.value(M::Price), 2);
    // The user takes the discount price and the names, with a markup.
    mapping.fields.insert(M::Price, 3);
    mapping.fields.insert(M::Name, 1);
    mapping.markupPercent = 12.5;
    mapping.roundKopecks = 10;
    mapping.remember(*SettingsStore::open(), header, model.get());

    // The same supplier's next file, with other goods: the same layout, told
    // apart from the case and punctuation of its header.
    PriceListMapping next = PriceListMapping::guess(sheet, model.get());
    // The number after the header is the count of columns in the list, equal to the header's size
    // in each call here.
    QVERIFY(next.recall(*SettingsStore::open(), {"ШТРИХКОД", "Наименование.", "цена", "Цена со скидкой"}, 4,
                        model.get()));
    QCOMPARE(next.fields, (QMap<int, int>{{M::Price, 3}, {M::Name, 1}}));
    QCOMPARE(next.markupPercent, 12.5);
    QCOMPARE(next.roundKopecks, 10);
    QCOMPARE(next.keyColumn, 0);

    // A mapping remembered by an earlier version holds the names its guess
    // set by itself: only its price is taken.
    const QStringList earlier{"Наименование", "Штрихкод", "Цена"};
    {
        // The entry is written by hand because remember() would store it in today's form. Its
        // fields are keyed by the titles of the goods table's columns, with the list's column as
        // the value: «Цена» with 2 has to come back as M::Price with 2. The block ends the scope
        // of this settings object before recall() opens its own.
        auto settings = SettingsStore::open();
        settings->beginGroup("priceLists");
        settings->setValue(PriceListMapping::layoutKey(earlier),
                           QVariantMap{{"key", "barcode"},
                                       {"keyColumn", 1},
                                       {"fields", QVariantMap{{"Название", 0}, {"Цена", 2}}},
                                       {"markup", 0},
                                       {"round", 1}});
        settings->endGroup();
    }
    PriceListMapping old = PriceListMapping::guess(sheetOf({earlier}), model.get());
    QVERIFY(old.recall(*SettingsStore::open(), earlier, 3, model.get()));
    QCOMPARE(old.fields, (QMap<int, int>{{M::Price, 2}}));
    // Dropping the name from the fields does not lose its column: the list's names are still known
    // for display, only not written to the goods.
    QCOMPARE(old.nameColumn, 0);

    // Another layout maps afresh.
    PriceListMapping other = PriceListMapping::guess(sheet, model.get());
    // A header with fewer columns is a different layout, even though both of its titles occur in
    // the stored one. Recall reports this by returning false.
    QVERIFY(!other.recall(*SettingsStore::open(), {"Штрихкод", "Цена"}, 2, model.get()));
    SettingsStore::useFile(QString());
}

// The rounding step is in kopecks: 1 keeps kopecks, 10 rounds to 0.10 and 100 to whole rubles.
// Markup comes before rounding: 99.99 with 15 percent is 114.9885, which gives 115.00 at a step of
// 10; 47.30 with 5 percent is 49.665, which gives 50.00 at a step of 100. Rounding goes to the
// nearest step, so 49.49 falls to 49.00, and a half goes up, as 12.345 to 12.35.
void TestPriceListPreview::markupAndRounding_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("markup");
    QTest::addColumn<int>("round");
    QTest::addColumn<QString>("result"); // empty: refused

    QTest::addRow("as it is") << "19.99" << 0.0 << 1 << "19.99";
    QTest::addRow("decimal comma and groups") << "1 234,5" << 0.0 << 1 << "1234.50";
    QTest::addRow("no-break space and currency") << "1\u00A0234,50 ₽" << 0.0 << 1 << "1234.50";
    QTest::addRow("rubles written out") << "99,90 руб." << 0.0 << 1 << "99.90";
    QTest::addRow("half a kopeck up") << "12.345" << 0.0 << 1 << "12.35";
    QTest::addRow("markup 10 percent") << "100" << 10.0 << 1 << "110.00";
    QTest::addRow("markup, to 0.10") << "99.99" << 15.0 << 10 << "115.00";
    QTest::addRow("markup, to 1.00") << "47.30" << 5.0 << 100 << "50.00";
    QTest::addRow("to 1.00, half down") << "49.49" << 0.0 << 100 << "49.00";
    QTest::addRow("discount") << "10" << -10.0 << 1 << "9.00";
    QTest::addRow("negative") << "-5" << 0.0 << 1 << "";
    QTest::addRow("beyond the device") << "99999999999" << 0.0 << 1 << "";
    // Spaces may group the digits, as in «1 234,5», but a point and a comma together are refused
    // rather than guessed at.
    QTest::addRow("two separators") << "1.234,50" << 0.0 << 1 << "";
    QTest::addRow("words") << "по запросу" << 0.0 << 1 << "";
}

void TestPriceListPreview::markupAndRounding()
{
    QFETCH(QString, price);
    QFETCH(double, markup);
    QFETCH(int, round);
    QFETCH(QString, result);
    readGoods();
    const PriceCellCheck check(model.get(), model->viewDescription());
    // The result is the text to be put into the cell, always with a point and two decimals,
    // whichever separator the list used.
    const PriceCellCheck::Value value = check.check(M::Price, price, markup, round);
    QCOMPARE(value.input, result);
    // Exactly one of the two is filled: either a value to enter or the reason for refusing it. The
    // next test checks the same rule for the other columns.
    QCOMPARE(value.why.isEmpty(), !result.isEmpty());
}

// Covers a text, a number, a list and a check box column, each with values that are accepted and
// values that are refused. For a list column the input is the item's code, whether the cell held
// the code or the text.
void TestPriceListPreview::valuesFollowTheEditorsRules_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("input"); // empty: refused

    QTest::addRow("name") << int(M::Name) << "Хлеб «Дарницкий»"
                          << "Хлеб «Дарницкий»";
    QTest::addRow("name too long") << int(M::Name) << QString(129, QLatin1Char('x')) << "";
    QTest::addRow("name with a tab") << int(M::Name) << "Хлеб\tбелый"
                                     << "";
    QTest::addRow("barcode") << int(M::Barcode) << "4600000000001"
                             << "4600000000001";
    QTest::addRow("barcode with a letter") << int(M::Barcode) << "46000A"
                                           << "";
    QTest::addRow("department") << int(M::Department) << "3"
                                << "3";
    QTest::addRow("department out of range") << int(M::Department) << "9"
                                             << "";
    // A data function runs before init(), so the fixture's model does not exist yet and a
    // temporary one supplies the items. Taking them from the editor keeps the cases in step with
    // the list. The map goes from code to text, and the upper-case text in the next row checks
    // that case is ignored when matching.
    const QMap<qint64, QString> taxes = M().viewDescription().editors.at(M::TaxSystem).items;
    QTest::addRow("tax by its text") << int(M::TaxSystem) << taxes.last().toUpper()
                                     << QString::number(taxes.lastKey());
    QTest::addRow("tax by its code") << int(M::TaxSystem) << QString::number(taxes.firstKey())
                                     << QString::number(taxes.firstKey());
    QTest::addRow("tax not in the list") << int(M::TaxSystem) << "999"
                                         << "";
    QTest::addRow("check box") << int(M::Used) << "да"
                               << "Да";
    QTest::addRow("check box, other word") << int(M::Used) << "может быть"
                                           << "";
}

void TestPriceListPreview::valuesFollowTheEditorsRules()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, input);
    readGoods();
    const PriceCellCheck check(model.get(), model->viewDescription());
    // Called without markup and rounding, which only the price cases need.
    const PriceCellCheck::Value value = check.check(column, text);
    QCOMPARE(value.input, input);
    QCOMPARE(value.why.isEmpty(), !input.isEmpty());
    if (text.contains(QLatin1String("E+")))
        QVERIFY2(value.why.contains(QStringLiteral("цифры потеряны")), qPrintable(value.why));
}

// Crosses the two options, giving four rows over the same sheet. Only names mapped together with
// «add new» leads to additions; the other three end at the early return in the test.
void TestPriceListPreview::previewGroups_data()
{
    QTest::addColumn<bool>("names"); // the user maps the list's names
    QTest::addColumn<bool>("addNew");
    for (const bool names : {false, true}) {
        for (const bool addNew : {false, true})
            QTest::addRow("%s, %s", names ? "names mapped" : "names not mapped",
                          addNew ? "add new" : "no new")
                << names << addNew;
    }
}

void TestPriceListPreview::previewGroups()
{
    QFETCH(bool, names);
    QFETCH(bool, addNew);
    readGoods();
    const PriceListSheet sheet = sheetOf({
        {"Прайс-лист"},                               // 1
        {"Наименование", "Штрихкод", "Цена, руб."},   // 2
        {"Молочные продукты"},                        // 3: a heading
        {"Хлеб поставщика", "4600000000001", "1,00"}, // 4: price equal, the supplier's name
        {"Товар 2 новый", "4600000000002", "2.50"},   // 5: price (and name) change
        {"Товар 3", "4600000000003", "3"},            // 6: equal (leading zeros of the device's)
        {"Молоко", "4600000000099", "7"},             // 7: new
        {"Кефир", "4600000000098", "8"},              // 8: new
        {"Сыр", "4600000000097", "9"},                // 9: new, no room
        {"Плохой", "46000A", "1"},                    // 10: bad barcode
        {"Дорогой", "4600000000010", "по запросу"},   // 11: bad price
        {"Товар 7", "4600000000007", "7"},            // 12: repeated...
        {"Товар 7", "4600000000007", "7.50"},         // 13: ...with another price
        {"Хлеб поставщика", "4600000000001", "1"},    // 14: the same again: no repeat
        {"", "", "5"},                                // 15: no key
    });
    PriceListMapping mapping = PriceListMapping::guess(sheet, model.get());
    QCOMPARE(mapping.headerRow, 1);
    if (names)
        mapping.fields.insert(M::Name, 0);
    const PriceListPreview preview = PriceListComparison::compute(model.get(), sheet, mapping, {addNew});

    // Without the names mapped a row of an equal price is no change.
    QCOMPARE(linesOf(preview.changes), names ? (QVector<int>{4, 5}) : QVector<int>{5});
    const PriceListPreview::Change &change = preview.changes.last();
    QCOMPARE(change.row, 1);
    QStringList fields;
    for (const auto &field : change.fields)
        fields << model->headerData(field.column, Qt::Horizontal).toString() + ": " + field.oldText + " → " +
                      field.newText;
    QCOMPARE(fields, names ? (QStringList{"Название: Товар 2 → Товар 2 новый", "Цена: 2,00 → 2,50"})
                           : QStringList{"Цена: 2,00 → 2,50"});
    // Renamed goods are a group of their own.
    QCOMPARE(preview.nameColumn, names ? int(M::Name) : -1);
    QCOMPARE(preview.renamedRows(), names ? 2 : 0);
    QVector<int> same;
    for (const auto &s : preview.same)
        same << s.row;
    QCOMPARE(same, names ? QVector<int>{2} : (QVector<int>{0, 2}));

    // The rows the device lacks show the supplier's name, mapped or not.
    QCOMPARE(preview.unmatched.size(), 3);
    QCOMPARE(preview.unmatched.at(0).key, QStringLiteral("4600000000099"));
    QCOMPARE(preview.unmatched.at(0).name, QStringLiteral("Молоко"));
    QCOMPARE(preview.unmatched.at(0).price, QStringLiteral("7,00"));
    // Record 4 is not in the list; the free places are no goods.
    QCOMPARE(preview.unmentioned, QVector<int>{3});
    QCOMPARE(preview.bad.size(), 3);
    QCOMPARE(preview.bad.at(0).line, 10);
    QCOMPARE(preview.bad.at(0).column, QStringLiteral("Штрихкод"));
    QCOMPARE(preview.bad.at(0).value, QStringLiteral("46000A"));
    QCOMPARE(preview.bad.at(1).line, 11);
    QCOMPARE(preview.bad.at(1).column, QStringLiteral("Цена, руб."));
    QCOMPARE(preview.bad.at(1).reason, QStringLiteral("не число"));
    QCOMPARE(preview.bad.at(2).line, 15);
    QCOMPARE(preview.repeats.size(), 1);
    QCOMPARE(preview.repeats.first().key, QStringLiteral("4600000000007"));
    QCOMPARE(preview.repeats.first().lines, (QVector<int>{12, 13}));
    QCOMPARE(preview.fileRows, 12);

    if (!addNew || !names) {
        // A new good needs a name: without the names mapped none is added.
        QVERIFY(preview.additions.isEmpty());
        QCOMPARE(preview.noRoom, 0);
        // Incomplete counts only goods that were asked for but could not be added, so it stays 0
        // when «add new» is off. The reason about the names follows the same rule.
        QCOMPARE(preview.incomplete, addNew ? 3 : 0);
        QCOMPARE(preview.notFound(), 3);
        for (const auto &u : preview.unmatched)
            QCOMPARE(u.why.contains(QStringLiteral("названия")), addNew);
        return;
    }
    // New goods go to the free places in order, in use; the third finds none.
    QCOMPARE(preview.notFound(), 1);
    QCOMPARE(preview.incomplete, 0);
    QCOMPARE(linesOf(preview.additions), (QVector<int>{7, 8}));
    QCOMPARE(preview.additions.at(0).row, 4);
    QCOMPARE(preview.additions.at(1).row, 5);
    QStringList set;
    for (const auto &field : preview.additions.at(0).fields)
        set << model->headerData(field.column, Qt::Horizontal).toString() + "=" + field.input;
    // The free place's planned status, out of the list, becomes the list's first.
    QCOMPARE(set, (QStringList{"Штрихкод=4600000000099", "Название=Молоко", "Цена=7.00",
                               "Использовать товар=Да", "Планируемый статус маркированного товара=1"}));
    QCOMPARE(preview.noRoom, 1);
}

// Each case is a header and one goods row the device lacks. An added good needs both a name and a
// price, and the name may come from a mapped column or from the key column itself, as in the last
// case, where nothing has to be mapped.
void TestPriceListPreview::newGoodsNeedANameAndAPrice_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::addColumn<bool>("names");  // the list's names mapped
    QTest::addColumn<QString>("why"); // empty: added

    const QStringList byBarcode{"Штрихкод", "Наименование", "Цена"};
    const QStringList byNumber{"Код", "Наименование", "Цена"};
    QTest::addRow("barcode, names not mapped")
        << int(Key::Barcode) << QVector<QStringList>{byBarcode, {"4600000000099", "Молоко", "7"}} << false
        << "не выбран столбец названия";
    QTest::addRow("barcode, no name in the row")
        << int(Key::Barcode) << QVector<QStringList>{byBarcode, {"4600000000099", "", "7"}} << true
        << "нет названия";
    QTest::addRow("barcode, no price in the row")
        << int(Key::Barcode) << QVector<QStringList>{byBarcode, {"4600000000099", "Молоко", ""}} << true
        << "нет цены";
    QTest::addRow("barcode, name and price")
        << int(Key::Barcode) << QVector<QStringList>{byBarcode, {"4600000000099", "Молоко", "7"}} << true
        << "";
    QTest::addRow("record number of a free place, names not mapped")
        << int(Key::Number) << QVector<QStringList>{byNumber, {"5", "Молоко", "7"}} << false
        << "не выбран столбец названия";
    QTest::addRow("record number of a free place, name and price")
        << int(Key::Number) << QVector<QStringList>{byNumber, {"5", "Молоко", "7"}} << true << "";
    QTest::addRow("name as the key") << int(Key::Name)
                                     << QVector<QStringList>{{"Наименование", "Цена"}, {"Молоко", "7"}}
                                     << false << "";
}

void TestPriceListPreview::newGoodsNeedANameAndAPrice()
{
    QFETCH(int, key);
    QFETCH(QVector<QStringList>, rows);
    QFETCH(bool, names);
    QFETCH(QString, why);
    readGoods();
    const PriceListSheet sheet = sheetOf(rows);
    PriceListMapping mapping = PriceListMapping::guess(sheet, model.get());
    QCOMPARE(int(mapping.key), key);
    if (names)
        mapping.fields.insert(M::Name, 1);
    // Without «add new» no good is added, a free place's record number aside.
    QVERIFY(PriceListComparison::compute(model.get(), sheet, mapping, {false}).additions.isEmpty());

    const PriceListPreview preview = PriceListComparison::compute(model.get(), sheet, mapping, {true});
    QCOMPARE(preview.unmatched.size(), 1);
    const PriceListPreview::Unmatched &u = preview.unmatched.first();
    // The key-by-name list has its names in column 0, the others in column 1. The name is shown
    // even when the user has not mapped it.
    QCOMPARE(u.name, QString(rows.at(1).at(key == int(Key::Name) ? 0 : 1)));
    QVERIFY2(u.why.contains(why), qPrintable(u.why));
    QCOMPARE(u.added, why.isEmpty());
    QCOMPARE(preview.incomplete, why.isEmpty() ? 0 : 1);
    QCOMPARE(preview.notFound(), why.isEmpty() ? 0 : 1);
    if (!why.isEmpty()) {
        QVERIFY(preview.additions.isEmpty());
        return;
    }
    // Added whole: in use, named, priced, at the first free place.
    QCOMPARE(preview.additions.size(), 1);
    // Row 4 is right for every key: it is the first free place, and also the place that record
    // number 5 names directly.
    QCOMPARE(preview.additions.first().row, 4);
    QStringList set;
    for (const auto &field : preview.additions.first().fields)
        set << model->headerData(field.column, Qt::Horizontal).toString() + "=" + field.input;
    QVERIFY2(set.contains("Название=Молоко") && set.contains("Цена=7.00") &&
                 set.contains("Использовать товар=Да"),
             qPrintable(set.join(", ")));
    // Apply returns the refused cells, so an empty result means that every value of the preview
    // was accepted by the model.
    QVERIFY(PriceListApply::apply(model.get(), preview).isEmpty());
    QCOMPARE(model->index(4, M::Name).data().toString(), QStringLiteral("Молоко"));
    // Record 5 was read with a planned status outside its list, so the row has to come out valid
    // after the addition has filled it.
    QVERIFY(!model->isRowInvalid(4));
}

// The device gives prices as doubles in kopecks, which may be slightly off a whole number. The
// comparison has to work in whole kopecks: 199.99999999 equals «2», and 1.8181818 with 10 percent
// is 1.99999998, which also rounds to 2.00. Comparing the raw numbers would report a change on
// each such row.
void TestPriceListPreview::equalValuesAreNoChange_data()
{
    QTest::addColumn<double>("deviceKopecks"); // of record 2, as the driver gives it
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("markup");

    QTest::addRow("as written") << 200.0 << "2,00" << 0.0;
    QTest::addRow("the driver's double a hair below") << 199.99999999 << "2" << 0.0;
    QTest::addRow("the driver's double a hair above") << 1999.0000000001 << "19.99" << 0.0;
    QTest::addRow("after a markup, in kopecks") << 200.0 << "1,8181818" << 10.0;
}

void TestPriceListPreview::equalValuesAreNoChange()
{
    QFETCH(double, deviceKopecks);
    QFETCH(QString, price);
    QFETCH(double, markup);
    // Set before readGoods(), which reads the records into the model and does not touch record 2
    // itself.
    device->records[1][1] = deviceKopecks;
    readGoods();
    const PriceListSheet sheet =
        sheetOf({{"Штрихкод", "Наименование", "Цена"}, {"4600000000002", "Товар 2", price}});
    PriceListMapping mapping = PriceListMapping::guess(sheet, model.get());
    mapping.markupPercent = markup;
    // The mapping is changed inside the loop and keeps the name column, so the pass without names
    // has to come first.
    for (const bool names : {false, true}) {
        if (names)
            mapping.fields.insert(M::Name, 1);
        const PriceListPreview preview = PriceListComparison::compute(model.get(), sheet, mapping, {false});
        // value(0) gives an empty item when the list has none, so building the message does not
        // fail in the expected case of no changes.
        QVERIFY2(preview.changes.isEmpty(), qPrintable(preview.changes.value(0).fields.value(0).oldText));
        QCOMPARE(preview.same.size(), 1);
    }
}

void TestPriceListPreview::otherKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::addColumn<QVector<int>>("changedRows");
    QTest::addColumn<int>("unmatched");

    QTest::addRow("record number") << int(Key::Number)
                                   << QVector<QStringList>{{"Код", "Цена"}, {"2", "20"}, {"4", "4"},
                                                           {"8", "1"},      {"0", "1"},  {"5", "3"}}
                                   << QVector<int>{1} << 2;
    // The double space and lower case in «товар  2» and the capitals in «ТОВАР 4» must not prevent
    // a match with «Товар 2» and «Товар 4».
    QTest::addRow("name, case and ё aside") << int(Key::Name)
                                            << QVector<QStringList>{{"Наименование", "Цена"},
                                                                    {"товар  2", "20"},
                                                                    {"ТОВАР 4", "4"},
                                                                    {"Тёмный", "1"}}
                                            << QVector<int>{1} << 1;
}

void TestPriceListPreview::otherKeys()
{
    QFETCH(int, key);
    QFETCH(QVector<QStringList>, rows);
    QFETCH(QVector<int>, changedRows);
    QFETCH(int, unmatched);
    readGoods();
    const PriceListSheet sheet = sheetOf(rows);
    const PriceListMapping mapping = PriceListMapping::guess(sheet, model.get());
    QCOMPARE(int(mapping.key), key);
    // «Add new» is on here, yet additions stay out of preview.changes, so the changed rows are
    // only goods that were already on the device.
    const PriceListPreview preview = PriceListComparison::compute(model.get(), sheet, mapping, {true});
    QVector<int> changed;
    for (const auto &change : preview.changes)
        changed << change.row;
    QCOMPARE(changed, changedRows);
    QCOMPARE(preview.same.size(), 1);
    QCOMPARE(preview.unmatched.size(), unmatched);
    if (key == int(Key::Number)) {
        // Record 5 is a free place: a new good there needs a name the list
        // does not give.
        QVERIFY(preview.additions.isEmpty());
        QCOMPARE(preview.incomplete, 1);
        QCOMPARE(preview.unmatched.last().line, 6);
    }
}

void TestPriceListPreview::namesComparedAsTheDeviceHoldsThem()
{
    // A 2.5 device holds guillemets as quotation marks: the list's «» is no change.
    Korvel25ModelCommodities goods;
    // Fills the table from rows of an exported file, with no device involved. The price is in
    // kopecks there, so 4650 reads back as 46.50 and equals the list's «46,50»; the name is then
    // the only thing that could differ.
    goods.importRows(
        {{"Таблица товаров. 1.1"},
         {"Id", "Название", "Штрихкод", "Цена", "Система налогообложения", "Номер налога", "Секция", "Флаги",
          "Ед. изм.", "Предмет расчета", "Способ расчета", "Поставщик"},
         {"1", "Хлеб \"Дарницкий\"", "4600000000001", "4650", "1", "2", "3", "1", "4", "1", "4", "5"},
         {}});
    QCOMPARE(goods.rowCount(), 1);
    QCOMPARE(goods.index(0, Korvel25ModelCommodities::Price).data().toString(), QStringLiteral("46.50"));
    const PriceListSheet sheet =
        sheetOf({{"Штрихкод", "Наименование", "Цена"}, {"4600000000001", "Хлеб «Дарницкий»", "46,50"}});
    PriceListMapping mapping = PriceListMapping::guess(sheet, &goods);
    // The column comes from this model's own enum, not from M, which belongs to the platform 5.0
    // table.
    mapping.fields.insert(Korvel25ModelCommodities::Name, 1);
    const PriceListPreview preview = PriceListComparison::compute(&goods, sheet, mapping, {false});
    QVERIFY2(preview.changes.isEmpty(), qPrintable(preview.changes.value(0).fields.value(0).newText));
    QCOMPARE(preview.same.size(), 1);
}

void TestPriceListPreview::applyIsOneUndoStep()
{
    readGoods();
    const PriceListSheet sheet = sheetOf({{"Штрихкод", "Наименование", "Цена"},
                                          {"4600000000001", "Товар 1", "1.5"},
                                          {"4600000000004", "Товар 4 весовой", "4"},
                                          {"4600000000055", "Новый", "5"}});
    PriceListMapping mapping = PriceListMapping::guess(sheet, model.get());
    mapping.fields.insert(M::Name, 1);
    mapping.markupPercent = 10;
    const PriceListPreview preview = PriceListComparison::compute(model.get(), sheet, mapping, {true});
    // Counts two changed goods and one added. The next line checks that computing the preview has
    // not touched the model.
    QCOMPARE(preview.changedRows(), 3);
    QCOMPARE(model->changedRowCount(), 0);

    const QVector<BlockEdit::Refusal> refused = PriceListApply::apply(model.get(), preview);
    QVERIFY(refused.isEmpty());
    QCOMPARE(model->editHistory()->stepCount(), 1);
    QCOMPARE(model->editHistory()->undoText(), PriceListApply::stepName());
    // The markup is applied to the list's prices: 1.5 becomes 1.65 and 4 becomes 4.40. Goods 4 has
    // the same price in the list as on the device, so its price changes only because of the
    // markup.
    QCOMPARE(model->index(0, M::Price).data().toString(), QStringLiteral("1.65"));
    QCOMPARE(model->index(3, M::Name).data().toString(), QStringLiteral("Товар 4 весовой"));
    QCOMPARE(model->index(3, M::Price).data().toString(), QStringLiteral("4.40"));
    QCOMPARE(model->index(4, M::Barcode).data().toString(), QStringLiteral("4600000000055"));
    QCOMPARE(model->index(4, M::Used).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Only those rows would be written.
    QCOMPARE(model->changedRowCount(), 3);
    QVERIFY(model->isRowChanged(0) && model->isRowChanged(3) && model->isRowChanged(4));

    // Applied again, the list changes nothing.
    QCOMPARE(PriceListComparison::compute(model.get(), sheet, mapping, {true}).changedRows(), 0);

    // One undo has to take back the prices, the name and the added good together, leaving row 4 a
    // free place with barcode 0 and no step behind it.
    model->editHistory()->undo();
    QCOMPARE(model->changedRowCount(), 0);
    QCOMPARE(model->index(0, M::Price).data().toString(), QStringLiteral("1.00"));
    QCOMPARE(model->index(3, M::Name).data().toString(), QStringLiteral("Товар 4"));
    QCOMPARE(model->index(4, M::Barcode).data().toString(), QStringLiteral("0"));
    QVERIFY(!model->editHistory()->canUndo());
    model->editHistory()->redo();
    QCOMPARE(model->changedRowCount(), 3);
    QCOMPARE(model->index(0, M::Price).data().toString(), QStringLiteral("1.65"));
}

// Generates main(), which runs the slots of the class. Because the class with Q_OBJECT is declared
// in a .cpp file, its moc output has to be included here, after the declaration.
QTEST_MAIN(TestPriceListPreview)
#include "tst_pricelistpreview.moc"
