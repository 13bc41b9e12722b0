#include "fakedriver.h"

#include "app/mainwindow.h"
#include "app/tableoperations.h"
#include "core/settings/settingsstore.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"

#include "stubtablemodel.h"
#include "windowparts.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <atomic>

namespace {

// A table with a given number of changed rows whose write succeeds or not.
// The write runs on the worker, the counting on the GUI thread.
class ChangedModel : public StubTableModel
{
public:
    ChangedModel(const QString &name, int changed) : name(name), changed(changed) {}

    QString name;
    std::atomic_int changed;
    bool writeResult = true;
    std::atomic_int writes{0};

    QString tableName() const override { return name; }
    int rowCount(const QModelIndex & = {}) const override { return 10; }
    bool isRowChanged(int row) const override { return row < changed; }
    int writeStepCount() override { return changed; }
    bool writeToDevice() override
    {
        ++writes;
        return writeResult;
    }
    void acceptChanges() override { changed = 0; }
};

} // namespace

// What the main window tells the user besides the tables: the question about
// unwritten rows, the status bar, the keys and menus, its size and names.
class TestMainWindowChrome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closeAsksAboutUnwrittenRows_data();
    void closeAsksAboutUnwrittenRows();
    void closeQuestionButtons();
    void disconnectAsksAboutUnwrittenRows_data();
    void disconnectAsksAboutUnwrittenRows();
    void shortcutsOnActions_data();
    void shortcutsOnActions();
    void menusOfferEveryCommand();
    void readMenuFollowsConnection();
    void sizesAndNames();
    void toolBarTextsOnlyWhenThereIsRoom();
    void toolBarKeepsItsLookOnConnect();

private:
    // A shown window with a table per number of changed rows, connected to
    // the fake device or connected and disconnected again.
    MainWindow *makeWindow(const QList<int> &changed, bool connected = true);
    void triggerConnect() { windowAction(*window, "actionConnect")->trigger(); }
    QAction *action(const char *name) const { return windowAction(*window, name); }
    ChangedModel *model(int i) const { return static_cast<ChangedModel *>(windowModel(*window, i)); }

    QTemporaryDir dir;
    FakeDriver *fake = nullptr;
    MainWindow *window = nullptr;
};

void TestMainWindowChrome::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestMainWindowChrome::init()
{
    QVERIFY(dir.isValid());
    QFile::remove(dir.filePath("settings.ini"));
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
    fake = new FakeDriver;
}

void TestMainWindowChrome::cleanup()
{
    delete window;
    window = nullptr;
    delete fake;
    fake = nullptr;
    MessageBoxes::stopScript();
    FileDialogs::stopScript();
    SettingsStore::useFile(QString());
}

MainWindow *TestMainWindowChrome::makeWindow(const QList<int> &changed, bool connected)
{
    window = new MainWindow;
    // The start-up driver check runs now, not inside the first write.
    QCoreApplication::processEvents();
    window->setTableFactory([changed](bool, QObject *parent) {
        const QStringList names{"Товары", "Пользователи", "Поставщики"};
        QVector<AbstractTableModel *> models;
        for (int i = 0; i < changed.size(); ++i) {
            // Unchanged until connected: a disconnect would ask about them.
            models << new ChangedModel(names.at(i), 0);
            models.last()->setParent(parent);
        }
        return models;
    });
    fake->params[KDRV_PARAM_MODEL_CODE] = 72;
    fake->params[KDRV_PARAM_MODEL_NAME] = QStringLiteral("КОРВЕЛ-Ф72");
    fake->params[KDRV_PARAM_SERIAL_NUMBER] = QStringLiteral("0072000000000042");
    triggerConnect();
    if (!connected)
        triggerConnect();
    for (int i = 0; i < changed.size(); ++i)
        model(i)->changed = changed.at(i);
    window->show();
    fake->clearCalls();
    return window;
}

void TestMainWindowChrome::closeAsksAboutUnwrittenRows_data()
{
    QTest::addColumn<QList<int>>("changed");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("answer"); // 0: none given, the default button
    QTest::addColumn<bool>("failWrite");
    QTest::addColumn<bool>("failCommit");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("closed");

    // A table that holds nothing read has no changes: the window just closes.
    QTest::addRow("no changes") << QList<int>{0, 0} << true << 0 << false << false << false << false << true;
    QTest::addRow("default is cancel")
        << QList<int>{3, 0} << true << 0 << false << false << true << false << false;
    QTest::addRow("cancel") << QList<int>{3, 0} << true << int(QMessageBox::Cancel) << false << false << true
                            << false << false;
    QTest::addRow("discard") << QList<int>{3, 0} << true << int(QMessageBox::Discard) << false << false
                             << true << false << true;
    QTest::addRow("write") << QList<int>{3, 2} << true << int(QMessageBox::Save) << false << false << true
                           << true << true;
    // A table that refused its rows keeps them changed: the window stays.
    QTest::addRow("write refused") << QList<int>{3, 2} << true << int(QMessageBox::Save) << true << false
                                   << true << true << false;
    // Every row went, but the device did not take them for good.
    QTest::addRow("commit failed") << QList<int>{3, 0} << true << int(QMessageBox::Save) << false << true
                                   << true << true << false;
    QTest::addRow("disconnected, discard")
        << QList<int>{0, 4} << false << int(QMessageBox::Discard) << false << false << true << false << true;
}

void TestMainWindowChrome::closeAsksAboutUnwrittenRows()
{
    QFETCH(QList<int>, changed);
    QFETCH(bool, connected);
    QFETCH(int, answer);
    QFETCH(bool, failWrite);
    QFETCH(bool, failCommit);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    QFETCH(bool, closed);

    makeWindow(changed, connected);
    model(changed.size() - 1)->writeResult = !failWrite;
    if (failCommit)
        fake->failAt("commit_settings", 5, "Нет связи");
    MessageBoxes::startScript(answer ? QList<QMessageBox::StandardButton>{QMessageBox::StandardButton(answer)}
                                     : QList<QMessageBox::StandardButton>{});
    // Closed from the keyboard.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);

    QCOMPARE(!window->isVisible(), closed);
    const QList<MessageBoxes::Shown> shown = MessageBoxes::shown();
    QCOMPARE(!shown.isEmpty(), asked);
    if (asked) {
        const MessageBoxes::Shown question = shown.first();
        QCOMPARE(question.title, QStringLiteral("Изменения не записаны"));
        for (int i = 0; i < changed.size(); ++i) {
            const QString line =
                QStringLiteral("«%1»: изменено строк: %2").arg(model(i)->name).arg(changed.at(i));
            QCOMPARE(question.text.contains(line), changed.at(i) > 0);
        }
        QCOMPARE(question.text.contains("записать их нельзя"), !connected);
    }
    QCOMPARE(model(0)->writes > 0, written);
    QCOMPARE(fake->callsMatching({"commit_settings"}).size(), written ? 1 : 0);
    if (failCommit)
        QCOMPARE(shown.last().text, QStringLiteral("Нет связи"));
    // Closing does not close the connection it keeps.
    QCOMPARE(fake->callsMatching({"is_opened"}).size(), closed ? 1 : 0);
}

void TestMainWindowChrome::closeQuestionButtons()
{
    makeWindow({1});
    MessageBoxes::stopScript();
    QStringList texts;
    QString defaultText;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        for (QAbstractButton *button : box->buttons())
            texts << button->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Escape keeps the window.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    window->close();
    texts.sort();
    QCOMPARE(texts, (QStringList{"Записать", "Не записывать", "Отмена"}));
    QCOMPARE(defaultText, QStringLiteral("Отмена"));
    QVERIFY(window->isVisible());
    QCOMPARE(model(0)->writes.load(), 0);
}

void TestMainWindowChrome::disconnectAsksAboutUnwrittenRows_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("disconnected");
    QTest::addColumn<bool>("written");
    QTest::addRow("cancel") << int(QMessageBox::Cancel) << false << false;
    QTest::addRow("discard") << int(QMessageBox::Discard) << true << false;
    QTest::addRow("write") << int(QMessageBox::Save) << true << true;
}

void TestMainWindowChrome::disconnectAsksAboutUnwrittenRows()
{
    QFETCH(int, answer);
    QFETCH(bool, disconnected);
    QFETCH(bool, written);
    makeWindow({0, 5});
    MessageBoxes::startScript({QMessageBox::StandardButton(answer)});
    triggerConnect();

    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains("перед отключением от ККТ"));
    QCOMPARE(action("actionConnect")->isChecked(), !disconnected);
    QCOMPARE(action("actionWrite")->isEnabled(), !disconnected);
    QCOMPARE(fake->callsMatching({"close"}).size(), disconnected ? 1 : 0);
    QCOMPARE(model(1)->writes > 0, written);
    // The device took the rows before the connection went.
    if (written)
        QCOMPARE(fake->callsMatching({"commit_settings", "close"}),
                 (QStringList{"commit_settings()", "close()"}));
}

void TestMainWindowChrome::shortcutsOnActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addRow("open") << "actionOpen" << QKeySequence("Ctrl+O");
    QTest::addRow("save") << "actionSave" << QKeySequence("Ctrl+S");
    QTest::addRow("read all") << "actionReadAll" << QKeySequence("F5");
    // Not a key hit by accident, and not Ctrl+Enter, which fills a selection.
    QTest::addRow("write") << "actionWrite" << QKeySequence("Ctrl+Shift+W");
    QTest::addRow("quit") << "actionQuit" << QKeySequence("Ctrl+Q");
}

void TestMainWindowChrome::shortcutsOnActions()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);
    makeWindow({});
    auto *found = window->findChild<QAction *>(action);
    QVERIFY(found);
    QCOMPARE(found->shortcut(), keys);
    // The tool tip of the button (or of the read button for its menu) names the keys.
    QAction *tipped = action == "actionReadAll" ? windowAction(*window, "actionRead") : found;
    QVERIFY2(tipped->toolTip().contains(keys.toString(QKeySequence::NativeText)),
             qPrintable(tipped->toolTip()));
}

void TestMainWindowChrome::menusOfferEveryCommand()
{
    makeWindow({});
    QStringList titles;
    QList<QAction *> reachable;
    for (QAction *menuAction : window->menuBar()->actions()) {
        titles << menuAction->text();
        QVERIFY(menuAction->menu());
        for (QAction *action : menuAction->menu()->actions()) {
            reachable << action;
            if (action->menu())
                reachable += action->menu()->actions();
        }
    }
    QCOMPARE(titles, (QStringList{"&Файл", "&Правка", "&ККТ", "&Справка"}));
    for (const char *command :
         {"actionConnect", "actionReadAll", "actionReadGoods", "actionReadOthers", "actionWrite",
          "actionClear", "actionOpen", "actionSave", "actionTools", "actionAbout", "actionQuit"})
        QVERIFY2(reachable.contains(action(command)), command);
    // The read button opens the same three reads.
    QCOMPARE(
        readButton(*window)->defaultAction()->menu()->actions(),
        (QList<QAction *>{action("actionReadAll"), action("actionReadGoods"), action("actionReadOthers")}));
    QCOMPARE(readButton(*window)->popupMode(), QToolButton::InstantPopup);
}

void TestMainWindowChrome::readMenuFollowsConnection()
{
    makeWindow({}, false);
    for (const char *read : {"actionReadAll", "actionReadGoods", "actionReadOthers"})
        QVERIFY(!action(read)->isEnabled());
    // F5 does nothing while disconnected.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F5);
    QVERIFY(!QApplication::activeModalWidget());
    triggerConnect();
    for (const char *read : {"actionReadAll", "actionReadGoods", "actionReadOthers"})
        QVERIFY(action(read)->isEnabled());
    QVERIFY(readButton(*window)->isEnabled());
}

void TestMainWindowChrome::sizesAndNames()
{
    makeWindow({});
    QCOMPARE(window->windowTitle(), QStringLiteral("Лемрис"));
    QCOMPARE(windowToolBar(*window)->windowTitle(), QStringLiteral("Панель инструментов"));
    QVERIFY(window->minimumWidth() >= 700);
    QVERIFY(window->minimumHeight() >= 400);
    // No stored geometry: a first size within the screen (this one is small), centred.
    const QRect available = window->screen()->availableGeometry();
    QVERIFY(window->width() >= window->minimumWidth());
    QVERIFY(window->height() >= window->minimumHeight());
    QVERIFY2(available.contains(window->geometry()),
             qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
    QVERIFY((window->geometry().center() - available.center()).manhattanLength() <= 2);
    window->resize(100, 100);
    QCOMPARE(window->size(), window->minimumSize());

    // A stored geometry wins over the first size.
    window->resize(900, 500);
    window->close();
    MainWindow again;
    QCOMPARE(again.size(), QSize(900, 500));
}

void TestMainWindowChrome::toolBarTextsOnlyWhenThereIsRoom()
{
    makeWindow({}, false);
    QToolBar *bar = windowToolBar(*window);
    window->resize(2000, 800);
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(readButton(*window)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(readButton(*window)->text(), QStringLiteral("Прочитать"));
    // Narrow: texts under the icons or no texts, but every button fits, none
    // is pushed into the bar's overflow menu, the device's name in it too.
    triggerConnect();
    QCOMPARE(window->deviceText(), QStringLiteral("КОРВЕЛ-Ф72 №0072000000000042"));
    window->resize(window->minimumSize());
    QVERIFY(bar->toolButtonStyle() != Qt::ToolButtonTextBesideIcon);
    QVERIFY(bar->sizeHint().width() <= window->width());
    window->resize(2000, 800);
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

// Connecting puts the device's name in the tool bar: the buttons keep the
// look they had in a window of the same width, whatever the width.
void TestMainWindowChrome::toolBarKeepsItsLookOnConnect()
{
    makeWindow({}, false);
    QToolBar *bar = windowToolBar(*window);
    for (int width = window->minimumWidth(); width <= 2000; width += 50) {
        window->resize(width, 600);
        const Qt::ToolButtonStyle disconnected = bar->toolButtonStyle();
        triggerConnect();
        QVERIFY(!window->deviceText().isEmpty());
        QVERIFY2(bar->toolButtonStyle() == disconnected, qPrintable(QString::number(width)));
        // Every button, the read button with its menu too, in the bar's one look.
        for (QToolButton *button : bar->findChildren<QToolButton *>()) {
            if (button->isVisible() && button->defaultAction())
                QCOMPARE(button->toolButtonStyle(), disconnected);
        }
        QVERIFY(bar->sizeHint().width() <= window->width());
        triggerConnect();
    }
}

QTEST_MAIN(TestMainWindowChrome)
#include "tst_mainwindowchrome.moc"
