/*
 * Checks the message box that shows a long list of lines: its size, its answers, the saved file
 * and the choice between it and a plain box. A test sets a handler, then calls ask or askText; the
 * handler receives the box, inspects it or presses its buttons, and the call returns the answer.
 * Where a script of MessageBoxes or FileDialogs is started, it stands in for the plain box or the
 * file dialog. Handlers and scripts outlast the call, so cleanup takes them down after each test.
 */
#include "grid/filedialogs.h"
#include "grid/listbox.h"
#include "grid/messageboxes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/settingsstore.h"

namespace {

// Numbered from 1 and the same on each call, so tests call it again to get the expected lines.
QStringList manyLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Таблица товаров: строка %1, столбец «Штрихкод»: «4,60785E+12» — не число")
                     .arg(i);
    return lines;
}

// Finds the first button at any depth whose text matches exactly, an ellipsis included. Returns
// null if there is none, which callers must check before clicking.
QPushButton *buttonNamed(ListBox &box, const QString &text)
{
    for (QPushButton *button : box.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The box for long lists: it fits the screen whatever it lists, its buttons
// in sight, the lines in a list that scrolls, saved to a file on request.
class TestListBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void answersItsButtons_data();
    void answersItsButtons();
    void savesTheList();
    void scriptedAsOneText();
    void shortTextStaysAPlainBox();

private:
    // Holds the settings file and the saved list, and is deleted with the test object.
    QTemporaryDir dir;
};

void TestListBox::initTestCase()
{
    // The default locale is process-wide, so setting it once before the first test serves them
    // all, whatever the machine uses.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestListBox::init()
{
    // Runs before each test and each data row, keeping the settings in the temporary directory.
    SettingsStore::useFile(dir.filePath("settings.ini"));
}

void TestListBox::cleanup()
{
    // Qt Test calls cleanup after a failed test too. The handlers capture locals of their test by
    // reference, so one left in place would use variables that are gone.
    ListBox::setTestHandler({});
    MessageBoxes::stopScript();
    FileDialogs::stopScript();
    SettingsStore::useFile(QString());
}

void TestListBox::fitsTheScreen_data()
{
    QTest::addColumn<int>("lines");
    QTest::addRow("a few lines") << 3;
    QTest::addRow("thousands of lines") << 5000;
}

void TestListBox::fitsTheScreen()
{
    QFETCH(int, lines);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget parent;
    parent.resize(760, 460);
    parent.show();
    // Shows that the handler ran at all; without it a box that never opened could pass on its
    // answer alone.
    bool seen = false;
    ListBox::setTestHandler([&](ListBox &box) {
        seen = true;
        // Sizes and positions are only worth checking once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Within the screen, its buttons inside it.
        QVERIFY2(box.height() <= screen.height() && box.width() <= screen.width(),
                 qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
        QVERIFY(screen.contains(box.frameGeometry().topLeft()));
        auto *buttons = box.findChild<QDialogButtonBox *>();
        // The button box may sit inside another widget, so its corner is mapped to the box's
        // coordinates before the comparison.
        QVERIFY(box.rect().contains(QRect(buttons->mapTo(&box, QPoint(0, 0)), buttons->size())));
        // The lines are in a list of their own, every one of them.
        auto *list = box.findChild<QListView *>(QStringLiteral("lvLines"));
        QCOMPARE(list->model()->rowCount(), lines);
        // More than three text lines must stay visible, so the list is not squeezed out to make
        // the box fit.
        QVERIFY(list->height() > list->fontMetrics().height() * 3);
        // 100 only tells the two data rows apart: 3 lines must fit without scrolling, 5000 must
        // scroll.
        QCOMPARE(list->verticalScrollBar()->maximum() > 0, lines > 100);
        QVERIFY(box.findChild<QLabel *>(QStringLiteral("lbQuestion"))->isVisible());
        // Closes the box, and ask then returns Cancel.
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    const auto answer = ListBox::ask(&parent, QMessageBox::Warning, QStringLiteral("Строки с ошибками"),
                                     QStringLiteral("В файле есть строки, которые таблицы не могут принять:"),
                                     manyLines(lines), QStringLiteral("Открыть остальное?"),
                                     QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel,
                                     {{QMessageBox::Open, QStringLiteral("Открыть остальное")}});
    QVERIFY(seen);
    QCOMPARE(answer, QMessageBox::Cancel);
}

void TestListBox::answersItsButtons_data()
{
    QTest::addColumn<QString>("press"); // a button's text, or a key
    QTest::addColumn<int>("answer");
    QTest::addRow("Открыть остальное") << "Открыть остальное" << int(QMessageBox::Open);
    QTest::addRow("Отмена") << "Отмена" << int(QMessageBox::Cancel);
    // Cancel is passed as the default button, so Enter and Escape give the same answer here.
    QTest::addRow("Enter takes the default") << "Enter" << int(QMessageBox::Cancel);
    QTest::addRow("Escape cancels") << "Escape" << int(QMessageBox::Cancel);
}

void TestListBox::answersItsButtons()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    ListBox::setTestHandler([&](ListBox &box) {
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (press == "Enter" || press == "Escape") {
            box.activateWindow();
            // The key goes to the widget that has the focus, as it would for a user, or to the box
            // if none has it.
            QWidget *focus = box.focusWidget() ? box.focusWidget() : &box;
            QTest::keyClick(focus, press == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
        } else {
            QPushButton *button = buttonNamed(box, press);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Each of the four ways must close the box.
        QVERIFY(!box.isVisible());
    });
    // The answer is cast because QCOMPARE needs both sides of one type and the data column is an
    // int.
    QCOMPARE(
        int(ListBox::ask(nullptr, QMessageBox::Warning, QStringLiteral("Строки"), QStringLiteral("Строки:"),
                         manyLines(40), QString(), QMessageBox::Open | QMessageBox::Cancel,
                         QMessageBox::Cancel, {{QMessageBox::Open, QStringLiteral("Открыть остальное")}})),
        answer);
}

void TestListBox::savesTheList()
{
    const QString path = dir.filePath("список.txt");
    // Gives the path that the save dialog will return.
    FileDialogs::startScript({path});
    ListBox::setTestHandler([&](ListBox &box) {
        QPushButton *save = buttonNamed(box, QStringLiteral("Сохранить список…"));
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
        // Saving keeps the box open, and says where the list went.
        QVERIFY(box.isVisible());
        QVERIFY(box.findChild<QLabel *>(QStringLiteral("lbSaved"))
                    ->text()
                    .contains(QStringLiteral("список.txt")));
        // Saving left the box open, so it still has to be closed for ask to return.
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    ListBox::ask(nullptr, QMessageBox::Warning, QStringLiteral("Строки с ошибками"),
                 QStringLiteral("Строки, которые таблицы не могут принять:"), manyLines(3000));
    QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("Сохранить список"));
    // Named after the box.
    QVERIFY2(FileDialogs::lastProposal().endsWith(QStringLiteral("/Строки с ошибками.txt")),
             qPrintable(FileDialogs::lastProposal()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8, marked for Notepad
    // Skips the three bytes of the mark and drops carriage returns, so either style of line ending
    // passes.
    const QStringList lines =
        QString::fromUtf8(bytes.mid(3)).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    // The file starts with the title, a blank line, the text and another blank line, so the list
    // begins at index 4.
    QCOMPARE(lines.mid(0, 4),
             (QStringList{"Строки с ошибками", "", "Строки, которые таблицы не могут принять:", ""}));
    QCOMPARE(lines.mid(4, 3000), manyLines(3000));
}

void TestListBox::scriptedAsOneText()
{
    // With a script running and no handler set, the box is answered by the script and noted as one
    // message.
    MessageBoxes::startScript({QMessageBox::Open});
    const auto answer =
        ListBox::ask(nullptr, QMessageBox::Warning, QStringLiteral("Строки с ошибками"),
                     QStringLiteral("Строки:"), manyLines(2), QStringLiteral("Открыть остальное?"),
                     QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel);
    QCOMPARE(answer, QMessageBox::Open);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // One line break separates the text from its lines, while a blank line sets off the question.
    QCOMPARE(MessageBoxes::shown().first().text, QStringLiteral("Строки:\n") + manyLines(2).join('\n') +
                                                     QStringLiteral("\n\nОткрыть остальное?"));
}

void TestListBox::shortTextStaysAPlainBox()
{
    // A short text is a message box as any other; a long one becomes a list
    // under its first paragraph.
    int lists = 0;
    QStringList listed;
    QString intro;
    // Called for list boxes only, so the counter stays 0 for a plain one.
    ListBox::setTestHandler([&](ListBox &box) {
        ++lists;
        listed = box.lines();
        intro = box.findChild<QLabel *>(QStringLiteral("lbText"))->text();
    });
    // Handler and script are both active here. The short text goes to the script, the long one to
    // the handler, which is why shown stays at one message.
    MessageBoxes::startScript();
    ListBox::askText(nullptr, QMessageBox::Warning, QStringLiteral("Внимание"),
                     QStringLiteral("Одна строка."));
    QCOMPARE(lists, 0);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // The blank line ends the first paragraph: what precedes it becomes the label, and the 40
    // lines after it become the list.
    const QString text = QStringLiteral("Раздел пропущен (40):\n\n") + manyLines(40).join('\n');
    ListBox::askText(nullptr, QMessageBox::Warning, QStringLiteral("Внимание"), text);
    QCOMPARE(lists, 1);
    QCOMPARE(intro, QStringLiteral("Раздел пропущен (40):"));
    QCOMPARE(listed, manyLines(40));
    QCOMPARE(MessageBoxes::shown().size(), 1);
}

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
