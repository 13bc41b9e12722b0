#include "app/mainwindow.h"
#include "core/settings/settingsstore.h"
#include "emulatedwindow.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"
#include "windowparts.h"

#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "driver/driverhelpers.h"

#include <QApplication>
#include <QDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using M = Korvel50ModelCommodities;
} // namespace

// «Не записывать» over unwritten changes, through the main window against the
// emulated 5.0 device: the changes are gone, whatever comes next, and no later
// write or open finds them.
class TestMainWindowDiscard : public QObject, private EmulatedWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void discardedChangesAreGone_data();
    void discardedChangesAreGone();
    void discardedFileOverNothingReadLeavesNothing();

private:
    // Opens `path` through Ctrl+O's command, answering the unwritten changes' box with `answer`.
    void openFile(const QString &path, QMessageBox::StandardButton answer = QMessageBox::Cancel);
    // A goods section of these rows (Id, name, price).
    QString goodsFile(const QString &name, const QList<QStringList> &rows);
};

void TestMainWindowDiscard::initTestCase()
{
    EmulatedWindow::initTestCase();
}

void TestMainWindowDiscard::init()
{
    EmulatedWindow::init();
}

void TestMainWindowDiscard::cleanup()
{
    EmulatedWindow::cleanup();
}

void TestMainWindowDiscard::openFile(const QString &path, QMessageBox::StandardButton answer)
{
    MessageBoxes::startScript({answer});
    FileDialogs::startScript({path});
    windowAction(*window, "actionOpen")->trigger();
}

QString TestMainWindowDiscard::goodsFile(const QString &name, const QList<QStringList> &rows)
{
    const QString path = dir.filePath(name);
    QList<QStringList> file{{"Таблица товаров. 5.1"}, {"Id", "Название", "Цена"}};
    file << rows;
    if (!writeCsvFile(path, file, false))
        qFatal("The test's file was not written");
    return path;
}

void TestMainWindowDiscard::discardedChangesAreGone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addRow("open another file") << "open";
    QTest::addRow("clear, no reload") << "clear";
    QTest::addRow("disconnect") << "disconnect";
}

void TestMainWindowDiscard::discardedChangesAreGone()
{
    QFETCH(QString, command);
    openWindow();
    windowAction(*window, "actionReadGoods")->trigger();
    AbstractTableModel *goods = windowModel(*window, 0);
    const int deviceRows = goods->rowCount();
    QVERIFY(deviceRows > 3);
    const QString firstName = goods->index(0, M::Name).data().toString();
    const QString secondName = goods->index(1, M::Name).data().toString();

    // A file that changes a record the device holds and adds one past its last.
    const QString past = QString::number(deviceRows + 5);
    openFile(goodsFile("первый.csv", {{"1", "Хлеб из файла", "30"}, {past, "Лишний товар", "10"}}));
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(goods->rowCount(), deviceRows + 5);
    QCOMPARE(goods->changedRowCount(), 2);
    // An edit of the user's in the grid (Delete empties the name), to be
    // dropped with the file's.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTableView *view = window->tableView(0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(2, M::Name));
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(goods->index(2, M::Name).data().toString(), QString());
    QVERIFY(goods->editHistory()->canUndo());

    if (command == "open") {
        openFile(goodsFile("второй.csv", {{"2", "Батон из файла", "25"}}), QMessageBox::Discard);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Изменения не записаны"));
        // Only the second file's change, over what the device holds.
        QCOMPARE(goods->rowCount(), deviceRows);
        QCOMPARE(goods->changedRowCount(), 1);
        QCOMPARE(goods->index(0, M::Name).data().toString(), firstName);
        QCOMPARE(goods->index(1, M::Name).data().toString(), QStringLiteral("Батон из файла"));
    } else if (command == "clear") {
        // Discard, then «Да» to the clear, «Нет» to reading again.
        MessageBoxes::startScript({QMessageBox::Discard, QMessageBox::Yes, QMessageBox::No});
        windowAction(*window, "actionClear")->trigger();
        QCOMPARE(MessageBoxes::shown().size(), 3);
        // The device holds its defaults now: the rows shown are the device's
        // former ones, to be written again, and nothing of the file.
        QCOMPARE(goods->rowCount(), deviceRows);
        QVERIFY(goods->changedRowCount() > 0);
        QCOMPARE(goods->index(0, M::Name).data().toString(), firstName);
        QCOMPARE(goods->index(1, M::Name).data().toString(), secondName);
    } else {
        MessageBoxes::startScript({QMessageBox::Discard});
        windowAction(*window, "actionConnect")->trigger();
        QVERIFY(!windowAction(*window, "actionConnect")->isChecked());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(goods->rowCount(), deviceRows);
        QCOMPARE(goods->changedRowCount(), 0);
        QCOMPARE(goods->index(0, M::Name).data().toString(), firstName);
    }
    // The undo history went with the changes.
    QVERIFY(!goods->editHistory()->canUndo());
    QVERIFY(!goods->index(2, M::Name).data().toString().isEmpty());
}

void TestMainWindowDiscard::discardedFileOverNothingReadLeavesNothing()
{
    openWindow();
    AbstractTableModel *goods = windowModel(*window, 0);
    openFile(goodsFile("первый.csv", {{"1", "Хлеб", "30"}, {"2", "Батон", "25"}, {"3", "Сыр", "500"}}));
    QCOMPARE(goods->rowCount(), 3);
    QCOMPARE(goods->changedRowCount(), 3);

    // Nothing of the device is known: dropped, the file's rows leave an empty table.
    MessageBoxes::startScript({QMessageBox::Discard});
    windowAction(*window, "actionConnect")->trigger();
    QVERIFY(!windowAction(*window, "actionConnect")->isChecked());
    QCOMPARE(goods->rowCount(), 0);
    QCOMPARE(goods->changedRowCount(), 0);
}

QTEST_MAIN(TestMainWindowDiscard)
#include "tst_mainwindowdiscard.moc"
