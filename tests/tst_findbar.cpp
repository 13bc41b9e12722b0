#include "core/settings/settingsstore.h"
#include "grid/findbar.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"
#include "grid/viewsetup.h"
#include "keyinput.h"

#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelagents.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/search/tablefilterproxy.h"
#include "core/search/tablesearch.h"
#include "fakedriver.h"
#include "goodsdevice50.h"
#include "grid/delegates/buttondelegate.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using M = Korvel50ModelCommodities;

// A table's page as the main window builds it: the find bar above the real
// grid, driven by key events and clicks.
struct Page
{
    std::unique_ptr<QWidget> widget;
    TableView *view = nullptr;
    FindBar *bar = nullptr;
};

class TestFindBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findInGoods_data();
    void findInGoods();
    void findInList_data();
    void findInList();
    void scannedBarcode();
    void goToRecord();
    void filterKeepsEditedRows();
    void statusFilters();
    void sortByHeader_data();
    void sortByHeader();
    void sortThenEditThenWrite();
    void buttonsUnderSort();
    void rereadKeepsFilterAndSort();
    void searchFollowsEdits();
    void narrowBarShowsEveryControl();

private:
    // A goods base read from the scripted device: record n is names[n-1].
    void readGoods();
    Page show(AbstractTableModel *model);
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The record numbers (vertical header) of the rows shown, in order.
    static QStringList shownRecords(const TableView &view);
    // The current cell as "record number:column".
    static QString current(const TableView &view);
    static void clickHeader(TableView &view, int column);

    QTemporaryDir dir;
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<GoodsDevice> device;
    std::unique_ptr<M> goods;
};

namespace {

const QStringList goodsNames = {
    QStringLiteral("Молоко 3,2%"),     QStringLiteral("Хлеб белый"), QStringLiteral("Сыр Российский"),
    QStringLiteral("молоко топлёное"), QStringLiteral("Кефир"),      QStringLiteral("Хлеб ржаной"),
};
const QStringList goodsBarcodes = {
    QStringLiteral("4600000000011"),
    QStringLiteral("4600000000028"),
    QStringLiteral("4600000000035"),
    QStringLiteral("4600000000042"),
    QStringLiteral("46"),
    QStringLiteral("4600000000066"),
};
const QList<double> goodsKopecks = {8990, 4500, 61000, 9550, 4500, 5200};

QString cell(const char *record, int column)
{
    return QStringLiteral("%1:%2").arg(QLatin1String(record)).arg(column);
}

} // namespace

void TestFindBar::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestFindBar::init()
{
    QFile::remove(dir.filePath("settings.ini"));
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
    fake = std::make_unique<FakeDriver>();
    device = std::make_unique<GoodsDevice>(*fake, 0);
    for (int i = 0; i < goodsNames.size(); ++i) {
        device->records << deviceRecord(goodsBarcodes.at(i), goodsKopecks.at(i));
        device->names.insert(i + 1, goodsNames.at(i));
    }
    goods = std::make_unique<M>();
}

void TestFindBar::cleanup()
{
    goods.reset();
    device.reset();
    fake.reset();
    MessageBoxes::stopScript();
    SettingsStore::useFile(QString());
}

void TestFindBar::readGoods()
{
    goods->setCommodityQuantity(device->records.size());
    goods->readFromDevice();
    QCOMPARE(goods->rowCount(), device->records.size());
}

Page TestFindBar::show(AbstractTableModel *model)
{
    Page page;
    page.widget = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(page.widget.get());
    page.view = new TableView(page.widget.get());
    page.view->setTableModel(model);
    setupView(page.view, model);
    page.view->setFrozenColumnCount(model->isCommodityTable() ? 1 : 0);
    page.bar = new FindBar(page.view, page.widget.get());
    layout->addWidget(page.bar);
    layout->addWidget(page.view);
    page.widget->resize(1000, 500);
    page.widget->show();
    QApplication::setActiveWindow(page.widget.get());
    if (!QTest::qWaitForWindowActive(page.widget.get()))
        qWarning("page not active");
    page.view->setFocus();
    page.view->setCurrentIndex(page.view->model()->index(0, 0));
    return page;
}

void TestFindBar::press(int key, Qt::KeyboardModifiers modifiers)
{
    pressKey(key, modifiers);
}

QStringList TestFindBar::shownRecords(const TableView &view)
{
    QStringList records;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        records << view.model()->headerData(row, Qt::Vertical).toString();
    return records;
}

QString TestFindBar::current(const TableView &view)
{
    const QModelIndex index = view.currentIndex();
    if (!index.isValid())
        return QString();
    return QStringLiteral("%1:%2")
        .arg(view.model()->headerData(index.row(), Qt::Vertical).toString())
        .arg(index.column());
}

void TestFindBar::clickHeader(TableView &view, int column)
{
    // A user scrolls the column into sight before clicking its header.
    if (view.model()->rowCount() > 0)
        static_cast<QTableView &>(view).scrollTo(view.model()->index(0, column));
    // The frozen columns' header lies over the grid's.
    const QTableView *owner = column < view.frozenColumnCount() ? view.frozenView() : &view;
    QHeaderView *header = owner->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void TestFindBar::findInGoods_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column"); // -1: every column
    QTest::addColumn<bool>("backward");
    // The cells Enter (Shift+Enter) goes to from the first cell, as
    // "record:column", and the last note ("wrap" when the search wrapped).
    QTest::addColumn<QStringList>("visits");
    QTest::addColumn<QString>("count");

    const QString name = QString::number(M::Name);
    const QString barcode = QString::number(M::Barcode);
    const QString price = QString::number(M::Price);
    QTest::newRow("name, any case, wraps")
        << QStringLiteral("МОЛОКО") << -1 << false
        << QStringList{"4:" + name, "1:" + name + " wrap", "4:" + name} << QStringLiteral("Совпадений: 2");
    QTest::newRow("ё in the text") << QStringLiteral("топлё") << -1 << false << QStringList{"4:" + name}
                                   << QStringLiteral("Совпадений: 1");
    QTest::newRow("backward wraps from the end")
        << QStringLiteral("хлеб") << -1 << true << QStringList{"6:" + name + " wrap", "2:" + name}
        << QStringLiteral("Совпадений: 2");
    // Digits occur in barcodes, prices and numbers: one cell after another.
    QTest::newRow("digits in every column")
        << QStringLiteral("000000000") << -1 << false
        << QStringList{"1:" + barcode, "2:" + barcode, "3:" + barcode} << QStringLiteral("Совпадений: 5");
    QTest::newRow("price as shown") << QStringLiteral("89.90") << -1 << false << QStringList{"1:" + price}
                                    << QStringLiteral("Совпадений: 1");
    // The cells show the locale's form; a name holds the comma as typed.
    QTest::newRow("price in the locale's form")
        << QStringLiteral("89,90") << -1 << false << QStringList{"1:" + price}
        << QStringLiteral("Совпадений: 1");
    QTest::newRow("decimal comma in a name")
        << QStringLiteral("3,2") << -1 << false << QStringList{"1:" + name + " wrap"}
        << QStringLiteral("Совпадений: 1");
    QTest::newRow("restricted to the price")
        << QStringLiteral("45") << int(M::Price) << false
        << QStringList{"2:" + price, "5:" + price, "2:" + price + " wrap"} << QStringLiteral("Совпадений: 2");
    QTest::newRow("restricted to the name: none") << QStringLiteral("4600") << int(M::Name) << false
                                                  << QStringList{"1:0"} << QStringLiteral("Не найдено");
    QTest::newRow("nowhere") << QStringLiteral("абракадабра") << -1 << false << QStringList{"1:0"}
                             << QStringLiteral("Не найдено");
}

// Enter and Shift+Enter in the find field go from match to match in the
// grid, round the ends, within the column chosen.
void TestFindBar::findInGoods()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(bool, backward);
    QFETCH(QStringList, visits);
    QFETCH(QString, count);

    readGoods();
    Page page = show(goods.get());
    page.bar->openFind();
    QCOMPARE(QApplication::focusWidget(), page.bar->textEdit());
    page.bar->columnBox()->setCurrentIndex(page.bar->columnBox()->findData(column));
    typeText(text);
    for (const QString &visit : visits) {
        press(Qt::Key_Return, backward ? Qt::ShiftModifier : Qt::NoModifier);
        const QStringList parts = visit.split(' ');
        QCOMPARE(current(*page.view), parts.first());
        QCOMPARE(page.bar->statusText().contains(QStringLiteral("продолжен")), parts.size() > 1);
        // The field keeps the focus for the next Enter.
        QCOMPARE(QApplication::focusWidget(), page.bar->textEdit());
    }
    QVERIFY2(page.bar->statusText().endsWith(count), qPrintable(page.bar->statusText()));
}

void TestFindBar::findInList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("visits");

    QTest::newRow("every column") << QStringLiteral("ооо") << -1 << QStringList{"1:1", "2:4", "1:1"};
    QTest::newRow("one column") << QStringLiteral("ооо") << 4 << QStringList{"2:4", "2:4"};
    QTest::newRow("phone digits") << QStringLiteral("495") << -1 << QStringList{"2:0", "2:0"};
}

// A list table is found in the same way.
void TestFindBar::findInList()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(QStringList, visits);

    Korvel50ModelAgents agents;
    agents.importRows(readCsvFile(QStringLiteral(TEST_DATA_DIR "/lists50-saveopen.csv")));
    QCOMPARE(agents.rowCount(), 2);
    QVERIFY(agents.setData(agents.index(0, 1), QStringLiteral("ООО «Ромашка»")));
    QVERIFY(agents.setData(agents.index(1, 4), QStringLiteral("ООО «Лютик»")));
    Page page = show(&agents);
    page.bar->openFind();
    page.bar->columnBox()->setCurrentIndex(page.bar->columnBox()->findData(column));
    typeText(text);
    for (const QString &visit : visits) {
        press(Qt::Key_Return);
        QCOMPARE(current(*page.view), visit);
    }
}

// Digits and Enter, as a scanner sends them, go straight to the row with
// that barcode even where other barcodes contain it; the next scan types
// over the last.
void TestFindBar::scannedBarcode()
{
    readGoods();
    Page page = show(goods.get());
    page.bar->openFind();
    QTest::keyClicks(page.bar->textEdit(), QStringLiteral("46"));
    press(Qt::Key_Return);
    QCOMPARE(current(*page.view), cell("5", M::Barcode));
    QCOMPARE(page.bar->textEdit()->selectedText(), QStringLiteral("46"));

    QTest::keyClicks(page.bar->textEdit(), QStringLiteral("4600000000042"));
    press(Qt::Key_Enter);
    QCOMPARE(current(*page.view), cell("4", M::Barcode));

    // Enter again on the barcode's own cell finds on.
    QTest::keyClicks(page.bar->textEdit(), QStringLiteral("46"));
    press(Qt::Key_Return);
    QCOMPARE(current(*page.view), cell("5", M::Barcode));
    press(Qt::Key_Return);
    QCOMPARE(current(*page.view), cell("6", M::Barcode));
}

// The record field goes to the device's record number, whatever the order
// shown, and says when it cannot.
void TestFindBar::goToRecord()
{
    readGoods();
    Page page = show(goods.get());
    clickHeader(*page.view, M::Name);
    page.view->setCurrentIndex(page.view->model()->index(0, M::Price));
    page.bar->openGoTo();
    QCOMPARE(QApplication::focusWidget(), page.bar->recordEdit());
    QTest::keyClicks(page.bar->recordEdit(), QStringLiteral("3"));
    press(Qt::Key_Return);
    QCOMPARE(current(*page.view), cell("3", M::Price));
    QCOMPARE(QApplication::focusWidget(), page.view);

    // The answer alone, not run into the count of the text being found.
    page.bar->textEdit()->setText(QStringLiteral("Товар"));
    page.bar->search()->finish();
    QVERIFY(!page.bar->goToRecord(20000));
    QCOMPARE(page.bar->statusText(), QStringLiteral("Записи № 20000 в таблице нет"));
    QVERIFY(!page.bar->goToRecord(0));

    page.bar->changedOnlyButton()->click();
    QVERIFY(!page.bar->goToRecord(3));
    QVERIFY(page.bar->statusText().contains(QStringLiteral("скрыта фильтром")));
}

// Under a text filter only matching rows show, with their record numbers;
// an edit that makes a row leave the filter keeps it in place until the
// filter is applied again. Closing the bar shows every row.
void TestFindBar::filterKeepsEditedRows()
{
    readGoods();
    Page page = show(goods.get());
    // The proxy keeps the rules of a model through every change.
    QAbstractItemModelTester tester(page.view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    page.bar->openFind();
    typeText(QStringLiteral("хлеб"));
    page.bar->filterButton()->click();
    QTRY_COMPARE(shownRecords(*page.view), (QStringList{"2", "6"}));
    QVERIFY(page.view->filterProxy()->hidesRows());

    // The frozen name column shows the same rows.
    const QModelIndex frozenFirst = page.view->frozenView()->model()->index(0, M::Name);
    QCOMPARE(frozenFirst.data().toString(), QStringLiteral("Хлеб белый"));

    page.view->setFocus();
    page.view->setCurrentIndex(page.view->model()->index(0, M::Name));
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    typeText(QStringLiteral("Батон"));
    press(Qt::Key_Return);
    QCOMPARE(goods->data(goods->index(1, M::Name)).toString(), QStringLiteral("Батон"));
    // Still shown, where it was; Enter moved the cursor one row down as ever.
    QCOMPARE(shownRecords(*page.view), (QStringList{"2", "6"}));
    QCOMPARE(current(*page.view), cell("6", M::Name));
    // The match count follows the edit once the search has run again.
    QTRY_COMPARE(page.bar->statusText(), QStringLiteral("Совпадений: 1"));

    // Applied again (another text), the edited row is out.
    page.bar->textEdit()->setFocus();
    press(Qt::Key_Backspace);
    QTRY_COMPARE(shownRecords(*page.view), (QStringList{"6"}));
    QCOMPARE(current(*page.view), cell("6", M::Name));

    press(Qt::Key_Escape);
    QVERIFY(page.bar->isHidden());
    QVERIFY(!page.bar->filterButton()->isChecked());
    QCOMPARE(shownRecords(*page.view), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(QApplication::focusWidget(), page.view);
    // The cursor stays on its record.
    QCOMPARE(current(*page.view), cell("6", M::Name));
}

// "Только изменённые" and "Только с ошибками" are one click each, combine
// with each other and with the text filter.
void TestFindBar::statusFilters()
{
    device->records[4][4] = 9u; // department 9: refused by the device
    readGoods();
    // As the device holds it, the row is the device's own; edited, it is to be refused.
    QVERIFY(!goods->isRowInvalid(4));
    QVERIFY(goods->setData(goods->index(2, M::Price), 1.5));
    QVERIFY(goods->setData(goods->index(4, M::Name), QStringLiteral("Кефир 1%")));
    QVERIFY(goods->isRowInvalid(4));
    Page page = show(goods.get());
    page.bar->openFind();

    page.bar->changedOnlyButton()->click();
    QCOMPARE(shownRecords(*page.view), (QStringList{"3", "5"}));
    page.bar->invalidOnlyButton()->click();
    QCOMPARE(shownRecords(*page.view), (QStringList{"5"}));
    page.bar->changedOnlyButton()->click();
    QCOMPARE(shownRecords(*page.view), (QStringList{"5"}));
    page.bar->invalidOnlyButton()->click();
    QCOMPARE(shownRecords(*page.view), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QVERIFY(!page.view->filterProxy()->hidesRows());

    page.bar->columnBox()->setCurrentIndex(page.bar->columnBox()->findData(int(M::Name)));
    typeText(QStringLiteral("р"));
    page.bar->filterButton()->click();
    QTRY_COMPARE(shownRecords(*page.view), (QStringList{"3", "5", "6"}));
    page.bar->changedOnlyButton()->click();
    QCOMPARE(shownRecords(*page.view), (QStringList{"3", "5"}));
    // The column restriction applies to the text filter at once: the list
    // columns' texts hold an "р" in every row, the barcodes in none.
    page.bar->columnBox()->setCurrentIndex(page.bar->columnBox()->findData(int(M::Barcode)));
    QCOMPARE(shownRecords(*page.view), QStringList());
    page.bar->columnBox()->setCurrentIndex(page.bar->columnBox()->findData(-1));
    QCOMPARE(shownRecords(*page.view), (QStringList{"3", "5"}));
    page.bar->changedOnlyButton()->click();
    QCOMPARE(shownRecords(*page.view), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

void TestFindBar::sortByHeader_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending");

    // Letter case and "ё" do not decide; equal values keep the device's order both ways.
    QTest::newRow("name") << int(M::Name) << QStringList{"5", "1", "4", "3", "2", "6"}
                          << QStringList{"6", "2", "3", "4", "1", "5"};
    // Barcodes by the number they spell.
    QTest::newRow("barcode") << int(M::Barcode) << QStringList{"5", "1", "2", "3", "4", "6"}
                             << QStringList{"6", "4", "3", "2", "1", "5"};
    QTest::newRow("price") << int(M::Price) << QStringList{"2", "5", "6", "1", "4", "3"}
                           << QStringList{"3", "4", "1", "6", "2", "5"};
    // Equal everywhere: the device's order.
    QTest::newRow("department") << int(M::Department) << QStringList{"1", "2", "3", "4", "5", "6"}
                                << QStringList{"1", "2", "3", "4", "5", "6"};
}

// A click on a header sorts by its column, a second the other way, a third
// brings the device's order back; the record numbers go with their rows.
void TestFindBar::sortByHeader()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);

    readGoods();
    Page page = show(goods.get());
    QHeaderView *header = page.view->horizontalHeader();
    clickHeader(*page.view, column);
    QCOMPARE(shownRecords(*page.view), ascending);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), column);
    clickHeader(*page.view, column);
    QCOMPARE(shownRecords(*page.view), descending);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(*page.view, column);
    QCOMPARE(shownRecords(*page.view), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QVERIFY(!header->isSortIndicatorShown());
    // The table itself never moved.
    for (int row = 0; row < goods->rowCount(); ++row)
        QCOMPARE(goods->data(goods->index(row, M::Name)).toString(), goodsNames.at(row));
}

// An edit in a sorted grid stays in sight, and the write sends the edited
// record under its own number.
void TestFindBar::sortThenEditThenWrite()
{
    readGoods();
    Page page = show(goods.get());
    clickHeader(*page.view, M::Name);
    clickHeader(*page.view, M::Name);
    QCOMPARE(shownRecords(*page.view).first(), QStringLiteral("6"));

    page.view->setFocus();
    page.view->setCurrentIndex(page.view->model()->index(0, M::Name));
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    typeText(QStringLiteral("Аджика"));
    press(Qt::Key_Tab);
    // "Аджика" would sort last; the row stays first until the next sort.
    QCOMPARE(shownRecords(*page.view).first(), QStringLiteral("6"));
    QCOMPARE(current(*page.view), cell("6", M::Barcode));
    QCOMPARE(page.view->model()->index(0, M::Name).data().toString(), QStringLiteral("Аджика"));

    device->requests.clear();
    QVERIFY(goods->writeToDevice());
    QCOMPARE(device->requestsOf(TableRequest::WriteGoods).size(), 0);
    const QList<GoodsDevice::Request> names = device->requestsOf(TableRequest::WriteText);
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.first().arguments.at(1).toInt(), 6);
    QCOMPARE(device->names.value(6), QStringLiteral("Аджика"));
    QCOMPARE(device->names.value(1), goodsNames.at(0));

    // Sorted again, the row goes where its name belongs.
    clickHeader(*page.view, M::Name);
    QCOMPARE(shownRecords(*page.view).first(), QStringLiteral("1"));
    clickHeader(*page.view, M::Name);
    QCOMPARE(shownRecords(*page.view).first(), QStringLiteral("6"));
    clickHeader(*page.view, M::Name);
    QCOMPARE(shownRecords(*page.view).last(), QStringLiteral("6"));
}

// Plus and minus work on the table's last row: a row appended in a sorted,
// filtered grid shows at its end; minus takes the table's last row.
void TestFindBar::buttonsUnderSort()
{
    readGoods();
    Page page = show(goods.get());
    // The proxy keeps the rules of a model through every change.
    QAbstractItemModelTester tester(page.view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    connect(page.view, &TableView::appendRequested, this,
            [](AbstractTableModel *model) { model->appendRow(); });
    auto *buttons = qobject_cast<ButtonDelegate *>(page.view->itemDelegate());
    QVERIFY(buttons);
    clickHeader(*page.view, M::Name);
    clickHeader(*page.view, M::Name);
    page.bar->openFind();
    typeText(QStringLiteral("молок"));
    page.bar->filterButton()->click();
    QTRY_COMPARE(shownRecords(*page.view), (QStringList{"4", "1"}));

    buttons->plusButton()->click();
    QCOMPARE(goods->rowCount(), 7);
    QCOMPARE(shownRecords(*page.view), (QStringList{"4", "1", "7"}));

    // The new row is empty and in view: minus removes it without asking.
    MessageBoxes::clearShown();
    buttons->minusButton()->click();
    QCOMPARE(goods->rowCount(), 6);
    QVERIFY(MessageBoxes::shown().isEmpty());
    QCOMPARE(shownRecords(*page.view), (QStringList{"4", "1"}));

    // Record 6 is hidden by the filter: minus asks, naming it (the script
    // answers No, the box's default).
    MessageBoxes::clearShown();
    buttons->minusButton()->click();
    QCOMPARE(goods->rowCount(), 6);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains(QStringLiteral("строка 6")));
    QVERIFY(MessageBoxes::shown().first().text.contains(QStringLiteral("не видна")));
}

// A read replaces the rows; applied again, the filter and the sort hold for
// the new rows.
void TestFindBar::rereadKeepsFilterAndSort()
{
    readGoods();
    Page page = show(goods.get());
    // The proxy keeps the rules of a model through every change.
    QAbstractItemModelTester tester(page.view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    clickHeader(*page.view, M::Price);
    page.bar->openFind();
    typeText(QStringLiteral("хлеб"));
    page.bar->filterButton()->click();
    QTRY_COMPARE(shownRecords(*page.view), (QStringList{"2", "6"}));

    device->names[3] = QStringLiteral("Хлебцы");
    device->names[2] = QStringLiteral("Батон");
    goods->readFromDevice();
    page.bar->reapply();
    QTRY_COMPARE(shownRecords(*page.view), (QStringList{"6", "3"}));
    QCOMPARE(page.view->horizontalHeader()->sortIndicatorSection(), int(M::Price));
}

// The search runs away from the GUI thread; its result follows the table's
// edits and a new text cancels the last.
void TestFindBar::searchFollowsEdits()
{
    readGoods();
    TableSearch search(goods.get());
    QSignalSpy finished(&search, &TableSearch::finished);
    search.setText(QStringLiteral("хлеб"));
    search.setText(QStringLiteral("сыр"));
    QVERIFY(!search.isReady());
    QTRY_VERIFY(search.isReady());
    QCOMPARE(search.rowCount(TableSearch::allColumns), 1);
    QCOMPARE(search.columnsOf(2), quint64(1) << M::Name);

    // An edit is searched at once, in its row alone.
    QVERIFY(goods->setData(goods->index(0, M::Name), QStringLiteral("Сырок")));
    QVERIFY(search.isReady());
    QCOMPARE(search.rowCount(TableSearch::allColumns), 2);
    QCOMPARE(search.columnsOf(0), quint64(1) << M::Name);
    QVERIFY(goods->setData(goods->index(2, M::Name), QStringLiteral("Творог")));
    QCOMPARE(search.rowCount(TableSearch::allColumns), 1);
    QCOMPARE(search.columnsOf(2), quint64(0));
    QVERIFY(goods->setData(goods->index(2, M::Name), QStringLiteral("Сыр")));
    QCOMPARE(search.rowCount(TableSearch::allColumns), 2);
    QCOMPARE(search.columnsOf(2), quint64(1) << M::Name);

    // A read changes every row: searched again, on the worker.
    device->names[4] = QStringLiteral("Сыр плавленый");
    goods->readFromDevice();
    QVERIFY(!search.isReady());
    search.finish();
    QVERIFY(search.isReady());
    QCOMPARE(search.rowCount(TableSearch::allColumns), 2);
    QCOMPARE(search.columnsOf(3), quint64(1) << M::Name);
    // Rows the result does not know match nothing.
    QCOMPARE(search.columnsOf(100), quint64(0));

    search.setText(QString());
    QVERIFY(search.isReady());
    QCOMPARE(search.cellCount(TableSearch::allColumns), 0);
}

// At the window's smallest the bar takes a second row rather than cut a
// control; the search field keeps its width whatever the bar says.
void TestFindBar::narrowBarShowsEveryControl()
{
    readGoods();
    Page page = show(goods.get());
    page.bar->openFind();
    const int fieldWidth = page.bar->textEdit()->width();
    for (const int width : {1900, 740}) {
        page.widget->resize(width, 400);
        QCoreApplication::processEvents();
        QCOMPARE(page.bar->textEdit()->width(), fieldWidth);
        const QRect bar = page.bar->rect();
        for (QWidget *control : page.bar->findChildren<QWidget *>()) {
            if (!control->isVisible() || control->parentWidget() != page.bar)
                continue;
            const QRect shown = control->geometry();
            QVERIFY2(bar.contains(shown), qPrintable(control->metaObject()->className()));
            // Buttons and labels whole: their texts are not cut (the status
            // label takes what room is left and says the rest in its tool tip).
            auto *label = qobject_cast<QLabel *>(control);
            if (qobject_cast<QToolButton *>(control) || (label && label->toolTip().isEmpty()))
                QVERIFY2(shown.width() >= control->sizeHint().width(),
                         qPrintable(label ? label->text() : control->toolTip()));
        }
    }
    // One row when wide (the fonts decide how wide); two when narrow.
    page.widget->resize(1900, 400);
    QTRY_COMPARE(page.bar->filterButton()->y(), page.bar->textEdit()->y());
    page.widget->resize(740, 400);
    QTRY_VERIFY(page.bar->filterButton()->y() > page.bar->textEdit()->y());
    QVERIFY(!page.bar->goToRecord(20000));
    QCOMPARE(page.bar->textEdit()->width(), fieldWidth);
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
