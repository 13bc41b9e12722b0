/*
 * Drives a real main window over an emulated device and judges it by what a user would see:
 * actions, tabs, table rows and message boxes. One driver object serves the whole run, so each
 * test first sets it up through useDevice, then builds a window and connects it with
 * connectWindow, and cleanup closes the driver again. Settings, saved tables and the device's data
 * file live in one temporary directory. Message boxes and file dialogs are answered from scripts,
 * and a test then looks at the boxes that were shown.
 */
#include "app/mainwindow.h"
#include "core/settings/settingsstore.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"
#include "windowparts.h"

#include "core/csv/csvfile.h"
#include "core/table/abstracttablemodel.h"
#include "driver/driverhelpers.h"
#include "tablecells.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// The whole program against the emulated device, through the real loader:
// connection, the table set of each platform and the table operations.
class TestAppEmulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modelCodes_data();
    void modelCodes();
    void cancelledPropertiesStoresSettings();
    void tableSets_data();
    void tableSets();
    void platform50RoundTrip();
    void slowDeviceCanBeCancelled();
    void lostLinkDuringWriteIsOneBox_data();
    void lostLinkDuringWriteIsOneBox();
    void unwrittenEditsAskFirst_data();
    void unwrittenEditsAskFirst();

private:
    // Sets up the emulator and stores the same settings for the window, so it comes before
    // connectWindow. `linkLostAfter` is compared with the running count that exchanges() returns,
    // not with a count starting at this call; 0 is what the tests with a steady link pass.
    void useDevice(int code, const QString &platform, int delayMs = 0, int linkLostAfter = 0);
    // The number of calls the emulator has counted so far, used to place a link loss at a chosen
    // point.
    int exchanges() const;
    // Presses Escape in the first modal dialog whose line reads `text`.
    void escapeAt(QTimer &poll, const QString &text);
    // Connects through the emulator's properties dialog, answered with `accept`.
    void connectWindow(MainWindow &window, bool accept = true);
    // Reads every table, as F5 does.
    void readAll(MainWindow &window) { windowAction(window, "actionReadAll")->trigger(); }

    // Declared before the driver and so destroyed after it: the directory with the device's data
    // file outlives the driver. Between tests init() removes only settings.ini, so the other files
    // here carry over.
    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
};

// Runs once, before the first window exists. The override takes a bare pointer while `kdrv` keeps
// the ownership, so the object has to stay alive as long as a window may call the driver.
void TestAppEmulator::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

void TestAppEmulator::init()
{
    // Each test starts without stored settings. The result is ignored because the file does not
    // exist before the first test.
    QFile::remove(dir.filePath("settings.ini"));
    SettingsStore::useFile(dir.filePath("settings.ini"));
    // With no answers in the script, a box gets its default answer; tests that need another one
    // start a script of their own.
    MessageBoxes::startScript();
}

void TestAppEmulator::cleanup()
{
    MessageBoxes::stopScript();
    FileDialogs::stopScript();
    SettingsStore::useFile(QString());
    // The driver is shared, so it is closed here for the next test to start disconnected. A test
    // may end with the device closed already or its link lost, and an exception from closing must
    // not stop the run.
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

void TestAppEmulator::useDevice(int code, const QString &platform, int delayMs, int linkLostAfter)
{
    // The model code and the serial number come back in the window's device text: code 72 gives
    // «КОРВЕЛ-Ф72 №0072000000000042».
    const QJsonObject settings{{"modelCode", code},
                               {"platform", platform},
                               {"serialNumber", "0072000000000042"},
                               {"dataFile", dir.filePath("device.json")},
                               {"delayMs", delayMs},
                               {"linkLostAfter", linkLostAfter}};
    const QString json = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    driverApplySettings(*kdrv, json);
    // What the window applies at start, as after an earlier connection.
    SettingsStore::open()->setValue("driverSettings", json);
}

// The properties dialog blocks the call that opens it, so its answer has to be queued beforehand:
// the zero timer fires inside the dialog's own event loop. The function returns once the whole
// connection attempt is over, whether it succeeded or not.
void TestAppEmulator::connectWindow(MainWindow &window, bool accept)
{
    QTimer::singleShot(0, this, [accept] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A failed check returns from the lambda only; the test is marked as failed but the code
        // after the connection still runs.
        QVERIFY(dialog);
        accept ? dialog->accept() : dialog->reject();
    });
    // QAction::setChecked() emits toggled() but not triggered(), so the slot is called by hand,
    // after the check mark has the state a user's click would have given it.
    windowAction(window, "actionConnect")->setChecked(true);
    window.onConnectTriggered(true);
}

// A negative result means the setting could not be read. The run is aborted then, since a made-up
// count would put the link loss at the wrong call.
int TestAppEmulator::exchanges() const
{
    QString count;
    if (kdrv->get_single_setting(QStringLiteral("exchangeCount"), count) < 0)
        qFatal("The emulator does not count exchanges");
    return count.toInt();
}

// 71 and 85 lie just outside the lowest and highest accepted codes, so they test both ends of the
// range.
void TestAppEmulator::modelCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("72") << 72 << true;
    QTest::addRow("82") << 82 << true;
    QTest::addRow("84") << 84 << true;
    QTest::addRow("71") << 71 << false;
    QTest::addRow("85") << 85 << false;
}

// An accepted code leaves the action checked, the driver open and no box. A refused one must undo
// both states and show exactly one box that names the model.
void TestAppEmulator::modelCodes()
{
    QFETCH(int, code);
    QFETCH(bool, accepted);
    useDevice(code, "5.0");
    MainWindow window;
    connectWindow(window);
    QCOMPARE(windowAction(window, "actionConnect")->isChecked(), accepted);
    QCOMPARE(driverIsOpened(*kdrv), accepted);
    if (accepted) {
        QCOMPARE(window.deviceText(), QStringLiteral("КОРВЕЛ-Ф%1 №0072000000000042").arg(code));
        QVERIFY(MessageBoxes::shown().isEmpty());
    } else {
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().text,
                 QStringLiteral("Работа с ККТ КОРВЕЛ-Ф%1 не поддерживается").arg(code));
    }
    // Whichever way the connection went, the stored settings must still carry the code that was
    // tried, so that a refusal does not wipe them.
    const QJsonObject stored =
        QJsonDocument::fromJson(SettingsStore::open()->value("driverSettings").toString().toUtf8()).object();
    QCOMPARE(stored.value("modelCode").toInt(), code);
}

// Rejecting the properties dialog is not an error: the action goes back to unchecked, the driver
// stays closed and no box appears. The settings must survive it, which the serial number written
// by useDevice shows.
void TestAppEmulator::cancelledPropertiesStoresSettings()
{
    useDevice(72, "5.0");
    MainWindow window;
    connectWindow(window, false);
    QVERIFY(!windowAction(window, "actionConnect")->isChecked());
    QVERIFY(!driverIsOpened(*kdrv));
    const QString stored = SettingsStore::open()->value("driverSettings").toString();
    QVERIFY2(stored.contains("0072000000000042"), qPrintable(stored));
    QVERIFY(MessageBoxes::shown().isEmpty());
}

// The class names are listed in tab order, because the test compares whole lists; a table moved to
// another tab fails just as a missing one does.
void TestAppEmulator::tableSets_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("classes");
    QTest::addRow("2.5") << "2.5"
                         << QStringList{"Korvel25ModelCommodities", "Korvel25ModelUsers",
                                        "Korvel25ModelSettings", "Korvel25ModelSuppliers",
                                        "Korvel25ModelMeasurementUnits"};
    QTest::addRow("5.0") << "5.0" << QStringList{"Korvel50ModelCommodities",      "Korvel50ModelUsers",
                                                 "Korvel50ModelDefaultCommodity", "Korvel50ModelSuppliers",
                                                 "Korvel50ModelMeasurementUnits", "Korvel50ModelAgents"};
}

// Goes through one connection from start to end: the tabs appear, all tables are read, and the
// disconnection clears the device's traces but not the tables.
void TestAppEmulator::tableSets()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, classes);
    useDevice(82, platform);
    MainWindow window;
    connectWindow(window);
    QStringList got;
    for (AbstractTableModel *model : windowModels(window))
        got << QString::fromLatin1(model->metaObject()->className());
    QCOMPARE(got, classes);
    QCOMPARE(windowTabs(window)->count(), classes.size());
    // Clearing is offered for platform 5.0 alone.
    QCOMPARE(windowAction(window, "actionClear")->isEnabled(), platform == "5.0");

    // Every table reads from the emulated device without a word of complaint.
    readAll(window);
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    // Without this a read that brought nothing would pass as well, since it shows no box either.
    QVERIFY(windowModel(window, 0)->rowCount() > 0);
    // Rows just read match the device, so none of them may count as changed.
    for (AbstractTableModel *model : windowModels(window))
        QCOMPARE(model->writeStepCount(), 0);

    // Disconnecting keeps the tables on screen, but neither the device's
    // name nor the word on its last operation.
    window.statusBar()->showMessage(QStringLiteral("Записано строк: 1"));
    // The reverse of connectWindow, with no answer queued because disconnecting is expected to
    // open no dialog.
    windowAction(window, "actionConnect")->setChecked(false);
    window.onConnectTriggered(false);
    QCOMPARE(windowTabs(window)->count(), classes.size());
    QVERIFY(!readButton(window)->isEnabled());
    QVERIFY(window.deviceText().isEmpty());
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
}

// Follows one edit through the device and then through a file. Each half ends by comparing the
// values, so a loss in writing, reading, saving or opening shows up.
void TestAppEmulator::platform50RoundTrip()
{
    useDevice(72, "5.0");
    MainWindow window;
    connectWindow(window);
    readAll(window);
    QVERIFY(MessageBoxes::shown().isEmpty());
    // This pointer is good only until the next connection, which builds the tables anew; it is
    // fetched again below.
    AbstractTableModel *goods = windowModel(window, 0);
    const int goodsRows = goods->rowCount();
    QVERIFY(goodsRows > 0);

    // Edit a name and a price, write, reconnect, read again: the device kept both.
    QVERIFY(goods->setData(goods->index(0, 0), QStringLiteral("Сыр «Российский», 1 кг"), Qt::EditRole));
    QVERIFY(goods->setData(goods->index(0, 2), 123.45, Qt::EditRole));
    // Both edits are in row 0, and the write counts rows, not cells: two changed cells make one
    // step.
    QCOMPARE(goods->writeStepCount(), 1);
    window.onWriteTriggered();
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(goods->writeStepCount(), 0);
    // Connects again with the window still connected. The new table must start empty, otherwise
    // the values compared below could be left over from the edit instead of coming from the
    // device.
    connectWindow(window);
    QVERIFY(windowAction(window, "actionConnect")->isChecked());
    goods = windowModel(window, 0);
    QCOMPARE(goods->rowCount(), 0);
    readAll(window);
    QCOMPARE(goods->rowCount(), goodsRows);
    QCOMPARE(goods->data(goods->index(0, 0), Qt::DisplayRole).toString(),
             QStringLiteral("Сыр «Российский», 1 кг"));
    QCOMPARE(goods->data(goods->index(0, 2), Qt::EditRole).toDouble(), 123.45);

    // Save, then open the file again over what was read: the same rows,
    // nothing to write.
    const QString path = dir.filePath("tables.csv");
    // One path for each dialog, used in order: the first answers the save, the second the open.
    FileDialogs::startScript({path, path});
    window.onSaveTriggered();
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    const QList<QStringList> file = readCsvFile(path);
    QVERIFY(!file.isEmpty());
    // The file begins with the title of the goods table, a row with a single field.
    QCOMPARE(file.first(), QStringList{"Таблица товаров. 5.1"});
    window.onOpenTriggered();
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(goods->data(goods->index(0, 0), Qt::DisplayRole).toString(),
             QStringLiteral("Сыр «Российский», 1 кг"));
    for (AbstractTableModel *model : windowModels(window))
        QCOMPARE(model->writeStepCount(), 0);
}

// Two answers for four actions make eight rows. `says` is the part of the question that tells what
// this action would do to the edits, so it differs from action to action.
void TestAppEmulator::unwrittenEditsAskFirst_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("discard");
    QTest::addColumn<QString>("says");
    for (bool discard : {false, true}) {
        const char *answer = discard ? "Не записывать" : "Отмена";
        QTest::addRow("read, %s", answer) << "read" << discard << "Чтение заменит их значениями из ККТ";
        QTest::addRow("read goods, %s", answer) << "read goods" << discard << "Чтение заменит их";
        QTest::addRow("open, %s", answer) << "open" << discard << "Строки файла заменят их";
        QTest::addRow("clear, %s", answer) << "clear" << discard << "Очистка таблиц в ККТ их не сохранит";
    }
}

// Read, Open and Clear over unwritten edits ask first, as closing does:
// «Отмена» (the default) leaves the edits and does nothing, «Не записывать»
// drops them.
void TestAppEmulator::unwrittenEditsAskFirst()
{
    QFETCH(QString, action);
    QFETCH(bool, discard);
    QFETCH(QString, says);
    useDevice(72, "5.0");
    MainWindow window;
    connectWindow(window);
    readAll(window);
    // The backup is saved before the edit, so it holds the original price. Opening it later must
    // bring that price back, just as reading from the device does.
    const QString path = dir.filePath("backup.csv");
    FileDialogs::startScript({path});
    window.onSaveTriggered();
    AbstractTableModel *goods = windowModel(window, 0);
    // Kept for the last check: after the edits are dropped, the cell must hold this value again.
    const QVariant price = goods->data(goods->index(0, 2), Qt::EditRole);
    QVERIFY(goods->setData(goods->index(0, 2), 99.99, Qt::EditRole));
    // Forgets the boxes shown while connecting, reading and saving, so that the first box found
    // below belongs to the action under test.
    MessageBoxes::clearShown();
    // An empty list leaves the question to its default, which cancels; only the other case needs a
    // scripted answer.
    MessageBoxes::startScript(discard ? QList<QMessageBox::StandardButton>{QMessageBox::Discard}
                                      : QList<QMessageBox::StandardButton>{});

    if (action == QLatin1String("read")) {
        windowAction(window, "actionReadAll")->trigger();
    } else if (action == QLatin1String("read goods")) {
        windowAction(window, "actionReadGoods")->trigger();
    } else if (action == QLatin1String("open")) {
        // The save has used up the earlier path, so the open dialog needs a script of its own.
        FileDialogs::startScript({path});
        window.onOpenTriggered();
    } else {
        window.onClearTriggered();
    }
    const QList<MessageBoxes::Shown> boxes = MessageBoxes::shown();
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes.first().title, QStringLiteral("Изменения не записаны"));
    // One price was edited, so the box has to name the goods table with one changed row, followed
    // by the consequence of this action.
    QVERIFY2(boxes.first().text.contains(QStringLiteral("«Таблица товаров»: изменено строк: 1")) &&
                 boxes.first().text.contains(says),
             qPrintable(boxes.first().text));
    if (!discard) {
        // Cancelled: the edits stay.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(goods->data(goods->index(0, 2), Qt::EditRole), QVariant(99.99));
        QCOMPARE(goods->changedRowCount(), 1);
        return;
    }
    // «Не записывать» drops them at once, even when the clear's own question
    // is then answered with its default «Нет».
    QCOMPARE(boxes.size(), action == QLatin1String("clear") ? 2 : 1);
    // Holds for all four actions although the value comes from different places: the device after
    // a read, the backup after an open, the dropped edit itself when the clear is declined.
    QCOMPARE(goods->data(goods->index(0, 2), Qt::EditRole), price);
    QCOMPARE(goods->changedRowCount(), 0);
}

// The dialog appears somewhere inside a blocking call, so a timer looks for it again and again.
// Call this before that call. The lambda keeps a reference to `poll`, which must therefore outlive
// the search; `text` is copied.
void TestAppEmulator::escapeAt(QTimer &poll, const QString &text)
{
    // Lets one timer serve several searches: without this, the handler for the previous text would
    // still be connected and could answer too.
    disconnect(&poll, nullptr, this, nullptr);
    connect(&poll, &QTimer::timeout, this, [&poll, text] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // Other modal dialogs, such as the properties dialog that comes first when connecting,
        // have no label with this text and are left alone.
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text() == text) {
                // Stopped before the key is sent, so Escape is pressed once. A stopped timer is
                // also how the caller knows that the dialog did appear.
                poll.stop();
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(dialog, &escape);
                return;
            }
        }
    });
    // Much shorter than the 100 ms that the slow device takes for an exchange, so a dialog that
    // waits for one exchange is seen several times.
    poll.start(5);
}

void TestAppEmulator::slowDeviceCanBeCancelled()
{
    // Every exchange with this device takes a while: the dialogs show while
    // the worker waits for it, and the user can give up.
    useDevice(72, "5.0", 100);
    MainWindow window;
    window.show();
    QTimer poll;
    escapeAt(poll, QStringLiteral("Подключение к ККТ…"));
    connectWindow(window);
    // First proves that the dialog came up and was cancelled; the checks after it would also hold
    // for a connection that failed for another reason.
    QVERIFY(!poll.isActive());
    QVERIFY(!windowAction(window, "actionConnect")->isChecked());
    QVERIFY(!driverIsOpened(*kdrv));
    QVERIFY(window.deviceText().isEmpty());
    QVERIFY(windowModels(window).isEmpty());
    QVERIFY(MessageBoxes::shown().isEmpty());

    // The cancelled attempt must leave nothing behind that blocks a new one. The timer is stopped
    // now, so this connection runs to its end.
    connectWindow(window);
    QVERIFY(windowAction(window, "actionConnect")->isChecked());
    QCOMPARE(window.deviceText(), QStringLiteral("КОРВЕЛ-Ф72 №0072000000000042"));

    // Cancelled while the tables are being counted: nothing is read.
    escapeAt(poll, QStringLiteral("Подсчёт записей…"));
    readAll(window);
    QVERIFY(!poll.isActive());
    QCOMPARE(windowModel(window, 0)->rowCount(), 0);
    QCOMPARE(windowModel(window, 1)->rowCount(), 0);
    // Unlike a cancelled connection, a cancelled read is reported, in one box that says what was
    // not read.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY2(MessageBoxes::shown().first().text.contains("Не прочитаны"),
             qPrintable(MessageBoxes::shown().first().text));
}

QTEST_MAIN(TestAppEmulator)
void TestAppEmulator::lostLinkDuringWriteIsOneBox_data()
{
    // `after` is the number of calls the write still gets before the link drops: 0 fails its very
    // first call, and larger numbers let it get further. Two platforms with six positions make
    // twelve rows.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("after");
    for (const char *platform : {"5.0", "2.5"})
        for (int after : {0, 1, 2, 5, 12, 30})
            QTest::addRow("%s, link lost after %d calls", platform, after) << QString(platform) << after;
}

// The link drops somewhere in a write of several edited tables: the user sees
// one box saying so, whichever call it hit, and the rows not written stay changed.
void TestAppEmulator::lostLinkDuringWriteIsOneBox()
{
    // For the largest value, 30, the write has to need more than 30 calls, or no loss would happen
    // and no box would appear.
    QFETCH(QString, platform);
    QFETCH(int, after);
    useDevice(72, platform);
    MainWindow window;
    connectWindow(window);
    readAll(window);
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    editFewRows(windowModels(window));
    int changed = 0;
    for (const AbstractTableModel *model : windowModels(window))
        changed += model->changedRowCount();
    // Makes sure there is something to write; otherwise the write would have no reason to reach
    // the device.
    QVERIFY(changed > 0);

    // Applying the settings takes three calls of their own.
    useDevice(72, platform, 0, exchanges() + 3 + after);
    window.onWriteTriggered();
    // The edits repeat barcodes: the summary before the write comes first and
    // is answered with its default, «Записать».
    QList<MessageBoxes::Shown> boxes = MessageBoxes::shown();
    // The summary is optional, so it is taken out only when it is there; what remains must be the
    // single box about the link.
    if (!boxes.isEmpty() && boxes.first().title == QStringLiteral("Перед записью"))
        boxes.removeFirst();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("Нет связи с ККТ")), qPrintable(boxes.first().text));
    int left = 0;
    for (const AbstractTableModel *model : windowModels(window))
        left += model->changedRowCount();
    // Only a lower bound is checked, because the rows written before the loss no longer count as
    // changed and their number depends on where the link dropped.
    QVERIFY(left > 0);
}

#include "tst_appemulator.moc"
