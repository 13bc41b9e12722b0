/*
 * Drives the real grid with key presses, clipboard texts, button clicks and context menus, then
 * checks the table's cells, the message boxes shown and the undo history. A typical test gets
 * fresh tables from readTables, puts one into a grid with showView, acts through press, type and
 * select, and compares pictures of the table taken by look. The driver is made once and shared by
 * the tests, while settings, device files, tables and clipboard start anew for each. The driver
 * override must be in place before a table is read, and the grid must have the focus before keys
 * are sent.
 */
#include "core/settings/settingsstore.h"
#include "core/table/cellstate.h"
#include "grid/gridactions.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"
#include "grid/viewsetup.h"
#include "keyinput.h"

#include "core/csv/tsvcodec.h"
#include "core/p25/korvel25modelcommodities.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/p50/korvel50modelsuppliers.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "core/table/tablemodelfactory.h"
#include "driver/driverhelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The rows in reverse order of the table's.
class ReversedRows : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // A later source row counts as the smaller one, so an ascending sort shows the last row first.
    // The cells' contents play no part, so an edit cannot move a row while a test runs.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        return left.row() > right.row();
    }
};

// Four rows of two texts; the second column is read-only to the user, yet
// its setData takes anything: only the flags can keep an edit out of it.
class ReadOnlyColumnTable : public AbstractTableModel
{
public:
    using AbstractTableModel::AbstractTableModel;

    // Filled at construction, so the table has its rows without any read from the device.
    QVector<QStringList> cells{{"a0", "r0"}, {"a1", "r1"}, {"a2", "r2"}, {"a3", "r3"}};

    int rowCount(const QModelIndex & = {}) const override { return cells.size(); }
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole || role == Qt::EditRole ? cells.at(index.row()).at(index.column())
                                                               : QVariant();
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Check states and other roles are refused; an edit counts only as EditRole. The column is
        // deliberately not looked at here.
        if (role != Qt::EditRole)
            return false;
        cells[index.row()][index.column()] = value.toString();
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // NoItemFlags adds nothing, so the second column is read-only only as long as the base
        // class does not set ItemIsEditable itself; readOnlyCellsUntouched checks this before it
        // acts.
        return AbstractTableModel::flags(index) |
               (index.column() == 0 ? Qt::ItemIsEditable : Qt::NoItemFlags);
    }
    QString tableName() const override { return QStringLiteral("Проба"); }
    // No device stands behind this table: a read leaves the cells as they are and a write reports
    // success at once.
    void readFromDevice() override {}
    int readStepCount() override { return 0; }
    bool writeToDevice() override { return true; }
    int writeStepCount() override { return 0; }
    void acceptChanges() override {}
};

} // namespace

// Editing many cells at once through the real grid, its delegates and key
// events, on tables read from the emulated device: the clipboard, Delete,
// fill down, Ctrl+Enter, undo and redo, the device's values put back.
class TestTableEdits : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these three by name: initTestCase runs once before the tests, init and cleanup
    // run around each test and each row of its data.
    void initTestCase();
    void init();
    void cleanup();

    void copyPasteRoundTrip_data();
    void copyPasteRoundTrip();
    void pasteListsRefusedValues();
    void pasteStopsAtLastRow_data();
    void pasteStopsAtLastRow();
    void oneValueIntoSelection();
    void readOnlyCellsUntouched_data();
    void readOnlyCellsUntouched();
    void fillDownAndCtrlEnter();
    void ctrlArrowsGoToEdges();
    void deleteEmptiesCells();
    void commandKeys_data();
    void commandKeys();
    void undoRedoEachStep_data();
    void undoRedoEachStep();
    void undoAfterWriteKeepsDeviceValues();
    void revertFromSnapshot();
    void revertNeedsSnapshot();
    void valueTablesUndoAndRevert();
    void readStartsNewHistory();
    void editsThroughSortedProxy();
    void historyKeepsWithinBudget();

private:
    QVector<AbstractTableModel *> readTables(bool platform50);
    // `shown`: a proxy between the table and the grid, if any.
    std::unique_ptr<TableView> showView(AbstractTableModel *model, QAbstractItemModel *shown = nullptr);
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void type(const QString &text);
    static void select(TableView &view, int top, int left, int bottom, int right);
    // Every cell's value, check state and colour, and every row's marks:
    // what an exact undo must bring back.
    static QVariantList look(const AbstractTableModel *model);
    static QStringList texts(const AbstractTableModel *model, int row);

    // Members are destroyed in reverse order: first the tables under owner, then the driver they
    // were read through, last the folder with the device's data files. Keep this order when adding
    // members.
    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
    // Parent of the tables and proxies of one test; init makes a new one and cleanup deletes it
    // with all its children.
    std::unique_ptr<QObject> owner;
};

void TestTableEdits::initTestCase()
{
    // Registers the compiled-in resources explicitly, which Qt needs when they come from a static
    // library.
    Q_INIT_RESOURCE(resources);
    // Prices are copied and typed with a decimal comma in these tests, so the locale is set here
    // and not taken from the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    // The tables are given no driver of their own; the override makes this one the instance in
    // use. It is a plain pointer, so kdrv has to outlive every table call.
    setDriverInstanceOverride(kdrv.get());
}

void TestTableEdits::init()
{
    // Without the old files a test cannot see settings or device values that an earlier one wrote.
    QFile::remove(dir.filePath("settings.ini"));
    QFile::remove(dir.filePath("device50.json"));
    QFile::remove(dir.filePath("device25.json"));
    SettingsStore::useFile(dir.filePath("settings.ini"));
    // Under a script, message boxes are recorded in MessageBoxes::shown() and do not wait for a
    // click, so a paste with refusals returns to the test.
    MessageBoxes::startScript();
    owner = std::make_unique<QObject>();
    QApplication::clipboard()->clear();
}

void TestTableEdits::cleanup()
{
    // The tables go before the driver is closed. The grids are already gone by then, as each test
    // holds its own in a local pointer.
    owner.reset();
    MessageBoxes::stopScript();
    SettingsStore::useFile(QString());
    try {
        // Also reached by tests that never opened the driver, so an exception from the close is
        // swallowed and does not count against the test.
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

QVector<AbstractTableModel *> TestTableEdits::readTables(bool platform50)
{
    const QJsonObject settings{{"modelCode", 82},
                               {"platform", platform50 ? "5.0" : "2.5"},
                               {"serialNumber", "0082000000000007"},
                               {"dataFile", dir.filePath(platform50 ? "device50.json" : "device25.json")},
                               {"delayMs", 0},
                               // Short 2.5 goods records: no marking, a column the grid shows read-only.
                               {"recordLength", 152}};
    driverApplySettings(*kdrv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*kdrv);
    // Tests pick a table by its position: on 5.0, 0 is goods, 2 the default commodity and 3 the
    // suppliers; on 2.5, 0 is goods. A new order in the factory would send them to the wrong
    // tables.
    const QVector<AbstractTableModel *> models = createTableModels(platform50, owner.get());
    for (AbstractTableModel *model : models) {
        // The quantity is set before the read. The goods tests edit rows as far down as 11, so a
        // smaller number here could leave them without rows.
        model->setCommodityQuantity(20);
        model->readFromDevice();
    }
    // Lets work that the read has queued finish, so that it does not land in the middle of a
    // test's own edits.
    QCoreApplication::processEvents();
    return models;
}

// The caller owns the grid and has to drop it before cleanup deletes the table; a local variable
// in the test does that. Without a proxy the grid shows the table itself.
std::unique_ptr<TableView> TestTableEdits::showView(AbstractTableModel *model, QAbstractItemModel *shown)
{
    auto view = std::make_unique<TableView>();
    view->resize(900, 500);
    view->setModel(shown ? shown : model);
    // Set up from the table even when a proxy is shown, and after setModel, so the grid already
    // has its columns.
    setupView(view.get(), model);
    view->setFrozenColumnCount(model->isCommodityTable() ? 1 : 0);
    // The plus button's receiver, as the window's table operations are.
    QObject::connect(view.get(), &TableView::appendRequested, view.get(),
                     [](AbstractTableModel *table) { table->appendRow(); });
    view->show();
    // Key presses go to the widget with the focus, so the window is activated and awaited first
    // and the grid focused last. A window that does not become active gives a warning here, and
    // the failure then shows in the test's own checks.
    QApplication::setActiveWindow(view.get());
    if (!QTest::qWaitForWindowActive(view.get()))
        qWarning("view not active");
    view->setFocus();
    return view;
}

void TestTableEdits::press(int key, Qt::KeyboardModifiers modifiers)
{
    pressKey(key, modifiers);
}

void TestTableEdits::type(const QString &text)
{
    typeText(text);
}

// Selects a block, both corners included, and leaves its top left cell current. Rows and columns
// are those of the model the grid shows, so with a proxy they are the proxy's.
void TestTableEdits::select(TableView &view, int top, int left, int bottom, int right)
{
    // Comes first because setCurrentIndex changes the selection too; done after the select call it
    // would reduce the block to one cell.
    view.setCurrentIndex(view.model()->index(top, left));
    view.selectionModel()->select(
        QItemSelection(view.model()->index(top, left), view.model()->index(bottom, right)),
        QItemSelectionModel::ClearAndSelect);
}

// The picture is a flat list: the row count, then for each row two marks followed by three values
// per column. A cell therefore starts at 1 + row * (2 + 3 * columns) + 2 + 3 * column; with 3
// columns, row 2 and column 1 start at 1 + 22 + 2 + 3 = 28. revertFromSnapshot relies on this
// layout.
QVariantList TestTableEdits::look(const AbstractTableModel *model)
{
    QVariantList all;
    all << model->rowCount();
    for (int row = 0; row < model->rowCount(); ++row) {
        all << model->isRowChanged(row) << model->isRowInvalid(row);
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            all << index.data(Qt::EditRole) << index.data(Qt::CheckStateRole) << index.data(CellStateRole);
        }
    }
    return all;
}

// These are the table's own texts, with a decimal point in prices; the clipboard carries the same
// prices with the locale's comma.
QStringList TestTableEdits::texts(const AbstractTableModel *model, int row)
{
    QStringList line;
    for (int column = 0; column < model->columnCount(); ++column)
        line << model->index(row, column).data(Qt::DisplayRole).toString();
    return line;
}

void TestTableEdits::copyPasteRoundTrip_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("firstRow");
    // As LibreOffice Calc puts them on the clipboard: quotes around cells
    // that hold a tab, a line break or a quote.
    // Prices as the Russian locale writes them, as they are copied too.
    QTest::newRow("goods") << 0
                           << QStringLiteral("\"Сок \"\"Яблоко\"\"\"\t4600000000017\t120,50\n"
                                             "\"Хлеб \"\"Бородинский\"\"\"\t4600000000024\t45,00\n")
                           << QStringList{"Сок \"Яблоко\"", "4600000000017", "120.50"};
    // The length of firstRow also sets how many columns are copied: three for goods, one for
    // suppliers.
    QTest::newRow("suppliers") << 3 << QStringLiteral("\"ООО \"\"Ромашка\"\"\"\nИП Петров\n")
                               << QStringList{"ООО \"Ромашка\""};
}

void TestTableEdits::copyPasteRoundTrip()
{
    QFETCH(int, table);
    QFETCH(QString, pasted);
    QFETCH(QStringList, firstRow);
    AbstractTableModel *model = readTables(true).at(table);
    // Rows 0 and 1 are copied and rows 2 and 3 are pasted over, so four are needed.
    QVERIFY(model->rowCount() >= 4);
    auto view = showView(model);

    // Copy: what the grid shows, row by row.
    const int right = firstRow.size() - 1;
    select(*view, 0, 0, 1, right);
    press(Qt::Key_C, Qt::ControlModifier);
    QList<QStringList> shown;
    for (int row = 0; row < 2; ++row) {
        shown << texts(model, row).mid(0, firstRow.size());
        // A price with the locale's decimal comma, as a Russian spreadsheet takes a number.
        if (table == 0)
            shown.last()[2].replace(QLatin1Char('.'), QLatin1Char(','));
    }
    QCOMPARE(QApplication::clipboard()->text(), TsvCodec::encode(shown));

    // Paste the spreadsheet's block at the current cell, then copy it back.
    QApplication::clipboard()->setText(pasted);
    // A single current cell is the corner the block spreads from: its two lines go to rows 2 and
    // 3.
    view->setCurrentIndex(model->index(2, 0));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(MessageBoxes::shown().size(), 0);
    QCOMPARE(texts(model, 2).mid(0, firstRow.size()), firstRow);
    QVERIFY(model->isRowChanged(2) && model->isRowChanged(3));
    QApplication::clipboard()->clear();
    // Nothing is selected anew, so the paste has to leave its own block selected. The copy must
    // then give back the very same text, quotes, commas and last line break included.
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), pasted);
}

void TestTableEdits::pasteListsRefusedValues()
{
    auto *model = qobject_cast<Korvel50ModelCommodities *>(readTables(true).at(0));
    auto view = showView(model);
    const QStringList row3 = texts(model, 3), row4 = texts(model, 4);
    // Eight cells, three of them bad: the barcode 46x0, the price in letters and a tax that is not
    // in the list. The empty tax at the end of the first line is not counted as a refusal.
    QApplication::clipboard()->setText(QStringLiteral("Кефир\t46x0\t99.90\t\n"
                                                      "Ряженка\t4600000000031\tмного\tНДС 99%\n"));
    view->setCurrentIndex(model->index(3, 0));
    press(Qt::Key_V, Qt::ControlModifier);

    // The accepted values went in, the refused cells are as they were.
    QCOMPARE(model->index(3, 0).data().toString(), QStringLiteral("Кефир"));
    QCOMPARE(model->index(3, 1).data().toString(), row3.at(1));
    QCOMPARE(model->index(3, 2).data().toString(), QStringLiteral("99.90"));
    QCOMPARE(model->index(4, 0).data().toString(), QStringLiteral("Ряженка"));
    QCOMPARE(model->index(4, 1).data().toString(), QStringLiteral("4600000000031"));
    QCOMPARE(model->index(4, 2).data().toString(), row4.at(2));
    QCOMPARE(model->index(4, 3).data().toString(), row4.at(3));

    // One box after the paste: row, column, value and why for each refusal.
    const QList<MessageBoxes::Shown> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 1);
    const QString text = shown.first().text;
    // The number in brackets is the count of refused cells.
    QVERIFY2(text.contains(QStringLiteral("(3)")), qPrintable(text));
    const QString barcode = model->headerData(Korvel50ModelCommodities::Barcode, Qt::Horizontal).toString();
    const QString price = model->headerData(Korvel50ModelCommodities::Price, Qt::Horizontal).toString();
    const QString tax = model->headerData(Korvel50ModelCommodities::TaxSystem, Qt::Horizontal).toString();
    // Rows are counted from 1 for the user, so the table's row 3 is reported as row 4.
    QVERIFY2(text.contains(QStringLiteral("Строка 4, «%1»: «46x0» — ").arg(barcode)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Строка 5, «%1»: «много» — Введите число").arg(price)),
             qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("Строка 5, «%1»: «НДС 99%» — такого значения нет в списке").arg(tax)),
        qPrintable(text));
    // The whole paste is one step.
    QVERIFY(model->editHistory()->canUndo());
    // One undo takes back the accepted values of both rows together.
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(texts(model, 3), row3);
    QCOMPARE(texts(model, 4), row4);
}

void TestTableEdits::pasteStopsAtLastRow_data()
{
    QTest::addColumn<int>("table");
    QTest::newRow("goods") << 0;
    QTest::newRow("suppliers") << 3;
}

void TestTableEdits::pasteStopsAtLastRow()
{
    QFETCH(int, table);
    AbstractTableModel *model = readTables(true).at(table);
    auto view = showView(model);
    const int rows = model->rowCount();
    QVERIFY(rows >= 2);
    QApplication::clipboard()->setText(QStringLiteral("Первый\nВторой\nТретий\nЧетвёртый\n"));
    // Starting two rows before the end, the first two of the four lines fit. The table must not
    // grow, and the box has to report the other two as left over.
    view->setCurrentIndex(model->index(rows - 2, 0));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(model->index(rows - 2, 0).data().toString(), QStringLiteral("Первый"));
    QCOMPARE(model->index(rows - 1, 0).data().toString(), QStringLiteral("Второй"));
    const QList<MessageBoxes::Shown> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().text.contains(QStringLiteral("не поместившиеся в таблицу: 2")),
             qPrintable(shown.first().text));
}

void TestTableEdits::oneValueIntoSelection()
{
    AbstractTableModel *model = readTables(true).at(0);
    auto view = showView(model);
    QApplication::clipboard()->setText(QStringLiteral("3\n"));
    // One clipboard value with a larger selection goes into each selected cell, here rows 1 to 4
    // of one column.
    select(*view, 1, Korvel50ModelCommodities::Department, 4, Korvel50ModelCommodities::Department);
    press(Qt::Key_V, Qt::ControlModifier);
    for (int row = 1; row <= 4; ++row)
        QCOMPARE(model->index(row, Korvel50ModelCommodities::Department).data(Qt::EditRole).toLongLong(), 3);
    // Row 5 lies just below the selection. The device may hold a 3 there already, so the value
    // alone proves nothing and an unchanged row is accepted too.
    QVERIFY(model->index(5, Korvel50ModelCommodities::Department).data(Qt::EditRole).toLongLong() != 3 ||
            !model->isRowChanged(5));
}

void TestTableEdits::readOnlyCellsUntouched_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("action");
    for (const char *table : {"fixture", "2.5 goods"}) {
        QTest::addRow("%s: Delete", table) << table << "delete";
        QTest::addRow("%s: Ctrl+D", table) << table << "fill";
        QTest::addRow("%s: Ctrl+Enter", table) << table << "ctrlEnter";
        QTest::addRow("%s: paste one value", table) << table << "pasteOne";
        QTest::addRow("%s: paste a block", table) << table << "pasteBlock";
    }
}

void TestTableEdits::readOnlyCellsUntouched()
{
    QFETCH(QString, table);
    QFETCH(QString, action);
    AbstractTableModel *model = nullptr;
    int readOnly = 1;
    QString accepted = QStringLiteral("новое");
    if (table == "fixture") {
        model = new ReadOnlyColumnTable(owner.get());
    } else {
        // The marking column of short records; pasted, a value its list holds.
        model = readTables(false).at(0);
        readOnly = Korvel25ModelCommodities::Marking;
        // The text is taken from the column's own list, so a paste cannot fail merely because the
        // value is unknown; what keeps it out has to be the read-only flag.
        accepted = Korvel25ModelCommodities::markingTypes().value(17485);
        QVERIFY(!accepted.isEmpty());
    }
    // Without a read-only column beside an editable one the rows below would prove nothing, so
    // both flags are checked first.
    QVERIFY(!(model->index(0, readOnly).flags() & Qt::ItemIsEditable));
    QVERIFY(model->index(0, readOnly - 1).flags() & Qt::ItemIsEditable);
    auto view = showView(model);
    const int left = readOnly - 1;
    QVariantList before;
    for (int row = 0; row < 4; ++row)
        before << model->index(row, readOnly).data(Qt::EditRole);

    // Covers four rows of both columns, so each action meets cells it may change and cells it must
    // leave alone. The current cell is the editable one on the left.
    select(*view, 0, left, 3, readOnly);
    if (action == "delete") {
        press(Qt::Key_Delete);
    } else if (action == "fill") {
        press(Qt::Key_D, Qt::ControlModifier);
    } else if (action == "ctrlEnter") {
        // F2 opens the editor in the editable cell; Ctrl+Enter then offers its value to the whole
        // selection, read-only cells included.
        press(Qt::Key_F2);
        QVERIFY(view->isEditing());
        press(Qt::Key_Return, Qt::ControlModifier);
    } else {
        // A single value is meant for every selected cell, while the block of four lines puts the
        // accepted text straight into the read-only column and 1 into the column before it.
        const QString line = QStringLiteral("1\t%1\n").arg(accepted);
        QApplication::clipboard()->setText(action == "pasteOne" ? accepted + QLatin1Char('\n')
                                                                : line + line + line + line);
        press(Qt::Key_V, Qt::ControlModifier);
    }
    QVariantList after;
    for (int row = 0; row < 4; ++row)
        after << model->index(row, readOnly).data(Qt::EditRole);
    QCOMPARE(after, before);
}

void TestTableEdits::fillDownAndCtrlEnter()
{
    AbstractTableModel *model = readTables(true).at(0);
    auto view = showView(model);
    const int price = Korvel50ModelCommodities::Price, department = Korvel50ModelCommodities::Department;

    // Ctrl+D: the first selected row's values down the selection, one step.
    const QStringList first = texts(model, 1);
    // Row 1 is the source and rows 2 to 5 receive its values, in the columns from price to
    // department, both included.
    select(*view, 1, price, 5, department);
    press(Qt::Key_D, Qt::ControlModifier);
    for (int row = 2; row <= 5; ++row)
        QCOMPARE(texts(model, row).mid(price, department - price + 1),
                 first.mid(price, department - price + 1));
    // Many cells have changed, but one command makes one step.
    QCOMPARE(model->editHistory()->stepCount(), 1);

    // Ctrl+Enter: the typed value into every selected cell, the edited one first.
    select(*view, 6, price, 9, price);
    // Row 7 has to be current inside the selection of rows 6 to 9. The select helper would make
    // the top row current, so the current cell is set first and the selection laid over it by
    // hand.
    view->setCurrentIndex(model->index(7, price));
    view->selectionModel()->select(QItemSelection(model->index(6, price), model->index(9, price)),
                                   QItemSelectionModel::ClearAndSelect);
    press(Qt::Key_F2);
    QVERIFY(view->isEditing());
    // The open editor holds the focus, which is how the test gets at it.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // With the old text selected, the typing replaces it.
    editor->selectAll();
    type(QStringLiteral("77,70"));
    press(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!view->isEditing());
    for (int row = 6; row <= 9; ++row)
        QCOMPARE(model->index(row, price).data().toString(), QStringLiteral("77.70"));
    QCOMPARE(model->editHistory()->stepCount(), 2);

    // Across columns: each column takes the text as if typed into it.
    const int name = Korvel50ModelCommodities::Name, barcode = Korvel50ModelCommodities::Barcode;
    view->setCurrentIndex(model->index(10, name));
    view->selectionModel()->select(QItemSelection(model->index(10, name), model->index(11, barcode)),
                                   QItemSelectionModel::ClearAndSelect);
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    // The same digits do as a name and as a barcode, so neither column refuses them.
    type(QStringLiteral("4600000000062"));
    press(Qt::Key_Return, Qt::ControlModifier);
    for (int row = 10; row <= 11; ++row) {
        QCOMPARE(model->index(row, name).data().toString(), QStringLiteral("4600000000062"));
        QCOMPARE(model->index(row, barcode).data().toString(), QStringLiteral("4600000000062"));
    }
    QCOMPARE(model->editHistory()->stepCount(), 3);
    // The first undo takes back the names and barcodes, the second the prices typed into rows 6 to
    // 9; the Ctrl+D step stays.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    for (int row = 6; row <= 9; ++row)
        QVERIFY(model->index(row, price).data().toString() != QStringLiteral("77.70"));
}

// Ctrl+arrows go to the table's edges as in a spreadsheet; with Shift they
// select up to the edge, so a column is selected for a fill in two keys.
void TestTableEdits::ctrlArrowsGoToEdges()
{
    AbstractTableModel *model = readTables(true).at(0);
    auto view = showView(model);
    const int lastRow = model->rowCount() - 1;
    const int lastColumn = model->columnCount() - 1;
    // Reads the grid's current cell afresh at each call, so one lambda serves after every key
    // press.
    const auto at = [&view] { return qMakePair(view->currentIndex().row(), view->currentIndex().column()); };
    view->setCurrentIndex(model->index(3, 2));
    press(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(at(), qMakePair(lastRow, 2));
    press(Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(at(), qMakePair(0, 2));
    press(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(at(), qMakePair(0, lastColumn));
    press(Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(at(), qMakePair(0, 0));

    view->setCurrentIndex(model->index(2, 2));
    press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(at(), qMakePair(lastRow, 2));
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    // Rows 2 to lastRow are lastRow - 2 + 1 cells: with 20 rows, lastRow is 19 and 18 cells are
    // selected.
    QCOMPARE(selected.size(), lastRow - 1);
    for (const QModelIndex &index : selected)
        QVERIFY(index.column() == 2 && index.row() >= 2);
}

void TestTableEdits::deleteEmptiesCells()
{
    AbstractTableModel *model = readTables(true).at(0);
    auto view = showView(model);
    const int name = Korvel50ModelCommodities::Name, barcode = Korvel50ModelCommodities::Barcode,
              price = Korvel50ModelCommodities::Price;
    // Name, barcode and price stand side by side, so one block of two rows takes in all three.
    select(*view, 0, name, 1, price);
    press(Qt::Key_Delete);
    QCOMPARE(MessageBoxes::shown().size(), 0);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(model->index(row, name).data().toString(), QString());
        QCOMPARE(model->index(row, barcode).data().toString(), QString());
        // An emptied price is the number 0 and not an empty text, and clearing it raises no
        // refusal.
        QCOMPARE(model->index(row, price).data(Qt::EditRole).toDouble(), 0.0);
    }
}

void TestTableEdits::undoRedoEachStep_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("step");
    // Positions of the goods and supplier tables in the list from readTables. The six steps run on
    // both; the check box, plus and minus are tried on goods alone.
    for (int table : {0, 3}) {
        const char *name = table == 0 ? "goods" : "suppliers";
        for (const char *step : {"typed", "paste", "fill", "delete", "ctrlEnter", "revert"})
            QTest::addRow("%s: %s", name, step) << table << QString::fromLatin1(step);
    }
    QTest::addRow("goods: check box") << 0 << "check";
    QTest::addRow("goods: plus") << 0 << "plus";
    QTest::addRow("goods: minus") << 0 << "minus";
}

void TestTableEdits::undoRedoEachStep()
{
    QFETCH(int, table);
    QFETCH(QString, step);
    AbstractTableModel *model = readTables(true).at(table);
    auto view = showView(model);
    // An earlier typed edit: the step must come back to it, colour and all.
    view->setCurrentIndex(model->index(1, 0));
    press(Qt::Key_F2);
    type(QStringLiteral("Ранее"));
    press(Qt::Key_Return);
    QVERIFY(model->isRowChanged(1));
    // Counted after the earlier edit, so the check for one more step below concerns the tested
    // action alone.
    const int steps = model->editHistory()->stepCount();
    const QVariantList before = look(model);

    auto buttons = [&] { return view->findChildren<QPushButton *>(); };
    if (step == "typed") {
        // Typed straight onto the cell without F2: the first key has to open the editor.
        view->setCurrentIndex(model->index(2, 0));
        type(QStringLiteral("Новое"));
        press(Qt::Key_Return);
    } else if (step == "paste") {
        // Three lines for rows 0 to 2, so the paste also runs over the row edited before.
        QApplication::clipboard()->setText(QStringLiteral("А\nБ\nВ\n"));
        view->setCurrentIndex(model->index(0, 0));
        press(Qt::Key_V, Qt::ControlModifier);
    } else if (step == "fill") {
        select(*view, 0, 0, 3, 0);
        press(Qt::Key_D, Qt::ControlModifier);
    } else if (step == "delete") {
        select(*view, 0, 0, 2, model->columnCount() - 1);
        press(Qt::Key_Delete);
    } else if (step == "ctrlEnter") {
        select(*view, 0, 0, 3, 0);
        press(Qt::Key_F2);
        type(QStringLiteral("Всем"));
        press(Qt::Key_Return, Qt::ControlModifier);
    } else if (step == "revert") {
        // Of these rows only row 1 differs from the device, through the earlier edit, so that is
        // what the revert changes; without it the step would change nothing.
        select(*view, 0, 0, 2, 0);
        view->revertSelection();
    } else if (step == "check") {
        view->setCurrentIndex(model->index(2, Korvel50ModelCommodities::Used));
        press(Qt::Key_Space);
    } else {
        QPushButton *button = nullptr;
        // The plus and minus buttons are told apart by a word in their tool tips, so new wording
        // there has to be followed here.
        for (QPushButton *b : buttons()) {
            if (b->toolTip().contains(step == "plus" ? QStringLiteral("Добавить")
                                                     : QStringLiteral("Удалить")))
                button = b;
        }
        QVERIFY(button);
        // A Yes is put into the script in advance for a question the button may ask.
        MessageBoxes::startScript({QMessageBox::Yes});
        button->click();
        QCoreApplication::processEvents();
    }
    const QVariantList after = look(model);
    // Guards the rest of the test: if the action did nothing, undo and redo would match trivially.
    QVERIFY2(after != before, "the step changed nothing");
    QCOMPARE(model->editHistory()->stepCount(), steps + 1);

    // The focus may have gone to a clicked button or stayed with an editor, and the undo keys have
    // to reach the grid.
    view->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(look(model), before);
    // Ctrl+Shift+Z and Ctrl+Y both redo, so each gets its own round of undo and redo.
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(look(model), after);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(look(model), before);
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(look(model), after);
    // Back past the step to the typed edit before it, and forward again.
    press(Qt::Key_Z, Qt::ControlModifier);
    // The second undo takes back the earlier typed edit, so row 1 matches the device again and
    // loses its mark.
    press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!model->isRowChanged(1));
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(look(model), before);
}

void TestTableEdits::undoAfterWriteKeepsDeviceValues()
{
    AbstractTableModel *model = readTables(true).at(3);
    auto view = showView(model);
    view->setCurrentIndex(model->index(0, 0));
    type(QStringLiteral("Записано"));
    press(Qt::Key_Return);
    QVERIFY(model->writeToDevice());
    // Makes the written values the ones that later edits are compared with. The undo history is
    // kept, as the undo below needs it.
    model->acceptChanges();
    QCoreApplication::processEvents();
    QVERIFY(!model->isRowChanged(0));
    // The undone value differs from what the device now holds: changed.
    press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(model->index(0, 0).data().toString() != QStringLiteral("Записано"));
    QVERIFY(model->isRowChanged(0));
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Записано"));
    // The mark follows from comparing with the device's value, not from the number of edits: redo
    // brings the written text back, and the row counts as unchanged.
    QVERIFY(!model->isRowChanged(0));
}

void TestTableEdits::revertFromSnapshot()
{
    AbstractTableModel *model = readTables(true).at(0);
    auto view = showView(model);
    // Taken before any edit, so it is the picture of what the device holds, marks and colours
    // included.
    const QVariantList read = look(model);
    const int name = Korvel50ModelCommodities::Name, price = Korvel50ModelCommodities::Price;
    QApplication::clipboard()->setText(QStringLiteral("Другое\tx\t1.00\nЕщё\t\t2.00\n"));
    view->setCurrentIndex(model->index(2, name));
    press(Qt::Key_V, Qt::ControlModifier);
    MessageBoxes::startScript();
    QVERIFY(model->isRowChanged(2) && model->isRowChanged(3));
    const QVariantList edited = look(model);

    // Through the context menu on the selection.
    select(*view, 2, name, 3, price);
    // The event is sent straight to the viewport. The menu has to open without blocking, as the
    // test goes on to look for it among the grid's children while it is still open.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, view->visualRect(model->index(2, price)).center());
    QApplication::sendEvent(view->viewport(), &event);
    auto *menu = view->findChild<QMenu *>();
    QVERIFY(menu);
    QAction *revert = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Вернуть значение из ККТ"))
            revert = action;
    }
    // trigger() does nothing on a disabled action, so this is checked first.
    QVERIFY(revert && revert->isEnabled());
    revert->trigger();
    menu->close();
    QCOMPARE(look(model), read);
    QVERIFY(!model->isRowChanged(2) && !model->isRowChanged(3));

    // One step.
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(look(model), edited);

    // Only the selected cells: the name goes back, the price stays typed.
    select(*view, 2, name, 2, name);
    view->revertSelection();
    // Picks the name out of the flat list made by look: past the row count, two whole rows, the
    // two marks of row 2 and the columns before the name. With the name in column 0 of 10 that is
    // 1 + 2 * 32 + 2 = 67.
    QCOMPARE(model->index(2, name).data(), read.at(1 + 2 * (2 + 3 * model->columnCount()) + 2 + 3 * name));
    QCOMPARE(model->index(2, price).data().toString(), QStringLiteral("1.00"));
    // The price still differs from the device, so a partly reverted row stays marked as changed.
    QVERIFY(model->isRowChanged(2));
}

void TestTableEdits::revertNeedsSnapshot()
{
    const QVector<AbstractTableModel *> models = createTableModels(true, owner.get());
    AbstractTableModel *model = models.at(3);
    // The row comes from an import and not from a read, so there is no device value to go back to.
    model->importRows({{"1", "Поставщик", "", ""}});
    QCoreApplication::processEvents();
    auto view = showView(model);
    view->setCurrentIndex(model->index(0, 0));
    QContextMenuEvent event(QContextMenuEvent::Keyboard, view->visualRect(model->index(0, 0)).center());
    QApplication::sendEvent(view->viewport(), &event);
    auto *menu = view->findChild<QMenu *>();
    QVERIFY(menu);
    bool found = false;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Вернуть значение из ККТ")) {
            found = true;
            QVERIFY(!action->isEnabled());
        }
    }
    // The command has to be in the menu, greyed out; without this check a menu lacking it would
    // pass.
    QVERIFY(found);
    menu->close();
}

void TestTableEdits::valueTablesUndoAndRevert()
{
    // The default commodity: one value per row, each row with its own editor.
    AbstractTableModel *model = readTables(true).at(2);
    auto view = showView(model);
    const QVariantList read = look(model);
    const QModelIndex department = model->index(0, 0);

    // The row's editor refuses what it would refuse when typed.
    QApplication::clipboard()->setText(QStringLiteral("9\n"));
    view->setCurrentIndex(department);
    press(Qt::Key_V, Qt::ControlModifier);
    // 9 lies outside 1 to 5, so nothing at all may have changed, marks included.
    QCOMPARE(look(model), read);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // The row is named by its value's name, not as a numbered record.
    const QString refusal = QStringLiteral("«%1», «%2»: «9» — Введите число от 1 до 5")
                                .arg(model->headerData(0, Qt::Vertical).toString(),
                                     model->headerData(0, Qt::Horizontal).toString());
    QVERIFY2(MessageBoxes::shown().first().text.contains(refusal),
             qPrintable(MessageBoxes::shown().first().text));

    // Picks a value that is within 1 to 5 and differs from the present one, whatever the device
    // holds: 4 if it is 3, otherwise 3.
    const qint64 other = department.data(Qt::EditRole).toLongLong() == 3 ? 4 : 3;
    QApplication::clipboard()->setText(QStringLiteral("%1\n").arg(other));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(department.data(Qt::EditRole).toLongLong(), other);
    QVERIFY(model->isRowChanged(0));
    const QVariantList edited = look(model);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(look(model), read);
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(look(model), edited);

    // Putting the device's value back is itself a step: the undo after it restores the edited
    // value.
    view->revertSelection();
    QCOMPARE(look(model), read);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(look(model), edited);
}

void TestTableEdits::readStartsNewHistory()
{
    AbstractTableModel *model = readTables(true).at(3);
    auto view = showView(model);
    view->setCurrentIndex(model->index(0, 0));
    type(QStringLiteral("Правка"));
    press(Qt::Key_Return);
    QVERIFY(model->editHistory()->canUndo());
    model->readFromDevice();
    // The history is looked at only after queued events have run, both here and after clearTable.
    QCoreApplication::processEvents();
    // Steps from before a read refer to values that the read has replaced, so neither undo nor
    // redo may survive it.
    QVERIFY(!model->editHistory()->canUndo());
    QVERIFY(!model->editHistory()->canRedo());
    model->clearTable();
    QCoreApplication::processEvents();
    QVERIFY(!model->editHistory()->canUndo());
}

void TestTableEdits::editsThroughSortedProxy()
{
    AbstractTableModel *model = readTables(true).at(0);
    // The grid shows the table backwards, as a sort would: view row i is table row n-1-i.
    auto *proxy = new ReversedRows(owner.get());
    proxy->setSourceModel(model);
    // Until it is sorted, the proxy keeps the table's own order and lessThan is not asked.
    proxy->sort(0);
    auto view = showView(model, proxy);
    // The grid has to find the table behind the proxy, since its edits and history belong to the
    // table.
    QCOMPARE(view->tableModel(), model);
    const int n = model->rowCount();
    const int price = Korvel50ModelCommodities::Price;

    QApplication::clipboard()->setText(QStringLiteral("П1\t4600000000048\t1.00\nП2\t4600000000055\t2.00\n"));
    // View row 3 is table row n - 1 - 3 = n - 4 and the next line goes to n - 5; with 20 rows
    // these are 16 and 15. The paste has to follow the shown order.
    view->setCurrentIndex(proxy->index(3, 0));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(model->index(n - 4, 0).data().toString(), QStringLiteral("П1"));
    QCOMPARE(model->index(n - 5, 0).data().toString(), QStringLiteral("П2"));
    QCOMPARE(model->index(n - 5, price).data().toString(), QStringLiteral("2.00"));

    // Fill down the shown rows: table rows upwards.
    const QString top = model->index(n - 1, price).data().toString();
    // View rows 0 to 2 are table rows n - 1 down to n - 3, so the source is the table's last row.
    select(*view, 0, price, 2, price);
    press(Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(model->index(n - 2, price).data().toString(), top);
    QCOMPARE(model->index(n - 3, price).data().toString(), top);

    // The first undo takes back the fill, the second the paste.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(model->index(n - 4, 0).data().toString() != QStringLiteral("П1"));
}

void TestTableEdits::historyKeepsWithinBudget()
{
    AbstractTableModel *model = readTables(true).at(0);
    EditHistory *history = model->editHistory();
    auto view = showView(model);
    // Small enough that thirty steps of six cells each cannot all be kept.
    history->setBudget(4096);
    for (int i = 0; i < 30; ++i) {
        select(*view, 0, 0, 5, 0);
        QApplication::clipboard()->setText(QStringLiteral("Шаг %1\n").arg(i));
        press(Qt::Key_V, Qt::ControlModifier);
    }
    QVERIFY(history->stepCount() < 30);
    QVERIFY(history->bytes() <= 4096);
    // The newest steps are the ones kept.
    press(Qt::Key_Z, Qt::ControlModifier);
    // The last paste wrote step 29, so one undo has to show step 28.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Шаг 28"));
    while (history->canUndo())
        history->undo();
    // With the oldest steps dropped, undoing everything left ends at the text of some earlier
    // paste and not at the name read from the device.
    QVERIFY(model->index(0, 0).data().toString().startsWith(QStringLiteral("Шаг ")));
}

// The grid's keys for its edit commands: those the menus show, and the
// platform's other keys for the same command; no other key.
void TestTableEdits::commandKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("command"); // -1 for none

    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << int(GridActions::Undo);
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift) << int(GridActions::Redo);
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << int(GridActions::Redo);
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << int(GridActions::Copy);
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl << int(GridActions::Copy);
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << int(GridActions::Paste);
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << shift << int(GridActions::Paste);
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << int(GridActions::Clear);
    // The keypad modifier only tells where the key sits, so it must not stop the match.
    QTest::newRow("keypad Delete") << int(Qt::Key_Delete) << int(Qt::KeypadModifier)
                                   << int(GridActions::Clear);
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << int(GridActions::FillDown);
    // Extra modifiers count: a key that is a command with Ctrl alone is none with Ctrl and Shift.
    QTest::newRow("Ctrl+Shift+D") << int(Qt::Key_D) << (ctrl | shift) << -1;
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << shift << -1;
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << ctrl << -1;
    QTest::newRow("D") << int(Qt::Key_D) << 0 << -1;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << -1;
}

void TestTableEdits::commandKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);
    // The lookup needs only the event, so no grid or table is set up here.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    const std::optional<GridActions::Command> found = GridActions::commandOfKey(&event);
    // An empty result is turned into -1, which the data rows use for keys that are no command.
    QCOMPARE(found ? int(*found) : -1, command);
}

QTEST_MAIN(TestTableEdits)
#include "tst_tableedits.moc"
