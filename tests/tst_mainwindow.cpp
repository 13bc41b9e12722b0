/*
 * Drives a real MainWindow through start-up, connecting, refusals, disconnecting, the settings
 * dialog and closing, with a FakeDriver answering in place of the device driver. A test scripts
 * the fake's parameters and failures, calls the window's slots directly, then compares the calls
 * the fake recorded, the actions and tabs, the message boxes and the stored settings. The settings
 * file and the message box script are reached through static calls and outlive a window, so both
 * are renewed around each test and data row. Most tests go through connectDevice and openTools,
 * which return once the connect attempt or the dialog has ended.
 */
#include "fakedriver.h"

#include "app/mainwindow.h"
#include "core/settings/settingsstore.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"

#include "stubtablemodel.h"
#include "windowparts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QtTest>

// The main window's connection life against the scripted driver.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startAppliesStoredSettings();
    void startWithoutDriverClosesAfterOneRetry();
    void startRetrySucceeds();
    void modelCodes_data();
    void modelCodes();
    void platformFlagChoosesTables_data();
    void platformFlagChoosesTables();
    void cancelledPropertiesStoresSettings();
    void driverErrorWhileConnecting();
    void disconnectKeepsTabsAndDisablesCommands();
    void connectExchangesOnWorker();
    void refusedConnectLeavesNoDevice_data();
    void refusedConnectLeavesNoDevice();
    void closeStoresLayoutAndQuantity();
    void toolsAcceptedTellsEveryModel_data();
    void toolsAcceptedTellsEveryModel();
    void toolsShowThePlatformsSettings_data();
    void toolsShowThePlatformsSettings();

private:
    void connectDevice(MainWindow &window, FakeDriver &fake, int code, bool platform50);
    QString storedValue(const QString &key) const;
    // Opens the settings dialog; `answer` sees it and closes it.
    void openTools(MainWindow &window, const std::function<void(QDialog *, QSpinBox *)> &answer);
    // The number of goods records the settings dialog shows.
    int quantityShown(MainWindow &window);

    QTemporaryDir dir;
};

// Qt Test runs this before each test function and each data row, so the settings file written by
// one row is gone before the next. A failed QVERIFY here makes Qt skip that test.
void TestMainWindow::init()
{
    QVERIFY(dir.isValid());
    QFile::remove(dir.filePath("settings.ini"));
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
}

void TestMainWindow::cleanup()
{
    MessageBoxes::stopScript();
    SettingsStore::useFile(QString());
}

// Opens the store anew on each call, so it sees what the window has written by then.
QString TestMainWindow::storedValue(const QString &key) const
{
    return SettingsStore::open()->value(key).toString();
}

// Fills in the fake's answers first, because the window asks for them during the connect.
// setChecked does not emit triggered, so the slot is called by hand with the state a click would
// have left. Nothing here checks success: refusal tests use the same path and look at the result
// themselves.
void TestMainWindow::connectDevice(MainWindow &window, FakeDriver &fake, int code, bool platform50)
{
    fake.params[KDRV_PARAM_MODEL_CODE] = code;
    fake.params[KDRV_PARAM_MODEL_NAME] = QStringLiteral("КОРВЕЛ-%1Ф").arg(code);
    fake.params[KDRV_PARAM_SERIAL_NUMBER] = QStringLiteral("0012345678");
    fake.params[KDRV_PARAM_MODEL_FLAG_50] = platform50;
    windowAction(window, "actionConnect")->setChecked(true);
    window.onConnectTriggered(true);
}

// The dialog is modal and onOpenTools returns only after it closes, so the answer has to be queued
// beforehand. The zero timer fires inside the dialog's own event loop, when it is the active modal
// widget.
void TestMainWindow::openTools(MainWindow &window, const std::function<void(QDialog *, QSpinBox *)> &answer)
{
    QTimer::singleShot(0, this, [answer] {
        auto *tools = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A failure returns from the lambda alone: the test is marked failed, but the code after
        // openTools still runs.
        QVERIFY(tools);
        // findChild gives null if the dialog has no spin box, so an answer checks the pointer
        // before using it.
        answer(tools, tools->findChild<QSpinBox *>());
    });
    window.onOpenTools();
}

int TestMainWindow::quantityShown(MainWindow &window)
{
    // Lies outside the field's range, whose minimum is 0, so a dialog or field that was not found
    // cannot pass for a shown 0.
    int shown = -1;
    openTools(window, [&shown](QDialog *tools, QSpinBox *spin) {
        if (spin)
            shown = spin->value();
        // Rejected, so that looking at the number neither changes it nor tells the models
        // anything.
        tools->reject();
    });
    return shown;
}

void TestMainWindow::startAppliesStoredSettings()
{
    // Stored before the window exists, since the start-up check hands this text to the driver in
    // set_settings.
    SettingsStore::open()->setValue("driverSettings", "{\"model\":72}");
    FakeDriver fake;
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Лемрис"));
    // The check runs from the event loop after construction, so the calls are waited for, not
    // compared at once.
    QTRY_COMPARE(fake.calls.size(), 3);
    QCOMPARE(fake.calls, (QStringList{"set_settings({\"model\":72})", "set_single_setting(OfdChannel, 0)",
                                      "apply_single_settings()"}));
    QVERIFY(MessageBoxes::shown().isEmpty());
    QVERIFY(!windowAction(window, "actionWrite")->isEnabled());
    QVERIFY(windowAction(window, "actionAbout")->isEnabled());
    QVERIFY(windowAction(window, "actionConnect")->isEnabled());
    QCOMPARE(quantityShown(window), 0); // every record, until the user sets a number
}

void TestMainWindow::startWithoutDriverClosesAfterOneRetry()
{
    FakeDriver fake;
    // Each failAt call adds one failure: the first fails the start-up attempt, the second its
    // retry. A single box is expected, because only the first failure shows one; the second closes
    // the window without another.
    fake.failAt("apply_single_settings", 1, "Драйвер не найден");
    fake.failAt("apply_single_settings", 1, "Драйвер не найден");
    MainWindow window;
    // Without this the window would be hidden from the outset and the wait below would pass
    // immediately.
    window.show();
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Драйвер ККТ v.10 не обнаружен"));
    QVERIFY(MessageBoxes::shown().first().text.contains("<a href="));
    // A sentence, ended as one.
    QVERIFY(MessageBoxes::shown().first().text.endsWith(QStringLiteral("</a>.")));
}

void TestMainWindow::startRetrySucceeds()
{
    FakeDriver fake;
    fake.failAt("apply_single_settings", 1, "Драйвер не найден");
    MainWindow window;
    window.show();
    // Two calls are the failed attempt and the retry that the one message box led to.
    QTRY_COMPARE(fake.callsMatching({"apply_single_settings"}).size(), 2);
    QVERIFY(window.isVisible());
    QCOMPARE(MessageBoxes::shown().size(), 1);
}

void TestMainWindow::modelCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("accepted");
    for (int code : {72, 82, 84})
        QTest::addRow("%d", code) << code << true;
    // Zero and the direct neighbours of each accepted code, so a range check in place of the exact
    // three codes would fail: 83, for instance, lies between 82 and 84.
    for (int code : {0, 71, 73, 81, 83, 85})
        QTest::addRow("%d", code) << code << false;
}

void TestMainWindow::modelCodes()
{
    QFETCH(int, code);
    QFETCH(bool, accepted);
    FakeDriver fake;
    MainWindow window;
    connectDevice(window, fake, code, true);
    QCOMPARE(windowAction(window, "actionConnect")->isChecked(), accepted);
    QCOMPARE(windowAction(window, "actionWrite")->isEnabled(), accepted);
    QCOMPARE(readButton(window)->isEnabled(), accepted);
    // Compares just the first six calls, up to reading the model code, which accepted and refused
    // devices share.
    const QStringList head = fake.calls.mid(0, 6);
    QCOMPARE(head, (QStringList{"close()", "show_properties(0)", "open()", "set_param_int(65587, 0)",
                                "query_data()", "get_param_int(65544)"}));
    if (accepted) {
        QVERIFY(MessageBoxes::shown().isEmpty());
        QCOMPARE(window.deviceText(), QStringLiteral("КОРВЕЛ-%1Ф №0012345678").arg(code));
        // The serial number the device gave names the file a save proposes.
        FileDialogs::startScript({QString()});
        window.onSaveTriggered();
        const QString proposed = QFileInfo(FileDialogs::lastProposal()).fileName();
        // Stopped before the comparison: a failing QCOMPARE returns at once, and cleanup in this
        // class stops only the message box script.
        FileDialogs::stopScript();
        QCOMPARE(proposed, QStringLiteral("0012345678.csv"));
    } else {
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка"));
        QCOMPARE(MessageBoxes::shown().first().text,
                 QStringLiteral("Работа с ККТ КОРВЕЛ-%1Ф не поддерживается").arg(code));
        QVERIFY(!fake.opened);
        QVERIFY(window.deviceText().isEmpty());
    }
}

void TestMainWindow::platformFlagChoosesTables_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addRow("2.5") << false;
    QTest::addRow("5.0") << true;
}

void TestMainWindow::platformFlagChoosesTables()
{
    QFETCH(bool, platform50);
    FakeDriver fake;
    MainWindow window;
    connectDevice(window, fake, 72, platform50);
    QVERIFY(windowAction(window, "actionConnect")->isChecked());
    // Only a 5.0 device clears its tables.
    QCOMPARE(windowAction(window, "actionClear")->isEnabled(), platform50);
    QTabWidget *tabs = windowTabs(window);
    QCOMPARE(tabs->count(), platform50 ? 6 : 5);
    for (int i = 0; i < tabs->count(); ++i) {
        QVERIFY(windowModel(window, i));
        // Also ties each tab to its own model: two tables in swapped places would fail here.
        QCOMPARE(tabs->tabText(i), windowModel(window, i)->tableName());
    }
}

void TestMainWindow::cancelledPropertiesStoresSettings()
{
    FakeDriver fake;
    fake.settingsJson = QStringLiteral("{\"serial\":\"1\"}");
    // A nonzero result stands for a cancelled properties dialog, after which open is not called.
    fake.propertiesResult = 1;
    MainWindow window;
    windowAction(window, "actionConnect")->setChecked(true);
    window.onConnectTriggered(true);
    QVERIFY(!windowAction(window, "actionConnect")->isChecked());
    QVERIFY(!windowAction(window, "actionWrite")->isEnabled());
    // The second close belongs to the cancelled attempt itself, although nothing was opened.
    QCOMPARE(fake.callsMatching({"close", "show_properties", "open"}),
             (QStringList{"close()", "show_properties(0)", "close()"}));
    // Settings are kept even when the dialog was cancelled.
    QCOMPARE(storedValue("driverSettings"), fake.settingsJson);
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestMainWindow::driverErrorWhileConnecting()
{
    FakeDriver fake;
    fake.failAt("open", 2, "Порт недоступен");
    fake.settingsJson = QStringLiteral("{}");
    MainWindow window;
    windowAction(window, "actionConnect")->setChecked(true);
    window.onConnectTriggered(true);
    QVERIFY(!windowAction(window, "actionConnect")->isChecked());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // The device's words, without the driver's code in brackets.
    QCOMPARE(MessageBoxes::shown().first().text, QStringLiteral("Порт недоступен"));
    QCOMPARE(storedValue("driverSettings"), QStringLiteral("{}"));
    // The settings are read after the failure, which is why they are stored although open failed.
    QCOMPARE(fake.calls.last(), QStringLiteral("get_settings()"));
}

void TestMainWindow::disconnectKeepsTabsAndDisablesCommands()
{
    FakeDriver fake;
    MainWindow window;
    connectDevice(window, fake, 84, true);
    const int tabs = windowTabs(window)->count();
    QVERIFY(!window.deviceText().isEmpty());
    // Changed after the connect has stored the earlier text, so a store made by the disconnect
    // would be noticed below.
    fake.settingsJson = QStringLiteral("{\"changed\":true}");
    windowAction(window, "actionConnect")->setChecked(false);
    window.onConnectTriggered(false);
    QCOMPARE(fake.calls.last(), QStringLiteral("close()"));
    QCOMPARE(windowTabs(window)->count(), tabs);
    // The tables stay to be looked at; the device's name goes with it.
    QVERIFY(window.deviceText().isEmpty());
    for (const char *name : {"actionWrite", "actionClear", "actionOpen", "actionSave", "actionTools"})
        QVERIFY2(!windowAction(window, name)->isEnabled(), name);
    QVERIFY(!readButton(window)->isEnabled());
    QVERIFY(windowAction(window, "actionAbout")->isEnabled());
    // Only a connect attempt stores the driver's settings.
    QVERIFY(storedValue("driverSettings") != fake.settingsJson);
}

void TestMainWindow::connectExchangesOnWorker()
{
    FakeDriver fake;
    MainWindow window;
    // Run and cleared now, so that the check's own calls do not mix with those of the connect.
    QCoreApplication::processEvents(); // the start-up driver check
    fake.clearCalls();
    connectDevice(window, fake, 82, true);
    QVERIFY(windowAction(window, "actionConnect")->isChecked());
    for (const QString call : {"open()", "query_data()", "get_param_int(65544)", "read_model_flags()"})
        QVERIFY2(fake.calls.contains(call), qPrintable(call));
    // Only the driver's own dialog and its local state stay on the GUI thread.
    QCOMPARE(fake.callsOn(QThread::currentThread()),
             (QStringList{"close()", "show_properties(0)", "get_settings()"}));
}

void TestMainWindow::refusedConnectLeavesNoDevice_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("boxes");
    QTest::addRow("properties cancelled") << "properties" << 0;
    QTest::addRow("open failed") << "open" << 1;
    QTest::addRow("unsupported model") << "model" << 1;
    QTest::addRow("connect cancelled") << "cancel" << 0;
}

// Connects a 72 successfully, then tries again over that connection and has the second attempt
// refused in one of four ways. Whatever the reason, the outcome must be the same: connection
// closed, no device name, and the first device's six tables visible but locked.
void TestMainWindow::refusedConnectLeavesNoDevice()
{
    QFETCH(QString, refusal);
    QFETCH(int, boxes);
    FakeDriver fake;
    MainWindow window;
    window.show();
    connectDevice(window, fake, 72, true);
    QCOMPARE(window.deviceText(), QStringLiteral("КОРВЕЛ-72Ф №0012345678"));
    QVERIFY(window.tableView(0)->viewport()->isEnabled());

    // Differs from the first device's 72, so a new connect is really asked for; 85 below is a code
    // the window does not support.
    int code = 84;
    if (refusal == "properties")
        fake.propertiesResult = 1;
    else if (refusal == "open")
        fake.failAt("open", 2, "Порт недоступен");
    else if (refusal == "model")
        code = 85;
    // Shared between the worker, where query_data runs, and the timer on the GUI thread, hence
    // atomic.
    std::atomic_bool asking{false};
    std::atomic_bool canceled{false};
    QTimer poll;
    if (refusal == "cancel") {
        // The device is slow to answer; the user gives up in the dialog.
        fake.device = [&asking, &canceled](FakeDriver &, const QString &call) {
            if (call == "query_data")
                asking = true;
            // Holds the query until the cancel, at most 400 × 5 ms = 2 s, so the test still ends
            // if no dialog appears. For other calls the condition is false at once.
            for (int i = 0; call == "query_data" && !canceled && i < 400; ++i)
                QThread::msleep(5);
            return 0;
        };
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            // Waits until the dialog is up and the query has begun, so the cancel hits an exchange
            // in progress.
            if (!dialog || !asking)
                return;
            poll.stop();
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label"))->text(),
                     QStringLiteral("Подключение к ККТ…"));
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers synchronously: the dialog has handled Escape before the flag
            // releases the worker. In the other order the query might finish before the cancel.
            QApplication::sendEvent(dialog, &escape);
            canceled = true;
        });
        poll.start(10);
    }
    // Drops the first connect's calls, so the checks below concern the refused attempt alone.
    fake.clearCalls();
    connectDevice(window, fake, code, true);

    QVERIFY(!windowAction(window, "actionConnect")->isChecked());
    QVERIFY(!fake.opened);
    QCOMPARE(fake.callsMatching({"close", "open"}).last(), QStringLiteral("close()"));
    QVERIFY2(window.deviceText().isEmpty(), qPrintable(window.deviceText()));
    QCOMPARE(MessageBoxes::shown().size(), boxes);
    // A cancelled connect stops before the model flags are read.
    if (refusal == "cancel")
        QVERIFY(!fake.calls.contains("read_model_flags()"));
    // The earlier device's tables stay to be looked at, not to be worked on.
    QCOMPARE(windowTabs(window)->count(), 6);
    for (int i = 0; i < windowTabs(window)->count(); ++i) {
        QTableView *view = window.tableView(i);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!view->viewport()->isEnabled());
    }
    QVERIFY(!readButton(window)->isEnabled());
    QVERIFY(!windowAction(window, "actionWrite")->isEnabled());
}

void TestMainWindow::closeStoresLayoutAndQuantity()
{
    FakeDriver fake;
    {
        // Scoped so that the window is destroyed before the store is read and a second window is
        // built.
        MainWindow window;
        connectDevice(window, fake, 72, true);
        openTools(window, [](QDialog *tools, QSpinBox *spin) {
            QVERIFY(spin);
            spin->setValue(1234);
            tools->accept();
        });
        window.show();
        window.close();
    }
    // The skipped first match is the close() that begins every connect.
    QCOMPARE(fake.callsMatching({"is_opened", "close"}).mid(1), (QStringList{"is_opened()", "close()"}));
    const auto settings = SettingsStore::open();
    QVERIFY(!settings->value("geometry").toByteArray().isEmpty());
    QVERIFY(!settings->value("state").toByteArray().isEmpty());
    QCOMPARE(settings->value("quantity").toInt(), 1234);
    MainWindow again;
    QCOMPARE(quantityShown(again), 1234);
}

namespace {
// Counts what the settings dialog tells it.
class QuantityModel : public StubTableModel
{
public:
    // One entry per call, in order, so a missed call and a repeated one both show.
    QList<int> told;
    void setCommodityQuantity(int n) override { told << n; }
};
} // namespace

void TestMainWindow::toolsAcceptedTellsEveryModel_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("typed"); // 0: value left as it is
    QTest::addRow("accepted unchanged") << true << 0;
    QTest::addRow("accepted changed") << true << 2500;
    QTest::addRow("cancelled") << false << 2500;
}

void TestMainWindow::toolsAcceptedTellsEveryModel()
{
    QFETCH(bool, accept);
    QFETCH(int, typed);
    SettingsStore::open()->setValue("quantity", 700);
    FakeDriver fake;
    MainWindow window;
    QuantityModel *first = nullptr;
    QuantityModel *second = nullptr;
    // Set before connecting, which is when the window asks for its tables. The references hand the
    // models to the test, while the given parent owns them.
    window.setTableFactory([&first, &second](bool, QObject *parent) {
        first = new QuantityModel;
        second = new QuantityModel;
        first->setParent(parent);
        second->setParent(parent);
        return QVector<AbstractTableModel *>{first, second};
    });
    connectDevice(window, fake, 72, true);
    QVERIFY(first && second);
    // The 5.0 tables hear the stored value as they come.
    QCOMPARE(first->told, QList<int>{700});
    // Cleared so that what remains is what the dialog causes.
    first->told.clear();
    second->told.clear();
    openTools(window, [=](QDialog *tools, QSpinBox *spin) {
        // Its buttons say what they do.
        for (const QPushButton *button : tools->findChildren<QPushButton *>())
            QVERIFY(!button->text().isEmpty() && !button->toolTip().isEmpty());
        if (spin) {
            QCOMPARE(spin->value(), 700);
            // No number: every record.
            QCOMPARE(spin->minimum(), 0);
            QCOMPARE(spin->specialValueText(), QStringLiteral("все"));
            if (typed)
                spin->setValue(typed);
        }
        accept ? tools->accept() : tools->reject();
    });
    // Accepting 2500 gives 2500; accepting with 0 typed keeps the stored 700; cancelling 2500 also
    // leaves 700.
    const int expected = accept ? (typed ? typed : 700) : 700;
    // Opens and rejects the dialog once more before the lists are compared, so a tell on reject
    // would show there too.
    QCOMPARE(quantityShown(window), expected);
    // Accepting tells each model exactly once, even when the number has not changed.
    const QList<int> told = accept ? QList<int>{expected} : QList<int>{};
    QCOMPARE(first->told, told);
    QCOMPARE(second->told, told);
    // The store hears of it only when the window closes.
    QCOMPARE(SettingsStore::open()->value("quantity").toInt(), 700);
    window.close();
    QCOMPARE(SettingsStore::open()->value("quantity").toInt(), expected);
}

void TestMainWindow::toolsShowThePlatformsSettings_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addRow("5.0") << true;
    QTest::addRow("2.5") << false;
}

// «Настройки» opens while connected, over the window, with the settings of
// the connected device's platform only: a 2.5 goods base is read whole.
void TestMainWindow::toolsShowThePlatformsSettings()
{
    QFETCH(bool, platform50);
    FakeDriver fake;
    MainWindow window;
    connectDevice(window, fake, 72, platform50);
    window.show();
    QVERIFY(windowAction(window, "actionTools")->isEnabled());
    // Starts as the opposite of the expected value, so the test fails if the answer never runs.
    bool quantityVisible = !platform50;
    QWidget *parent = nullptr;
    openTools(window, [&](QDialog *tools, QSpinBox *spin) {
        QVERIFY(spin);
        // Read while the dialog is open, since a closed dialog's children do not count as visible.
        // The field exists for both platforms and is merely hidden for 2.5.
        quantityVisible = spin->isVisible();
        parent = tools->parentWidget();
        tools->reject();
    });
    QCOMPARE(quantityVisible, platform50);
    QCOMPARE(parent, &window);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
