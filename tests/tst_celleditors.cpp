#include "emulatedgrid.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"

#include "core/csv/tsvcodec.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/table/abstracttablemodel.h"
#include "grid/delegates/editorrefusal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QtTest>

#include <memory>

// The grid's cell editors as the user meets them, in the real view over the
// tables read from the emulated device, driven by key events: opening and
// leaving them, prices typed in the locale's form, lists, check boxes, and
// what an editor refuses, said beside the cell.
class TestCellEditors : public QObject, private EmulatedGrid
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decimalSeparators_data();
    void decimalSeparators();
    void priceTypedAfterF2_data();
    void priceTypedAfterF2();
    void refusedInput();
    void openingAndLeavingEditors();
    void listEditorByKeyboard();
    void spaceTogglesCheck_data();
    void spaceTogglesCheck();
    void listEditorEscapeAndWheel();
    void oneRuleForTypingAndPasting_data();
    void oneRuleForTypingAndPasting();
    void unheldCharacterKeepsEditor();
};

void TestCellEditors::initTestCase()
{
    startTestCase();
}

void TestCellEditors::init()
{
    startTest();
}

void TestCellEditors::cleanup()
{
    endTest();
}

void TestCellEditors::decimalSeparators_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("refused"); // a key was refused last: Enter stays once
    for (bool platform50 : {false, true}) {
        const char *platform = platform50 ? "5.0" : "2.5";
        QTest::addRow("%s dot", platform) << platform50 << QStringLiteral("73.25") << 73.25 << false;
        QTest::addRow("%s comma", platform) << platform50 << QStringLiteral("73,25") << 73.25 << false;
        QTest::addRow("%s whole", platform) << platform50 << QStringLiteral("96") << 96.0 << false;
        QTest::addRow("%s junk between", platform)
            << platform50 << QStringLiteral("7a3.2,5") << 73.25 << false;
        QTest::addRow("%s junk after", platform) << platform50 << QStringLiteral("73,25р") << 73.25 << true;
        // Digits grouped as the locale writes them, by any of its spaces.
        QTest::addRow("%s grouped", platform) << platform50 << QStringLiteral("1 234,5") << 1234.5 << false;
        QTest::addRow("%s grouped no-break", platform)
            << platform50 << QStringLiteral("1\u00A0234,50") << 1234.5 << false;
        QTest::addRow("%s grouped narrow", platform)
            << platform50 << QStringLiteral("12\u202F345") << 12345.0 << false;
        QTest::addRow("%s third decimal", platform) << platform50 << QStringLiteral("0,999") << 0.99 << true;
    }
}

// In a Russian locale, "." and "," both separate the kopecks; the cell and
// its editor show the price as the locale writes it ("83,00").
void TestCellEditors::decimalSeparators()
{
    QFETCH(bool, platform50);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(bool, refused);

    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    const int price = 2;
    const QModelIndex cell = goods->index(0, price);
    const QString held = cell.data(Qt::DisplayRole).toString(); // the tables' own "96.50"
    QVERIFY2(held.contains(QLatin1Char('.')), qPrintable(held));
    QString shown = held;
    shown.replace(QLatin1Char('.'), QLatin1Char(','));
    QCOMPARE(shownText(*view, cell), shown);

    view->setCurrentIndex(cell);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), shown);

    press(Qt::Key_Escape);
    type(typed);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QVERIFY2(!editor->text().contains(QLatin1Char('.')), qPrintable(editor->text()));
    press(Qt::Key_Return);
    if (refused) {
        // What the editor holds is not what was typed: said beside the cell.
        QVERIFY(view->isEditing());
        QVERIFY(EditorRefusal::of(editor));
        QVERIFY(EditorRefusal::of(editor)->text().startsWith(QStringLiteral("Не принято: ")));
        press(Qt::Key_Return);
    }
    QVERIFY(!view->isEditing());
    QCOMPARE(cell.data(Qt::EditRole).toDouble(), stored);
    QCOMPARE(view->currentIndex(), goods->index(1, price));
}

// F2 shows «83,00» with the caret after it: digits there cannot join the
// value (three decimals), so the user is typing a new one, as a key typed on
// the cell does. A key refused all the same is said beside the cell, with
// its reason and the range, and Enter right after it does not leave.
void TestCellEditors::priceTypedAfterF2_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::newRow("2.5") << false;
    QTest::newRow("5.0") << true;
}

void TestCellEditors::priceTypedAfterF2()
{
    QFETCH(bool, platform50);
    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    const QModelIndex price = goods->index(0, 2);
    QVERIFY(goods->setData(price, 83.0, Qt::EditRole));
    QCOMPARE(shownText(*view, price), QStringLiteral("83,00"));

    view->setCurrentIndex(price);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("83,00"));
    QCOMPARE(editor->cursorPosition(), 5);
    type(QStringLiteral("83,50"));
    QCOMPARE(editor->text(), QStringLiteral("83,50"));
    QVERIFY(!EditorRefusal::of(editor));
    press(Qt::Key_Return);
    QVERIFY(!view->isEditing());
    QCOMPARE(price.data(Qt::EditRole).toDouble(), 83.5);
    QCOMPARE(view->currentIndex(), goods->index(1, 2));

    // A key no price takes: refused, said beside the cell where the eye is.
    view->setCurrentIndex(price);
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    type(QStringLiteral("x"));
    QCOMPARE(editor->text(), QStringLiteral("83,50"));
    EditorRefusal *said = EditorRefusal::of(editor);
    QVERIFY(said);
    const QString range = QStringLiteral("от 0,00 до %1").arg(QLocale().toString(10995116277.75, 'f', 2));
    QVERIFY2(said->text().startsWith(QStringLiteral("Не принято: символ «x»")) &&
                 said->text().contains(range) && said->text().endsWith(QLatin1Char('.')),
             qPrintable(said->text()));
    const QRect cell(editor->mapTo(view->window(), QPoint(0, 0)), editor->size());
    QVERIFY(!said->geometry().intersects(cell));
    QVERIFY(view->window()->rect().contains(said->geometry()));
    // Beside the cell: touching it on one side.
    QVERIFY(said->geometry().adjusted(-2, -2, 2, 2).intersects(cell));
    press(Qt::Key_Return);
    QVERIFY(view->isEditing());
    QVERIFY(EditorRefusal::of(editor));
    press(Qt::Key_Escape);
    QVERIFY(!view->isEditing());
    QVERIFY(!said->isVisible());
    QCOMPARE(price.data(Qt::EditRole).toDouble(), 83.5);

    // Typed over, the refusal goes.
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    type(QStringLiteral("x"));
    QVERIFY(EditorRefusal::of(editor));
    press(Qt::Key_Backspace);
    QVERIFY(!EditorRefusal::of(editor));
    press(Qt::Key_Escape);
}

// What is not a value of the column is not committed, and says why.
void TestCellEditors::refusedInput()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex department = goods->index(0, Korvel50ModelCommodities::Department);
    const QVariant before = department.data(Qt::EditRole);

    view->setCurrentIndex(department);
    type(QStringLiteral("9")); // above 5: refused as typed
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), before.toString());
    editor->selectAll();
    type(QStringLiteral("0")); // below 1: can be typed, not committed
    QCOMPARE(editor->text(), QStringLiteral("0"));
    for (int key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Down}) {
        press(key);
        QVERIFY(view->isEditing());
        QCOMPARE(view->currentIndex(), department);
        QVERIFY(EditorRefusal::of(editor));
        QVERIFY2(EditorRefusal::of(editor)->text().contains(QStringLiteral("от 1 до 5")),
                 qPrintable(EditorRefusal::of(editor)->text()));
    }
    press(Qt::Key_Escape);
    QVERIFY(!view->isEditing());
    QCOMPARE(department.data(Qt::EditRole), before);

    // The largest price takes no more digits.
    const QModelIndex price = goods->index(0, Korvel50ModelCommodities::Price);
    view->setCurrentIndex(price);
    type(QStringLiteral("109951162777"));
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("10995116277"));
    // Enter right after the refused digit says why once more; again, it takes the value.
    press(Qt::Key_Return);
    QVERIFY(view->isEditing());
    QVERIFY(EditorRefusal::of(editor));
    press(Qt::Key_Return);
    QVERIFY(!view->isEditing());
    QCOMPARE(price.data(Qt::EditRole).toDouble(), 10995116277.0);
    QCOMPARE(goods->writeStepCount(), 1);
}

void TestCellEditors::openingAndLeavingEditors()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex name = goods->index(0, Korvel50ModelCommodities::Name);
    const QString before = name.data(Qt::EditRole).toString();
    QVERIFY(!before.isEmpty());

    // F2 shows the value; Escape leaves it as it was.
    view->setCurrentIndex(name);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), before);
    // The caret at the end, nothing selected: typing goes on with the value.
    QVERIFY(!editor->hasSelectedText());
    QCOMPARE(editor->cursorPosition(), before.size());
    type(QStringLiteral("xyz"));
    QCOMPARE(editor->text(), before + QStringLiteral("xyz"));
    press(Qt::Key_Escape);
    QVERIFY(!view->isEditing());
    QCOMPARE(name.data(Qt::EditRole).toString(), before);
    QCOMPARE(view->currentIndex(), name);

    // Enter opens the editor too; in it, the arrows are the text's.
    press(Qt::Key_Return);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    press(Qt::Key_Escape);

    // A typed character replaces the value, as in a spreadsheet; Enter
    // commits and moves down.
    type(QStringLiteral("Хлеб"));
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Хлеб"));
    press(Qt::Key_Return);
    QCOMPARE(name.data(Qt::EditRole).toString(), QStringLiteral("Хлеб"));
    QCOMPARE(view->currentIndex(), goods->index(1, Korvel50ModelCommodities::Name));
    QVERIFY(!view->isEditing());

    // Tab commits and moves right without opening the next editor.
    type(QStringLiteral("Молоко"));
    press(Qt::Key_Tab);
    QCOMPARE(goods->index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("Молоко"));
    QCOMPARE(view->currentIndex(), goods->index(1, Korvel50ModelCommodities::Barcode));
    QVERIFY(!view->isEditing());

    // A double click opens the editor.
    const QRect rect = view->visualRect(goods->index(2, Korvel50ModelCommodities::Barcode));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QVERIFY(!view->isEditing());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QVERIFY(qobject_cast<QLineEdit *>(openEditor(*view)));
    press(Qt::Key_Escape);
    QCOMPARE(goods->writeStepCount(), 2);
}

void TestCellEditors::listEditorByKeyboard()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex method = goods->index(0, Korvel50ModelCommodities::PaymentMethod);
    const QVariant before = method.data(Qt::EditRole);
    QVERIFY(before != QVariant(qint64(3)));

    // A typed character picks the entry starting with it; Enter stores it.
    view->setCurrentIndex(method);
    type(QStringLiteral("а"));
    auto *combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("Аванс"));
    QVERIFY(!combo->view()->isVisible());
    // Up and Down show the list instead of stepping through it unseen.
    press(Qt::Key_Down);
    QVERIFY(combo->view()->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("Аванс"));
    combo->hidePopup();
    press(Qt::Key_Return);
    QCOMPARE(method.data(Qt::EditRole), QVariant(qint64(3)));
    QCOMPARE(view->currentIndex(), goods->index(1, Korvel50ModelCommodities::PaymentMethod));

    // No entry starts with it: the list opens, nothing is chosen.
    const QModelIndex next = view->currentIndex();
    const QVariant nextBefore = next.data(Qt::EditRole);
    type(QStringLiteral("я"));
    combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QVERIFY(combo->view()->isVisible());
    // Escape closes the list and the editor at once.
    press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!view->isEditing());
    QCOMPARE(next.data(Qt::EditRole), nextBefore);

    // F2 opens the list at once; picking an entry stores it.
    press(Qt::Key_F2);
    combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QVERIFY(combo->view()->isVisible());
    const qint64 wanted = nextBefore.toLongLong() == 2 ? 1 : 2;
    combo->view()->setCurrentIndex(combo->view()->model()->index(combo->findData(wanted), 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(next.data(Qt::EditRole), QVariant(wanted));
    QVERIFY(!view->isEditing());
}

void TestCellEditors::spaceTogglesCheck_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addRow("2.5") << false;
    QTest::addRow("5.0") << true;
}

void TestCellEditors::spaceTogglesCheck()
{
    QFETCH(bool, platform50);
    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    int column = -1;
    for (int c = 0; c < goods->columnCount() && column < 0; ++c) {
        if (goods->flags(goods->index(0, c)) & Qt::ItemIsUserCheckable)
            column = c;
    }
    QVERIFY(column >= 0);
    const QModelIndex check = goods->index(0, column);
    const int before = check.data(Qt::CheckStateRole).toInt();
    view->setCurrentIndex(check);
    press(Qt::Key_Space);
    QCOMPARE(check.data(Qt::CheckStateRole).toInt(),
             before == Qt::Checked ? int(Qt::Unchecked) : int(Qt::Checked));
    QVERIFY(!view->isEditing());
    press(Qt::Key_Space);
    QCOMPARE(check.data(Qt::CheckStateRole).toInt(), before);
}

// Escape in an open list closes it and the editor, with the value as it
// was; the wheel never picks from a closed list.
void TestCellEditors::listEditorEscapeAndWheel()
{
    using M = Korvel50ModelCommodities;
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex tax = goods->index(0, M::TaxSystem);
    const QVariant before = tax.data(Qt::EditRole);
    const auto wheel = [](QWidget *target, const QPoint &at) {
        for (const int step : {-120, 120, -120}) {
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, step), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
            QCoreApplication::processEvents();
        }
    };

    view->setCurrentIndex(tax);
    press(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QVERIFY(combo->view()->isVisible());
    press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!view->isEditing());
    QCOMPARE(tax.data(Qt::EditRole), before);
    wheel(view->viewport(), view->visualRect(view->currentIndex()).center());
    QCOMPARE(tax.data(Qt::EditRole), before);
    QVERIFY(!goods->isRowChanged(0));

    // Open, its list closed, the focus in it: the wheel still picks nothing.
    press(Qt::Key_F2);
    combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    combo->hidePopup();
    QVERIFY(combo->hasFocus());
    const int shown = combo->currentIndex();
    wheel(combo, combo->rect().center());
    QCOMPARE(combo->currentIndex(), shown);
    press(Qt::Key_Return);
    QCOMPARE(tax.data(Qt::EditRole), before);
    QVERIFY(!goods->isRowChanged(0));
}

void TestCellEditors::oneRuleForTypingAndPasting_data()
{
    using M = Korvel50ModelCommodities;
    QTest::addColumn<bool>("platform50");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typedKept"); // what typing it leaves in the editor
    QTest::addColumn<QString>("why");
    const QString digits24 = QStringLiteral("460123456789012345678901");
    for (const bool platform50 : {false, true}) {
        const char *p = platform50 ? "5.0" : "2.5";
        QTest::addRow("%s barcode with spaces", p)
            << platform50 << int(M::Barcode) << QStringLiteral("46 01 23") << QStringLiteral("460123")
            << QStringLiteral("пробел в штрихкоде не допускается");
        // The 2.5 record holds 16 digits (leading zeros aside), a 5.0 one 20.
        const int held = platform50 ? 20 : 16;
        QTest::addRow("%s barcode of 24 digits", p)
            << platform50 << int(M::Barcode) << digits24 << digits24.left(held)
            << QStringLiteral("не более %1 цифр").arg(held);
        QTest::addRow("%s name with a tab", p) << platform50 << int(M::Name) << QStringLiteral("Хлеб\tржаной")
                                               << QString() << QStringLiteral("табуляция");
        QTest::addRow("%s name with a line break", p)
            << platform50 << int(M::Name) << QStringLiteral("Хлеб\nржаной") << QString()
            << QStringLiteral("перевод строки");
    }
}

// A value the column cannot hold is refused with the reason, whether it is
// typed or pasted; nothing is cut or taken apart. The grid's paste, the
// editor's keys and its own paste meet one rule.
void TestCellEditors::oneRuleForTypingAndPasting()
{
    QFETCH(bool, platform50);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, typedKept);
    QFETCH(QString, why);
    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    const QModelIndex cell = goods->index(1, column);
    const QVariant before = cell.data(Qt::EditRole);

    // Typed: each refused key says why, the rest goes in. (Tab and Enter
    // leave an editor: such characters come only by a paste.)
    view->setCurrentIndex(cell);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n'))) {
        editor->clear();
        // Said as the key is refused; a key taken after it clears the word.
        QString said;
        for (const QChar c : text) {
            type(QString(c));
            if (const EditorRefusal *refusal = EditorRefusal::of(editor))
                said = refusal->text();
        }
        QVERIFY(view->isEditing());
        QCOMPARE(editor->text(), typedKept);
        QVERIFY2(said.contains(why), qPrintable(said));
    }
    press(Qt::Key_Escape);
    QCOMPARE(cell.data(Qt::EditRole), before);

    // Pasted into the editor: refused whole, the editor keeps its text.
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    const QString shown = editor->text();
    QApplication::clipboard()->setText(text);
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->text(), shown);
    QVERIFY(EditorRefusal::of(editor));
    QVERIFY2(EditorRefusal::of(editor)->text().contains(why), qPrintable(EditorRefusal::of(editor)->text()));
    press(Qt::Key_Escape);

    // Pasted into the grid: refused, listed with the same reason.
    MessageBoxes::clearShown();
    QApplication::clipboard()->setText(TsvCodec::encode({{text}}));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell.data(Qt::EditRole), before);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY2(MessageBoxes::shown().first().text.contains(why),
             qPrintable(MessageBoxes::shown().first().text));
}

// A 2.5 name with a character the device's code page lacks: the character
// is refused, the editor stays open with the rest and names it.
void TestCellEditors::unheldCharacterKeepsEditor()
{
    AbstractTableModel *goods = readTables(false).first();
    auto view = showView(goods);
    const QModelIndex name = goods->index(0, 0);
    view->setCurrentIndex(name);
    type(QStringLiteral("Чай"));
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    const QString emoji = QString::fromUcs4(U"\U0001F375");
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, emoji, Qt::NoModifier);
    QVERIFY(view->isEditing());
    QCOMPARE(editor->text(), QStringLiteral("Чай"));
    const EditorRefusal *said = EditorRefusal::of(editor);
    QVERIFY(said);
    QVERIFY2(said->text().contains(emoji) && said->text().contains(QStringLiteral("U+1F375")),
             qPrintable(said->text()));
    type(QStringLiteral(" зелёный"));
    press(Qt::Key_Return);
    QCOMPARE(name.data(Qt::EditRole).toString(), QStringLiteral("Чай зелёный"));
    QCOMPARE(MessageBoxes::shown().size(), 0);
}

QTEST_MAIN(TestCellEditors)
#include "tst_celleditors.moc"
