/*
 * Opens a damaged CSV file and pastes refused values in the main window, and checks that the long
 * report comes out whole and just once. Both tests start from openWindow(), which also reads the
 * goods, so the table already holds the device's rows. Answers are prepared before the command is
 * given, because the command runs to its end inside the trigger or the key press: message boxes
 * and file dialogs get scripts, the list box gets a handler that cleanup() removes.
 */
#include "app/mainwindow.h"
#include "core/settings/settingsstore.h"
#include "emulatedwindow.h"
#include "grid/filedialogs.h"
#include "grid/listbox.h"
#include "grid/messageboxes.h"
#include "windowparts.h"

#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/table/abstracttablemodel.h"
#include "driver/driverhelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using M = Korvel50ModelCommodities;
} // namespace

// Boxes of the main window that list many lines, against the emulated 5.0
// device: every line in one list box, each list shown once.
class TestMainWindowLists : public QObject, private EmulatedWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openListsEveryBadLineOnce();
    void pasteListsEveryRefusal();

private:
    void openWindow();
};

void TestMainWindowLists::initTestCase()
{
    EmulatedWindow::initTestCase();
}

void TestMainWindowLists::init()
{
    EmulatedWindow::init();
}

void TestMainWindowLists::cleanup()
{
    // The handler set by pasteListsEveryRefusal() refers to that function's local variables, so it
    // must not outlive the test, even one that stops early.
    ListBox::setTestHandler({});
    EmulatedWindow::cleanup();
}

void TestMainWindowLists::openWindow()
{
    EmulatedWindow::openWindow();
    windowAction(*window, "actionReadGoods")->trigger();
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
}

void TestMainWindowLists::openListsEveryBadLineOnce()
{
    openWindow();
    // Forty barcodes a spreadsheet turned into numbers, and a good line.
    QList<QStringList> rows{{"Таблица товаров. 5.1"}, {"Id", "Название", "Штрихкод"}, {"1", "Хлеб", "4601"}};
    for (int id = 2; id <= 41; ++id)
        rows << QStringList{QString::number(id), QStringLiteral("Товар %1").arg(id),
                            QStringLiteral("4,60785E+12")};
    const QString path = dir.filePath("испорченный.csv");
    QVERIFY(writeCsvFile(path, rows, false));

    // Open accepts the question about the bad lines, so the good line is still taken in.
    MessageBoxes::startScript({QMessageBox::Open});
    FileDialogs::startScript({path});
    windowAction(*window, "actionOpen")->trigger();

    // One box, the question about the lines, and nothing listed again after the open.
    const QList<MessageBoxes::Shown> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, QStringLiteral("Строки с ошибками"));
    const QString text = shown.first().text;
    QVERIFY2(
        text.startsWith(QStringLiteral("В файле «%1» есть строки, которые таблицы не могут принять (40):\n")
                            .arg(QDir::toNativeSeparators(path))),
        qPrintable(text));
    // Every line is listed, the last one too, each once.
    for (int line : {4, 23, 42}) {
        const QString mark = QStringLiteral("строка %1 файла,").arg(line);
        QCOMPARE(text.count(mark, Qt::CaseInsensitive), 1);
    }
    QVERIFY(!text.contains(QStringLiteral("и ещё")));
    AbstractTableModel *goods = windowModel(*window, 0);
    QCOMPARE(goods->index(0, M::Name).data().toString(), QStringLiteral("Хлеб"));
}

void TestMainWindowLists::pasteListsEveryRefusal()
{
    openWindow();
    AbstractTableModel *goods = windowModel(*window, 0);
    QVERIFY(goods->rowCount() >= 40);
    auto *view = window->tableView(0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, M::Department));
    // One value to a line makes a column of 40 cells, and 9 is refused in each of them.
    QApplication::clipboard()->setText(QStringLiteral("9\n").repeated(40));

    QStringList listed;
    QString intro;
    // Runs while the box is open inside the Ctrl+V key press; Escape closes it so that the key
    // press can return.
    ListBox::setTestHandler([&](ListBox &box) {
        listed = box.lines();
        intro = box.findChild<QLabel *>(QStringLiteral("lbText"))->text();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(intro, QStringLiteral("Не приняты значения (40):"));
    QCOMPARE(listed.size(), 40);
    // Rows are reported counting from 1, so the value pasted into row 39 is named as row 40.
    QVERIFY2(listed.last().startsWith(QStringLiteral("Строка 40, «Номер отдела»: «9»")),
             qPrintable(listed.last()));
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
}

QTEST_MAIN(TestMainWindowLists)
#include "tst_mainwindowlists.moc"
