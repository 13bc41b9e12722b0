#include "app/elidingstatusbar.h"
#include "app/mainwindow.h"
#include "core/settings/settingsstore.h"
#include "emulatedwindow.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"
#include "windowparts.h"

#include "core/csv/csvfile.h"
#include "core/table/abstracttablemodel.h"
#include "driver/driverhelpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The main window against the emulated device, driven from the keyboard:
// the status bar's counts and reports, and closing with unwritten rows.
class TestMainWindowStatus : public QObject, private EmulatedWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void countsFollowReadsEditsAndTabs();
    void writeSaveAndOpenReportSuccess();
    void countsInvalidRows();
    void closeWritesTheOpenEditorsValue();
    void longMessageShortenedInANarrowWindow();
    void keysWorkAfterADialog();

private:
    // Types `text` into cell (row, column) of the current tab's view; Enter
    // ends the edit unless `leaveOpen`.
    void typeIntoCell(int row, int column, const QString &text, bool leaveOpen = false);
    QString counts(int rows, int changed, int invalid) const;
    QString status() const { return window->statusBar()->currentMessage(); }
    // A key pressed in the window (active again after an operation's dialog).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void activate();
};

void TestMainWindowStatus::initTestCase()
{
    EmulatedWindow::initTestCase();
}

void TestMainWindowStatus::init()
{
    EmulatedWindow::init();
}

void TestMainWindowStatus::cleanup()
{
    EmulatedWindow::cleanup();
}

void TestMainWindowStatus::activate()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestMainWindowStatus::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    activate();
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), key, modifiers);
}

void TestMainWindowStatus::typeIntoCell(int row, int column, const QString &text, bool leaveOpen)
{
    activate();
    QTableView *view = window->tableView(windowTabs(*window)->currentIndex());
    QVERIFY(view);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, column));
    QTest::keyClick(view, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY2(editor,
             QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    editor->selectAll();
    // Cyrillic keys, one character each (keyClicks takes ASCII only).
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    if (!leaveOpen)
        QTest::keyClick(editor, Qt::Key_Return);
}

QString TestMainWindowStatus::counts(int rows, int changed, int invalid) const
{
    const QLocale locale;
    return QStringLiteral("Строк: %1, изменено: %2, с ошибками: %3")
        .arg(locale.toString(rows), locale.toString(changed), locale.toString(invalid));
}

void TestMainWindowStatus::countsFollowReadsEditsAndTabs()
{
    openWindow();
    AbstractTableModel *goods = windowModel(*window, 0);
    QTRY_COMPARE(window->countsText(), counts(0, 0, 0));

    press(Qt::Key_F5);
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    const int goodsRows = goods->rowCount();
    QVERIFY(goodsRows > 1);
    // The demo goods hold a few values out of range on purpose: as the
    // device holds them, they are the device's own, no errors.
    const int invalid = goods->invalidRowCount();
    QCOMPARE(invalid, 0);
    QTRY_COMPARE(window->countsText(), counts(goodsRows, 0, invalid));

    const QString secondName = goods->data(goods->index(1, 0)).toString();
    typeIntoCell(0, 0, QStringLiteral("Хлеб ржаной"));
    QTRY_COMPARE(window->countsText(), counts(goodsRows, 1, invalid));
    typeIntoCell(1, 0, QStringLiteral("Батон"));
    QTRY_COMPARE(window->countsText(), counts(goodsRows, 2, invalid));
    // The old name typed back: the row is the device's again.
    typeIntoCell(1, 0, secondName);
    QTRY_COMPARE(window->countsText(), counts(goodsRows, 1, invalid));
    typeIntoCell(1, 0, QStringLiteral("Батон"));
    QTRY_COMPARE(window->countsText(), counts(goodsRows, 2, invalid));

    // Another tab shows its own table's counts; back again, the goods'.
    AbstractTableModel *users = windowModel(*window, 1);
    windowTabs(*window)->setCurrentIndex(1);
    QTRY_COMPARE(window->countsText(), counts(users->rowCount(), 0, 0));
    windowTabs(*window)->setCurrentIndex(0);
    QTRY_COMPARE(window->countsText(), counts(goodsRows, 2, invalid));

    // Reading again replaces the edits, once the user has said so.
    MessageBoxes::startScript({QMessageBox::Discard});
    press(Qt::Key_F5);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QTRY_COMPARE(window->countsText(), counts(goodsRows, 0, invalid));
}

void TestMainWindowStatus::writeSaveAndOpenReportSuccess()
{
    openWindow();
    press(Qt::Key_F5);
    QVERIFY(status().isEmpty());
    typeIntoCell(0, 0, QStringLiteral("Хлеб ржаной"));
    typeIntoCell(2, 0, QStringLiteral("Молоко 3,2%"));

    const int invalid = windowModel(*window, 0)->invalidRowCount();
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(status(), QStringLiteral("Записано строк: 2"));
    QTRY_COMPARE(window->countsText(), counts(windowModel(*window, 0)->rowCount(), 0, invalid));

    // A path with "%1" in it stays as it is.
    const QString path = dir.filePath("таблицы %1.csv");
    FileDialogs::startScript({path});
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(status(), QStringLiteral("Сохранено: файл %1").arg(QDir::toNativeSeparators(path)));

    QVERIFY(QFile::exists(path));

    // Opened over what was read: the rows the file changed, the others as the device holds them.
    const QString opened = dir.filePath("открыть %1.csv");
    QVERIFY(writeCsvFile(opened,
                         {{"Таблица товаров. 5.1"},
                          {"Id", "Название", "Цена"},
                          {"1", "Хлеб", "3000"},
                          {"2", "Молоко", "7000"},
                          {"3", "Чай", "12000"},
                          {},
                          {"Таблица единиц измерения. 5.1"},
                          {"Id", "Наименование"},
                          {"1", "шт"},
                          {"2", "кг"}},
                         false));
    FileDialogs::startScript({opened});
    press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(status(),
             QStringLiteral("Открыто: файл %1, изменённых строк: 3").arg(QDir::toNativeSeparators(opened)));
    QTRY_COMPARE(window->countsText(), counts(windowModel(*window, 0)->rowCount(), 3, 0));

    // A failed command leaves no word of success.
    window->statusBar()->clearMessage();
    FileDialogs::startScript({dir.filePath("нет такого.csv")});
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(status().isEmpty());
}

void TestMainWindowStatus::countsInvalidRows()
{
    openWindow();
    const QStringList header{"Id", "Название", "Цена", "Секция", "Номер агента"};
    const QString path = dir.filePath("invalid.csv");
    QVERIFY(writeCsvFile(path,
                         {{"Таблица товаров. 5.1"},
                          header,
                          {"1", "Хлеб", "30", "1", "0"},
                          {"2", "Молоко", "70", "9", "0"},
                          {"3", "Сыр", "500", "9", "20"},
                          {"4", "Чай", "120", "2", "0"}},
                         false));
    FileDialogs::startScript({path});
    window->onOpenTriggered();
    QTRY_COMPARE(window->countsText(), counts(4, 4, 2));
}

void TestMainWindowStatus::closeWritesTheOpenEditorsValue()
{
    openWindow();
    press(Qt::Key_F5);
    // The name is still in its editor when the user quits.
    typeIntoCell(0, 0, QStringLiteral("Сыр «Российский»"), true);
    MessageBoxes::startScript({QMessageBox::Save});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY2(MessageBoxes::shown().first().text.contains("«Таблица товаров»: изменено строк: 1"),
             qPrintable(MessageBoxes::shown().first().text));
    QVERIFY(!window->isVisible());

    // The device holds the name.
    MessageBoxes::startScript();
    openWindow();
    press(Qt::Key_F5);
    AbstractTableModel *goods = windowModel(*window, 0);
    QCOMPARE(goods->data(goods->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Сыр «Российский»"));
}

// A report too long for a narrow window keeps its start and its end in
// view (shortened in the middle) and is whole in the tooltip.
void TestMainWindowStatus::longMessageShortenedInANarrowWindow()
{
    openWindow();
    auto *bar = qobject_cast<ElidingStatusBar *>(window->statusBar());
    QVERIFY2(bar, window->statusBar()->metaObject()->className());
    const QString message =
        QStringLiteral("Открыто: файл /home/kassir/Документы/Магазин на Садовой/выгрузки за декабрь/"
                       "0072000000123456.csv, изменённых строк: 1 000 000");
    window->resize(window->minimumSize());
    bar->showMessage(message);
    QTRY_VERIFY(bar->width() <= window->minimumSize().width());
    const QString shown = bar->shownMessage();
    QVERIFY2(shown != message && shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("Открыто: файл /")));
    QVERIFY(shown.endsWith(QStringLiteral(", изменённых строк: 1 000 000")));
    // It ends before the counts begin.
    const QList<QLabel *> labels = bar->findChildren<QLabel *>();
    const auto countsLabel =
        std::find_if(labels.cbegin(), labels.cend(), [](const QLabel *label) { return label->isVisible(); });
    QVERIFY(countsLabel != labels.cend());
    QVERIFY(6 + bar->fontMetrics().horizontalAdvance(shown) <= (*countsLabel)->x());
    QCOMPARE(status(), message);
    QCOMPARE(bar->toolTip(), message);

    window->resize(1366, 768);
    QTRY_COMPARE(bar->shownMessage(), message);
    // The bar paints the shortened message without a fault either way.
    window->resize(window->minimumSize());
    QTRY_VERIFY(bar->shownMessage() != message);
    QVERIFY(!bar->grab().isNull());
}

// After an operation's dialog (a file opened with Ctrl+O) the window's keys
// work at once, from wherever the focus is, with no click to wake them: F5
// and Ctrl+Shift+W are the window's shortcuts, which need the window active.
void TestMainWindowStatus::keysWorkAfterADialog()
{
    openWindow();
    press(Qt::Key_F5);
    QTableView *view = window->tableView(0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    const QString path = dir.filePath("открыть.csv");
    QVERIFY(writeCsvFile(
        path, {{"Таблица товаров. 5.1"}, {"Id", "Название", "Цена"}, {"1", "Хлеб", "3000"}, {}}, false));
    // Keys from here on go where the keyboard is, the window not made active
    // by hand; between them the event loop turns, as it does before a user's next key.
    const auto key = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::qWait(20);
        QWidget *focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window.get(), key, modifiers);
    };
    QSignalSpy reads(windowAction(*window, "actionReadAll"), &QAction::triggered);
    QSignalSpy writes(windowAction(*window, "actionWrite"), &QAction::triggered);
    QSignalSpy opens(windowAction(*window, "actionOpen"), &QAction::triggered);
    FileDialogs::startScript({path});
    key(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(opens.size(), 1);
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(windowModel(*window, 0)->changedRowCount(), 1);

    key(Qt::Key_Down);
    QCOMPARE(view->currentIndex().row(), 1);
    // Asked about the unwritten row (no answer: nothing is read), but asked.
    key(Qt::Key_F5);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(windowModel(*window, 0)->changedRowCount(), 0);
    key(Qt::Key_F5);
    QCOMPARE(reads.size(), 2);
}

QTEST_MAIN(TestMainWindowStatus)
#include "tst_mainwindowstatus.moc"
