/*
 * Edits goods in the main window over a fake driver, starts a write and checks what the summary
 * dialog lists, how its answers decide the write, and where its entries lead. A test first fills
 * the device's records, then calls openWindow(), which connects and reads them, then edits rows
 * and calls write(). The dialog opens inside that key press, so the handler that inspects and
 * answers it has to be set beforehand. What was really sent is judged from the requests the device
 * recorded, not from the window alone.
 */
#include "fakedriver.h"
#include "goodsdevice50.h"

#include "app/mainwindow.h"
#include "app/writesummarydialog.h"
#include "core/settings/settingsstore.h"
#include "grid/messageboxes.h"
#include "windowparts.h"

#include "core/p50/korvel50modelcommodities.h"
#include "core/p50/tablerequest.h"
#include "core/table/abstracttablemodel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

using M = Korvel50ModelCommodities;

// What the summary dialog showed when the test met it.
struct Seen
{
    // Counts the calls of look(). A second look replaces the texts but appends to the entries, so
    // one Seen serves a single expected showing.
    int times = 0;
    QString counts;
    QString advice;
    QString detail;      // the whole of the current entry
    QStringList entries; // "section" lines and "  record|name|text" lines
    QString defaultButton;
};

// The widgets are found by object name, and findChild() returns null for an unknown one, so these
// names have to stay in step with the dialog's.
void look(WriteSummaryDialog &dialog, Seen &seen)
{
    ++seen.times;
    seen.counts = dialog.findChild<QLabel *>(QStringLiteral("lbCounts"))->text();
    seen.advice = dialog.findChild<QLabel *>(QStringLiteral("lbAdvice"))->text();
    seen.detail = dialog.findChild<QLabel *>(QStringLiteral("lbDetail"))->text();
    const auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("twEntries"));
    // The tree has two levels, sections and their entries. It is flattened in display order, so
    // comparing the list also checks the order of the sections.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *section = tree->topLevelItem(i);
        seen.entries << section->text(0);
        for (int j = 0; j < section->childCount(); ++j) {
            const QTreeWidgetItem *item = section->child(j);
            // The three texts are put in by one arg() call, so a percent sign in a goods name is
            // not taken for a place to fill.
            seen.entries << QStringLiteral("  %1|%2|%3").arg(item->text(0), item->text(1), item->text(2));
        }
    }
    // With no default button among them the text stays empty, which no expected value matches.
    for (const QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->isDefault())
            seen.defaultButton = button->text();
    }
}

// Compares the whole text and gives null when no button has it, which the caller checks before
// clicking.
QPushButton *button(WriteSummaryDialog &dialog, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The entry of the summary's tree with this record number in the section
// whose title starts with `section`.
QTreeWidgetItem *entry(WriteSummaryDialog &dialog, const QString &section, const QString &record)
{
    // A record can stand in several sections, as 150 does under errors and under changes, so the
    // section has to be given as well. Matching the start of the title lets the caller leave out
    // the count at its end.
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("twEntries"));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        if (!top->text(0).startsWith(section))
            continue;
        for (int j = 0; j < top->childCount(); ++j) {
            if (top->child(j)->text(0) == record)
                return top->child(j);
        }
    }
    return nullptr;
}

} // namespace

// The summary before a write, through the main window: shown before every
// write that sends rows, answered by its buttons and keys, and its entries
// leading to their rows.
class TestMainWindowWriteSummary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void summaryBeforeEveryWrite();
    void summaryAnswers_data();
    void summaryAnswers();
    void summaryAsMessageBoxWhileScripted();
    void entryShowsItsRow_data();
    void entryShowsItsRow();

private:
    // A shown 5.0 window whose goods base holds `count` records, read.
    void openWindow(int count);
    void typeName(int row, const QString &name);
    void write();
    // Record numbers the goods names were written to.
    QList<int> namesWritten() const;
    QTableView *goodsView() const { return window->tableView(0); }

    // One directory serves all the tests. The members below are declared in the order they are
    // built, so destruction takes the window first, then the device, then the driver the device
    // was built on.
    QTemporaryDir dir;
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<GoodsDevice> device;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowWriteSummary::initTestCase()
{
    // The default locale only reaches QLocale objects made afterwards, so it is set before the
    // first window exists.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestMainWindowWriteSummary::init()
{
    SettingsStore::useFile(dir.filePath("settings.ini"));
    // Started without answers, so that a test can check that no message box appeared.
    MessageBoxes::startScript();
    fake = std::make_unique<FakeDriver>();
    device = std::make_unique<GoodsDevice>(*fake);
}

void TestMainWindowWriteSummary::cleanup()
{
    // The handlers refer to local variables of the test function, which are gone by now; the
    // handler is dropped before anything else is taken down.
    WriteSummaryDialog::setTestHandler({});
    // Reverse order of building: the window goes while the device and the driver still exist.
    window.reset();
    device.reset();
    fake.reset();
    MessageBoxes::stopScript();
    SettingsStore::useFile(QString());
}

void TestMainWindowWriteSummary::openWindow(int count)
{
    // Tops up what the test has put in itself. With three records present and a count of 4, only
    // record 4 is added, with barcode 4600000000004. Record numbers start at 1, list indexes at 0.
    for (int n = device->records.size() + 1; n <= count; ++n)
        device->records << deviceRecord(QString::number(4600000000000LL + n), 100 * n);
    for (int n = 1; n <= count; ++n) {
        // Names are keyed by record number, and one already set by the test is kept.
        if (!device->names.contains(n))
            device->names.insert(n, QStringLiteral("Товар %1").arg(n));
    }
    window = std::make_unique<MainWindow>();
    QCoreApplication::processEvents(); // the window's first look at the driver
    // Set after the window's first look and before the connect below, which is the step that has
    // to meet a 5.0 device.
    fake->params[KDRV_PARAM_MODEL_CODE] = 72;
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    windowAction(*window, "actionConnect")->trigger();
    QVERIFY(windowAction(*window, "actionConnect")->isChecked());
    window->show();
    // The read gives the table the device's values, against which later edits count as changes.
    windowAction(*window, "actionReadGoods")->trigger();
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(windowModel(*window, 0)->rowCount(), count);
    // Forgets the traffic of connecting and reading, so that the requests seen later come from the
    // test's own steps.
    device->requests.clear();
}

// Edits through the cell editor as a user would. The row counts from 0, so row 3 is record 4.
void TestMainWindowWriteSummary::typeName(int row, const QString &name)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTableView *view = goodsView();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, M::Name));
    QTest::keyClick(view, Qt::Key_F2);
    // F2 moves the focus into the cell's editor; a cell that did not open for editing fails here.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // With the old name selected, the first character typed replaces it.
    editor->selectAll();
    for (const QChar ch : name)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // Commits the value and closes the editor, so the row counts as changed before the write
    // starts.
    QTest::keyClick(editor, Qt::Key_Return);
}

// Uses the shortcut, which needs the window active. The summary is shown and answered before
// keyClick() returns, so the results can be checked right after this call.
void TestMainWindowWriteSummary::write()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
}

// The record number is the second argument of a text write. The order of the requests is kept, so
// a comparison also checks the order of writing.
QList<int> TestMainWindowWriteSummary::namesWritten() const
{
    QList<int> records;
    for (const GoodsDevice::Request &request : device->requestsOf(TableRequest::WriteText))
        records << request.arguments.at(1).toInt();
    return records;
}

void TestMainWindowWriteSummary::summaryBeforeEveryWrite()
{
    // A value out of range the device holds itself and a repeated barcode
    // the write does not send are not its concern: the summary lists the
    // row it sends, with the device's value and the new one.
    device->records << deviceRecord("4601") << deviceRecord("4602") << deviceRecord("4601");
    // Index 1 is record 2, and field 4 is the department number, whose range is 0 to 5. It has to
    // be set before openWindow() reads the records.
    device->records[1][4] = 9u;
    openWindow(4);
    // The 9 came from the device, so it does not count as an error of the table.
    QCOMPARE(windowModel(*window, 0)->invalidRowCount(), 0);
    Seen seen;
    WriteSummaryDialog::setTestHandler([&seen](WriteSummaryDialog &dialog) {
        look(dialog, seen);
        // Nothing to warn about: Enter writes.
        QVERIFY(dialog.focusWidget());
        // The key goes to whatever the dialog itself has focused, so this also checks that Enter
        // works with no preparation.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    typeName(3, QStringLiteral("Кефир"));
    write();
    QCOMPARE(seen.times, 1);
    QCOMPARE(seen.counts, QStringLiteral("Будут записаны изменённые строки:\n«Таблица товаров» — 1"));
    // Records 1 and 3 share barcode 4601 and record 2 holds the 9, but only record 4 was edited,
    // so it alone is listed.
    QCOMPARE(seen.entries, (QStringList{"«Таблица товаров»: изменённые строки — 1",
                                        "  4|Кефир|«Название»: Товар 4 → Кефир"}));
    QVERIFY(seen.advice.isEmpty());
    QCOMPARE(seen.defaultButton, QStringLiteral("Записать"));
    QCOMPARE(seen.detail, QStringLiteral("Строка 4 «Кефир»: «Название»: Товар 4 → Кефир"));
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(namesWritten(), QList<int>{4});
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Записано строк: 1"));

    // With nothing to write there is nothing to sum up.
    write();
    // The first write left no changed row, so the handler was not called a second time.
    QCOMPARE(seen.times, 1);
}

void TestMainWindowWriteSummary::summaryAnswers_data()
{
    // The last column tells whether the edits reach the device. Enter appears with both outcomes
    // because the default button depends on whether a row to be sent has an error.
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QString>("answer"); // a button's text, or a key
    QTest::addColumn<bool>("written");
    QTest::addRow("invalid row, Отмена") << true << "Отмена" << false;
    QTest::addRow("invalid row, Escape") << true << "Escape" << false;
    QTest::addRow("invalid row, Enter cancels") << true << "Enter" << false;
    QTest::addRow("invalid row, Записать") << true << "Записать" << true;
    QTest::addRow("repeated barcode only, Enter writes") << false << "Enter" << true;
    QTest::addRow("repeated barcode only, Отмена") << false << "Отмена" << false;
}

void TestMainWindowWriteSummary::summaryAnswers()
{
    QFETCH(bool, invalid);
    QFETCH(QString, answer);
    QFETCH(bool, written);
    // Record 2 may be out of range; records 1 and 3 share a barcode.
    device->records << deviceRecord("4601") << deviceRecord("4602") << deviceRecord("04601");
    // Unlike in summaryBeforeEveryWrite(), record 2 is edited below and so is sent, which brings
    // its department number into the summary.
    if (invalid)
        device->records[1][4] = 9u;
    openWindow(5);
    // The other tab is current when the write starts.
    windowTabs(*window)->setCurrentIndex(1);
    windowTabs(*window)->setCurrentIndex(0);
    // Rows 1 and 2 are records 2 and 3; record 1 stays as read.
    typeName(1, QStringLiteral("Молоко"));
    typeName(2, QStringLiteral("Сыр"));

    Seen seen;
    WriteSummaryDialog::setTestHandler([&](WriteSummaryDialog &dialog) {
        look(dialog, seen);
        if (answer == "Escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else if (answer == "Enter") {
            QVERIFY(dialog.focusWidget());
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        } else {
            // Any other answer is the text of the button to click.
            QPushButton *pressed = button(dialog, answer);
            QVERIFY(pressed);
            QTest::mouseClick(pressed, Qt::LeftButton);
        }
    });
    // Removes earlier messages, so that an empty status bar after a cancel means that nothing was
    // reported.
    window->statusBar()->clearMessage();
    write();

    QCOMPARE(seen.times, 1);
    QCOMPARE(seen.counts, QStringLiteral("Будут записаны изменённые строки:\n«Таблица товаров» — 2"));
    QStringList entries;
    if (invalid) {
        entries << "«Таблица товаров»: строки с ошибками — 1"
                << "  2|Молоко|Значение 9 в столбце «Номер отдела» вне допустимого диапазона: от 0 до 5";
    }
    // Record 3 holds 04601 and record 1 holds 4601, which count as the same barcode. Record 1 is
    // listed although it was not edited, because a row being sent shares its barcode.
    entries << "«Таблица товаров»: одинаковые штрихкоды — 1"
            << "  1|Товар 1|Штрихкод 4601 есть в строках 1, 3"
            << "  3|Сыр|Штрихкод 4601 есть в строках 1, 3"
            << "«Таблица товаров»: изменённые строки — 2"
            << "  2|Молоко|«Название»: Товар 2 → Молоко"
            << "  3|Сыр|«Название»: Товар 3 → Сыр";
    QCOMPARE(seen.entries, entries);
    // An error makes cancelling the default; a repeated barcode alone leaves writing as the
    // default.
    QCOMPARE(seen.defaultButton, invalid ? QStringLiteral("Отмена") : QStringLiteral("Записать"));
    QCOMPARE(seen.advice.contains(QStringLiteral("исправьте их до записи")), invalid);
    // The first entry is current, told whole below the list.
    QCOMPARE(seen.detail, invalid
                              ? QStringLiteral("Строка 2 «Молоко»: Значение 9 в столбце «Номер отдела» вне "
                                               "допустимого диапазона: от 0 до 5")
                              : QStringLiteral("Строка 1 «Товар 1»: Штрихкод 4601 есть в строках 1, 3"));

    // A cancel sends nothing and keeps the edits; going on writes them.
    QCOMPARE(namesWritten(), written ? (QList<int>{2, 3}) : QList<int>{});
    // A written row matches the device again and stops counting as changed, while a cancel leaves
    // both edits waiting.
    QCOMPARE(windowModel(*window, 0)->changedRowCount(), written ? 0 : 2);
    QCOMPARE(window->statusBar()->currentMessage(),
             written ? QStringLiteral("Записано строк: 2") : QString());
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
}

void TestMainWindowWriteSummary::summaryAsMessageBoxWhileScripted()
{
    // Tests that answer message boxes answer the summary too, as text.
    device->records << deviceRecord("4601") << deviceRecord("4601");
    openWindow(2);
    typeName(1, QStringLiteral("Сыр"));
    // No dialog handler is set here, so the script answers. The cancelled write keeps the edit,
    // which is why the second one asks again and, answered with Save, sends record 2.
    MessageBoxes::startScript({QMessageBox::Cancel, QMessageBox::Save});
    write();
    QCOMPARE(namesWritten(), QList<int>{});
    write();
    QCOMPARE(namesWritten(), QList<int>{2});
    QCOMPARE(MessageBoxes::shown().size(), 2);
    const MessageBoxes::Shown box = MessageBoxes::shown().first();
    QCOMPARE(box.title, QStringLiteral("Перед записью"));
    // The counts, the advice and then each section follow one another as paragraphs, parted by
    // empty lines. Entries read as the dialog's detail text does, with the row number and name in
    // front.
    QCOMPARE(box.text, QStringLiteral("Будут записаны изменённые строки:\n«Таблица товаров» — 1\n\n"
                                      "Одинаковый штрихкод у нескольких товаров — обычно ошибка: "
                                      "проверьте эти строки.\n\n"
                                      "«Таблица товаров»: одинаковые штрихкоды — 1\n"
                                      "Строка 1 «Товар 1»: Штрихкод 4601 есть в строках 1, 2\n"
                                      "Строка 2 «Сыр»: Штрихкод 4601 есть в строках 1, 2\n\n"
                                      "«Таблица товаров»: изменённые строки — 1\n"
                                      "Строка 2 «Сыр»: «Название»: Товар 2 → Сыр"));
}

void TestMainWindowWriteSummary::entryShowsItsRow_data()
{
    // The section and record pick the entry, and the column is where the current cell must end up.
    // The same record can lead to different columns: 150 has its error in the department number,
    // yet the name is the cell expected.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("doubleClick"); // else Enter
    QTest::addColumn<int>("column");
    QTest::addRow("invalid row, Enter") << "«Таблица товаров»: строки с ошибками"
                                        << "150" << false << int(M::Name);
    QTest::addRow("invalid row, double click") << "«Таблица товаров»: строки с ошибками"
                                               << "150" << true << int(M::Name);
    QTest::addRow("repeated barcode, the row far down") << "«Таблица товаров»: одинаковые штрихкоды"
                                                        << "190" << false << int(M::Barcode);
    QTest::addRow("repeated barcode, the row at the top") << "«Таблица товаров»: одинаковые штрихкоды"
                                                          << "1" << true << int(M::Barcode);
    // A change leads to its first changed cell.
    QTest::addRow("changed row, its name") << "«Таблица товаров»: изменённые строки"
                                           << "150" << false << int(M::Name);
    QTest::addRow("changed row, its barcode") << "«Таблица товаров»: изменённые строки"
                                              << "190" << true << int(M::Barcode);
}

void TestMainWindowWriteSummary::entryShowsItsRow()
{
    QFETCH(QString, section);
    QFETCH(QString, record);
    QFETCH(bool, doubleClick);
    QFETCH(int, column);
    // Record 150 is out of range; records 1 and 190 come to share a barcode.
    for (int n = 1; n <= 200; ++n)
        device->records << deviceRecord(QString::number(4600000000000LL + n), 100 * n);
    // Record 150 sits at index 149, here and in the table's rows.
    device->records[149][4] = 9u;
    openWindow(200);
    typeName(149, QStringLiteral("Молоко"));
    AbstractTableModel *goods = windowModel(*window, 0);
    // Copies the barcode of record 1, 4600000000001, into record 190 through the model. Together
    // with the typed name this makes two changed rows, 150 and 190.
    QVERIFY(goods->setData(goods->index(189, M::Barcode), goods->index(0, M::Barcode).data()));
    // Leaves the goods tab, so that finding it current at the end proves that the entry switched
    // to it.
    windowTabs(*window)->setCurrentIndex(2);

    WriteSummaryDialog::setTestHandler([&](WriteSummaryDialog &dialog) {
        QTreeWidgetItem *item = entry(dialog, section, record);
        QVERIFY(item);
        QTreeWidget *tree = item->treeWidget();
        // Enter acts on the current item of the focused tree, so both are set before the key is
        // sent.
        tree->setFocus();
        tree->setCurrentItem(item);
        if (doubleClick) {
            // visualItemRect() is in the viewport's coordinates, so the mouse events go to the
            // viewport and not to the tree.
            const QPoint at = tree->visualItemRect(item).center();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            QTest::keyClick(tree, Qt::Key_Return);
        }
    });
    // Returns once activating the entry has closed the dialog.
    write();

    // The write is cancelled and the row is in sight, its cell current.
    QCOMPARE(namesWritten(), QList<int>{});
    // Being led to a row drops none of the edits.
    QCOMPARE(goods->changedRowCount(), 2);
    QCOMPARE(windowTabs(*window)->currentIndex(), 0);
    QTableView *view = goodsView();
    const QModelIndex current = view->currentIndex();
    // Record 190, for example, must be current at row 189.
    QCOMPARE(current.row(), record.toInt() - 1);
    QCOMPARE(current.column(), column);
    // A cell can be current while scrolled out of sight, so its place is checked too; being partly
    // visible is enough.
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(current)));
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
}

QTEST_MAIN(TestMainWindowWriteSummary)
#include "tst_mainwindowwritesummary.moc"
