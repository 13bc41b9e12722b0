/*
 * Drives the grid's cell-editor delegates the way a table view does and checks what the editor
 * shows and what reaches the model. A test usually passes a delegate and a value to open(), which
 * stores the value, zeroes the store counter and loads an editor; the test then types or picks
 * something, and commit() asks the delegate to write back. The counter separates "stored the same
 * value again" from "stored nothing". init() and cleanup() rebuild the shared model, its checker
 * and the editors' parent around each run, and the last test walks a real QTableView over its own
 * model instead.
 */
#include "grid/delegates/decimalvalidator.h"
#include "grid/delegates/doubleitemdelegate.h"
#include "grid/delegates/listitemdelegate.h"
#include "grid/delegates/maskedstringitemdelegate.h"
#include "grid/delegates/numberitemdelegate.h"
#include "grid/delegates/stringitemdelegate.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Counts the stores, which QStandardItemModel would not tell apart from a
// store of the same value.
class CountingModel : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;
    // Includes stores made by the fixture itself, so it has to be zeroed after the model is filled
    // and before the delegate is exercised.
    int stores = 0;
    // The override has no default role, so calls made directly on a CountingModel must name one;
    // calls through QAbstractItemModel still get Qt::EditRole from the base declaration.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Counted before the base class answers, so an attempt that the model rejects shows up as
        // well.
        ++stores;
        return QStandardItemModel::setData(index, value, role);
    }
};

// QMap iterates by key, so the entries come out as 1, 4, 10 whatever order they are written in
// here. The list tests depend on that: index 0 is code 1, index 1 is code 4, index 2 is code 10.
const QMap<qint64, QString> payments = {{10, QStringLiteral("Аванс")},
                                        {1, QStringLiteral("Полная предоплата")},
                                        {4, QStringLiteral("Полный расчет")}};

} // namespace

// Lets a delegate be a column of test data, which QTest keeps by metatype. The macro specialises a
// Qt template, so it has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(std::shared_ptr<QStyledItemDelegate>)

class TestDelegates : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: initTestCase() once before the tests, init() and
    // cleanup() around each test function and, for data-driven tests, around each row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot named after a test with the suffix _data supplies its rows. The column names there
    // must match the names given to QFETCH in the test.
    void numberTruncatesTowardZero_data();
    void numberTruncatesTowardZero();
    void numberRange();
    void typedNumbers_data();
    void typedNumbers();
    void pastedNumberIsAllOrNothing();
    void refusalReasons_data();
    void refusalReasons();
    void pricesShownInTheLocalesForm();
    void listEntries();
    void listUnknownCode();
    void listKnownCode();
    void listWheelNeedsFocus();
    void stringEditor();
    void maskedEditor();
    void untouchedEditorsStoreNothing_data();
    void untouchedEditorsStoreNothing();
    void walkingThroughGridChangesNothing();

private:
    // Opens the delegate's editor on (0, 0) as a view would.
    QWidget *open(QStyledItemDelegate &delegate, const QVariant &value);
    void commit(QStyledItemDelegate &delegate, QWidget *editor);

    // Declared in the order of dependence: members are destroyed in reverse, so the tester goes
    // before the model it watches, the same order cleanup() uses.
    std::unique_ptr<CountingModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QWidget> host;
};

// Has to run before a delegate or validator is made, because a QLocale built without arguments
// takes the default in force at that moment.
void TestDelegates::initTestCase()
{
    // A decimal comma locale: the editors show "," and take "." too.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestDelegates::init()
{
    model = std::make_unique<CountingModel>(1, 1);
    // Watches the model's signals and fails the running test if a store breaks the item model
    // contract.
    tester = std::make_unique<QAbstractItemModelTester>(model.get());
    host = std::make_unique<QWidget>();
}

void TestDelegates::cleanup()
{
    // Deleting the host deletes the editors parented to it, while the model they were loaded from
    // still exists.
    host.reset();
    tester.reset();
    model.reset();
}

// The editor belongs to the host, so callers must not delete it; a second call in the same test
// leaves the earlier editor alive until cleanup(). Unlike a view, this neither shows the editor
// nor installs the delegate as its event filter, so a test that needs either does it itself.
QWidget *TestDelegates::open(QStyledItemDelegate &delegate, const QVariant &value)
{
    const QModelIndex index = model->index(0, 0);
    model->setData(index, value, Qt::EditRole);
    // Forgets the store just made to set up the cell, so that a count of 1 later means exactly one
    // store by the delegate.
    model->stores = 0;
    QWidget *editor = delegate.createEditor(host.get(), QStyleOptionViewItem(), index);
    delegate.setEditorData(editor, index);
    return editor;
}

// Leaves the editor open, so a test can go on changing it and commit again.
void TestDelegates::commit(QStyledItemDelegate &delegate, QWidget *editor)
{
    delegate.setModelData(editor, model.get(), model->index(0, 0));
}

void TestDelegates::numberTruncatesTowardZero_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("stored");

    // The text typed equals the text shown, yet a store is expected: typing counts as an edit, and
    // 12.9 becomes the whole number 12. Without typing the fraction survives, as the "number
    // fraction" row of the untouched editors test checks.
    QTest::newRow("12.9 confirmed") << QVariant(12.9) << QStringLiteral("12") << QStringLiteral("12")
                                    << qint64(12);
    QTest::newRow("-12.9 confirmed") << QVariant(-12.9) << QStringLiteral("-12") << QStringLiteral("-12")
                                     << qint64(-12);
    QTest::newRow("new value") << QVariant(qint64(3)) << QStringLiteral("3") << QStringLiteral("-7")
                               << qint64(-7);
}

void TestDelegates::numberTruncatesTowardZero()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(qint64, stored);

    NumberItemDelegate delegate(-100, 100);
    auto *lineEdit = qobject_cast<QLineEdit *>(open(delegate, value));
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->text(), shown);
    // With everything selected the first key replaces the old text; otherwise the keys would be
    // added to it.
    lineEdit->selectAll();
    QTest::keyClicks(lineEdit, typed);
    commit(delegate, lineEdit);

    QCOMPARE(model->stores, 1);
    const QVariant result = model->index(0, 0).data(Qt::EditRole);
    // The type is checked apart from the value because toLongLong() would also accept a double or
    // a string.
    QCOMPARE(result.userType(), int(QMetaType::LongLong));
    QCOMPARE(result.toLongLong(), stored);
}

// The upper bound 4294967295 does not fit a signed 32-bit int, so this catches a bound narrowed on
// its way to the validator or the hint.
void TestDelegates::numberRange()
{
    NumberItemDelegate delegate(-5, 4294967295LL);
    auto *lineEdit = qobject_cast<QLineEdit *>(open(delegate, 1));
    QVERIFY(lineEdit);
    // The same object is expected, not an equal one, so the editor and code asking the delegate
    // apply the same rules.
    QCOMPARE(lineEdit->validator(), delegate.validator());
    QCOMPARE(delegate.validator()->decimals(), 0);
    QVERIFY2(
        lineEdit->toolTip().contains(QStringLiteral("от -5 до %1").arg(QLocale().toString(4294967295LL))),
        qPrintable(lineEdit->toolTip()));

    // The whole qint64 range, not rounded through a double.
    NumberItemDelegate wide(0, std::numeric_limits<qint64>::max());
    lineEdit = qobject_cast<QLineEdit *>(open(wide, 1));
    lineEdit->selectAll();
    // A double cannot hold 9223372036854775807: the nearest one is 9223372036854775808, already
    // past qint64. Any detour through double would spoil the value or the range check.
    QTest::keyClicks(lineEdit, QStringLiteral("9223372036854775807"));
    commit(wide, lineEdit);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), QVariant(std::numeric_limits<qint64>::max()));
}

// What a key typed over the whole value leaves in the editor and stores; a
// refused key leaves the text as it was, a text out of range stores nothing.
void TestDelegates::typedNumbers_data()
{
    QTest::addColumn<std::shared_ptr<QStyledItemDelegate>>("delegate");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("stored");

    // Makes a new delegate per call, so rows share no validator state; the shared pointer in the
    // test data keeps it alive until the row has run.
    const auto price = [] {
        return std::shared_ptr<QStyledItemDelegate>(new DoubleItemDelegate(0, 10995116277.75));
    };
    const auto department = [] { return std::shared_ptr<QStyledItemDelegate>(new NumberItemDelegate(1, 5)); };
    const auto signedNumber = [] {
        return std::shared_ptr<QStyledItemDelegate>(new NumberItemDelegate(-10, 10));
    };
    QTest::newRow("price dot") << price() << QVariant(96.5) << "73.25"
                               << "73,25" << QVariant(73.25);
    QTest::newRow("price comma") << price() << QVariant(96.5) << "73,25"
                                 << "73,25" << QVariant(73.25);
    // The editor does not fill in the missing zero: the text stays ",5" while the stored value is
    // 0.5.
    QTest::newRow("price leading separator") << price() << QVariant(96.5) << ",5"
                                             << ",5" << QVariant(0.5);
    QTest::newRow("price trailing separator") << price() << QVariant(96.5) << "12."
                                              << "12," << QVariant(12.0);
    // Keys are judged one at a time: "1" stays, "a" is refused, "2" follows, "b" is refused, which
    // leaves "12". A paste of the same text would be judged as a whole.
    QTest::newRow("price letters") << price() << QVariant(96.5) << "1a2b"
                                   << "12" << QVariant(12.0);
    // The dot turns into a comma, giving "1,2"; the second separator is refused and the 3 becomes
    // the second decimal, hence 1.23.
    QTest::newRow("price two separators") << price() << QVariant(96.5) << "1.2,3"
                                          << "1,23" << QVariant(1.23);
    // Digits grouped as the locale writes them: the spaces stay in sight, not in the value.
    QTest::newRow("price spaces") << price() << QVariant(96.5) << "1 000"
                                  << "1 000" << QVariant(1000.0);
    QTest::newRow("price third decimal") << price() << QVariant(96.5) << "1.239"
                                         << "1,23" << QVariant(1.23);
    // With a minimum of 0 a minus can never lead to a valid price, so the key is dropped and the 3
    // after it is taken.
    QTest::newRow("price minus") << price() << QVariant(96.5) << "-3"
                                 << "3" << QVariant(3.0);
    QTest::newRow("price exponent") << price() << QVariant(96.5) << "1e5"
                                    << "15" << QVariant(15.0);
    // The twelfth digit would make 109951162777, above the maximum, so it is refused and the first
    // eleven digits remain.
    QTest::newRow("price past maximum") << price() << QVariant(96.5) << "109951162777"
                                        << "10995116277" << QVariant(10995116277.0);
    QTest::newRow("price maximum") << price() << QVariant(96.5) << "10995116277.75"
                                   << "10995116277,75" << QVariant(10995116277.75);
    // A lone separator may stand while typing because digits can follow, but it is no number, so
    // the commit keeps the old 96.5.
    QTest::newRow("price separator alone") << price() << QVariant(96.5) << "."
                                           << "," << QVariant(96.5);
    // 7 is above 5 and more digits only make it larger, so the key is refused at once and the
    // selected "2" survives.
    QTest::newRow("department above") << department() << QVariant(qint64(2)) << "7"
                                      << "2" << QVariant(qint64(2));
    // Unlike the 7 above, a 0 below the minimum is let into the editor; it is the commit that
    // leaves the cell at 2.
    QTest::newRow("department below") << department() << QVariant(qint64(2)) << "0"
                                      << "0" << QVariant(qint64(2));
    // The separator is refused in a whole number column, and the 0 after it would make 40, past 5,
    // so "4" is left.
    QTest::newRow("department separator") << department() << QVariant(qint64(2)) << "4,0"
                                          << "4" << QVariant(qint64(4));
    QTest::newRow("signed minus") << signedNumber() << QVariant(qint64(2)) << "-7"
                                  << "-7" << QVariant(qint64(-7));
    // "-1" is within -10 to 10, but a second 1 would make -11, so that key is refused.
    QTest::newRow("signed past minimum") << signedNumber() << QVariant(qint64(2)) << "-11"
                                         << "-1" << QVariant(qint64(-1));
}

// For a text that cannot be stored the expected value is the starting one, so a row reads the same
// whether the cell was rewritten or left alone.
void TestDelegates::typedNumbers()
{
    QFETCH(std::shared_ptr<QStyledItemDelegate>, delegate);
    QFETCH(QVariant, value);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QVariant, stored);

    auto *lineEdit = qobject_cast<QLineEdit *>(open(*delegate, value));
    QVERIFY(lineEdit);
    lineEdit->selectAll();
    QTest::keyClicks(lineEdit, typed);
    QCOMPARE(lineEdit->text(), text);
    commit(*delegate, lineEdit);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), stored);
}

// Pasted text is all or nothing: junk is refused, not picked apart.
void TestDelegates::pastedNumberIsAllOrNothing()
{
    DoubleItemDelegate delegate(0, 10995116277.75);
    auto *lineEdit = qobject_cast<QLineEdit *>(open(delegate, 19.9));
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->text(), QStringLiteral("19,90"));
    lineEdit->selectAll();
    // insert() passes the resulting text through the validator in one go, as a paste does, and the
    // line edit keeps its old contents if that is refused.
    lineEdit->insert(QStringLiteral("73.25 руб"));
    QCOMPARE(lineEdit->text(), QStringLiteral("19,90"));
    // Selected anew so that the next insertion replaces the whole text, whatever selection the
    // refusal left behind.
    lineEdit->selectAll();
    lineEdit->insert(QStringLiteral("73.25"));
    QCOMPARE(lineEdit->text(), QStringLiteral("73,25"));
    commit(delegate, lineEdit);
    QCOMPARE(model->stores, 1);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), QVariant(73.25));
}

// A refused text says why: the part of it no number of the column has, or
// nothing when only the range refuses it (the range is said beside).
void TestDelegates::refusalReasons_data()
{
    QTest::addColumn<int>("decimals"); // 0: whole numbers from 1 to 5
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("third decimal") << 2 << "83,005"
                                   << "в дробной части не больше 2 цифр";
    QTest::newRow("third decimal, dot") << 2 << "83.005"
                                        << "в дробной части не больше 2 цифр";
    QTest::newRow("two separators") << 2 << "83,00,5"
                                    << "разделитель дробной части может быть только один";
    QTest::newRow("negative") << 2 << "-3"
                              << "число не может быть отрицательным";
    QTest::newRow("letter") << 2 << "12x"
                            << "символ «x» (U+0078) не допускается";
    // Both decimals are already there, so a plain length check would blame their number; the
    // letter is the real obstacle and has to be named.
    QTest::newRow("letter after the kopecks") << 2 << "96,50x"
                                              << "символ «x» (U+0078) не допускается";
    // The minimum is 0 here too, but the complaint is about the place of the minus, not about a
    // negative number as for "-3".
    QTest::newRow("minus inside") << 2 << "1-2"
                                  << "минус ставится только перед числом";
    QTest::newRow("past the range") << 2 << "109951162777"
                                    << "";
    // Refused although 4,0 equals 4: the separator itself is what a whole number column does not
    // take.
    QTest::newRow("fraction of a whole number") << 0 << "4,0"
                                                << "нужно целое число";
    QTest::newRow("whole past the range") << 0 << "9"
                                          << "";
}

void TestDelegates::refusalReasons()
{
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(QString, why);
    // The decimals column also picks the factory: 2 builds a price validator with two decimals, 0
    // builds the whole number one. The unique_ptr owns the result.
    std::unique_ptr<DecimalValidator> validator(decimals
                                                    ? DecimalValidator::fractions(0, 10995116277.75, decimals)
                                                    : DecimalValidator::wholeNumbers(1, 5));
    int pos = 0;
    QCOMPARE(validator->validate(text, pos), QValidator::Invalid);
    // The reason is kept in the validator, so it must be read after the validate() call it belongs
    // to.
    QCOMPARE(validator->lastRefusal(), why);
}

// The cells, the editor and the range show prices as the locale writes
// them; the tables keep their own "83.00".
void TestDelegates::pricesShownInTheLocalesForm()
{
    DoubleItemDelegate price(0, 10995116277.75);
    const QLocale russian;
    // Text with a dot is parsed first and then written in the locale's form; the double in the
    // next check also gains its second decimal, 83.5 to "83,50".
    QCOMPARE(price.displayText(QStringLiteral("83.00"), russian), QStringLiteral("83,00"));
    QCOMPARE(price.displayText(83.5, russian), QStringLiteral("83,50"));
    QCOMPARE(price.displayText(QStringLiteral("1234.50"), russian), QStringLiteral("1\u00A0234,50"));
    // Not a number: as it is.
    QCOMPARE(price.displayText(QStringLiteral("—"), russian), QStringLiteral("—"));
    QCOMPARE(price.validator()->rangeHint(),
             QStringLiteral("Введите число от 0,00 до 10\u00A0995\u00A0116\u00A0277,75"));
    auto *lineEdit = qobject_cast<QLineEdit *>(open(price, 83.0));
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->text(), QStringLiteral("83,00"));
    // The range hint above ends without a full stop; the tooltip is a finished sentence and has
    // one.
    QVERIFY(lineEdit->toolTip().endsWith(QLatin1Char('.')));
}

void TestDelegates::listEntries()
{
    ListItemDelegate delegate(payments);
    auto *comboBox = qobject_cast<QComboBox *>(open(delegate, 4));
    QVERIFY(comboBox);
    QCOMPARE(comboBox->count(), 3);
    QCOMPARE(comboBox->itemText(0), QStringLiteral("Полная предоплата"));
    // The code travels as the entry's data, which is what the other list tests read back and
    // store; the text is for display.
    QCOMPARE(comboBox->itemData(0), QVariant(qint64(1)));
    QCOMPARE(comboBox->itemText(1), QStringLiteral("Полный расчет"));
    QCOMPARE(comboBox->itemData(1), QVariant(qint64(4)));
    QCOMPARE(comboBox->itemText(2), QStringLiteral("Аванс"));
    QCOMPARE(comboBox->itemData(2), QVariant(qint64(10)));
    // The width follows the longest text, 17 characters here, not the first or the current entry.
    QCOMPARE(comboBox->minimumContentsLength(), QStringLiteral("Полная предоплата").length());
}

void TestDelegates::listUnknownCode()
{
    ListItemDelegate delegate(payments);
    auto *comboBox = qobject_cast<QComboBox *>(open(delegate, 0));
    QVERIFY(comboBox);

    // The device's code is shown as it is, not replaced by the first entry.
    QCOMPARE(comboBox->count(), 4);
    QVERIFY(comboBox->currentText().contains(QStringLiteral("Неизвестно")));
    QVERIFY(comboBox->currentText().contains(QLatin1Char('0')));
    QCOMPARE(comboBox->currentData().toLongLong(), qint64(0));
    commit(delegate, comboBox);
    QCOMPARE(model->stores, 0);

    // Picking another entry and coming back keeps the code too.
    comboBox->setCurrentIndex(1);
    // The entry for the unknown code sits after the three known ones, at index 3, so the indexes
    // of the known codes do not shift.
    comboBox->setCurrentIndex(comboBox->count() - 1);
    commit(delegate, comboBox);
    QCOMPARE(model->stores, 0);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), QVariant(0));

    comboBox->setCurrentIndex(2);
    commit(delegate, comboBox);
    QCOMPARE(model->stores, 1);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), QVariant(qint64(10)));

    // Reloading the editor with a known code drops the extra entry.
    delegate.setEditorData(comboBox, model->index(0, 0));
    QCOMPARE(comboBox->count(), 3);
    QCOMPARE(comboBox->currentIndex(), 2);
}

void TestDelegates::listKnownCode()
{
    ListItemDelegate delegate(payments);
    auto *comboBox = qobject_cast<QComboBox *>(open(delegate, 4));
    QVERIFY(comboBox);
    QCOMPARE(comboBox->currentIndex(), 1);
    comboBox->setCurrentIndex(0);
    commit(delegate, comboBox);
    QCOMPARE(model->stores, 1);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), QVariant(qint64(1)));

    // A paste takes an entry's text or a code of the list, nothing else.
    QVariant value;
    // valueFromText() returns an empty string on success and puts the result in its last argument;
    // otherwise it returns the reason for the refusal. Spaces around the code are ignored.
    QCOMPARE(delegate.valueFromText(QStringLiteral(" 4 "), model->index(0, 0), value), QString());
    QCOMPARE(value, QVariant(qint64(4)));
    QVERIFY(!delegate.valueFromText(QStringLiteral("99"), model->index(0, 0), value).isEmpty());
}

// The wheel over a list editor whose list is closed picks nothing, the
// editor focused or not.
void TestDelegates::listWheelNeedsFocus()
{
    ListItemDelegate delegate(payments);
    auto *comboBox = qobject_cast<QComboBox *>(open(delegate, 4));
    QVERIFY(comboBox);
    // The other list tests work on a hidden editor; focus needs a window that is really on screen.
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    comboBox->clearFocus();
    const QPoint centre = comboBox->rect().center();
    const auto turn = [&] {
        // An angle delta of -120 is one notch down, which a combo box takes as a step to the next
        // entry.
        QWheelEvent wheel(centre, comboBox->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(comboBox, &wheel);
    };

    // A bare combo box steps on the wheel, focused or not...
    turn();
    // Proves that the simulated wheel works at all; without this the checks below could pass
    // because the event did nothing.
    QVERIFY(comboBox->currentIndex() != 1);
    // Puts the editor back on code 4, index 1, so the filtered turns start from a known entry.
    delegate.setEditorData(comboBox, model->index(0, 0));
    QCOMPARE(comboBox->currentIndex(), 1);

    // ...the delegate, watching its editor as a view sets it up, stops that.
    comboBox->installEventFilter(&delegate);
    turn();
    QCOMPARE(comboBox->currentIndex(), 1);
    comboBox->setFocus();
    turn();
    QCOMPARE(comboBox->currentIndex(), 1);
    commit(delegate, comboBox);
    QCOMPARE(model->stores, 0);
}

void TestDelegates::stringEditor()
{
    // Declared before the delegate that is given its address, so it is destroyed after it.
    QRegExpValidator digits(QRegExp(QStringLiteral("\\d{0,20}")));
    StringItemDelegate hidden(8, &digits, true);
    auto *lineEdit = qobject_cast<QLineEdit *>(open(hidden, QStringLiteral("1234")));
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->echoMode(), QLineEdit::Password);
    QVERIFY(lineEdit->validator());
    QCOMPARE(lineEdit->text(), QStringLiteral("1234"));
    lineEdit->selectAll();
    // Two limits act together: the validator refuses the "x", and the length of 8 stops input
    // after 98765432, although the pattern alone would allow 20 digits.
    QTest::keyClicks(lineEdit, QStringLiteral("98x76543210"));
    QCOMPARE(lineEdit->text(), QStringLiteral("98765432"));
    commit(hidden, lineEdit);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), QVariant(QStringLiteral("98765432")));

    StringItemDelegate plain(20);
    lineEdit = qobject_cast<QLineEdit *>(open(plain, QStringLiteral("Иванов")));
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->echoMode(), QLineEdit::Normal);
    // Control characters are refused as the import refuses them, typed or pasted.
    QVERIFY(lineEdit->validator());
    for (const QString &text :
         {QStringLiteral("Иванов\tП"), QStringLiteral("a\nb"), QStringLiteral("x") + QChar(0)}) {
        // validate() takes its text by non-const reference and may change it, so it works on a
        // copy and the paste check below gets the original.
        QString checked = text;
        int pos = 0;
        QCOMPARE(lineEdit->validator()->validate(checked, pos), QValidator::Invalid);
        QVariant value;
        QVERIFY(
            plain.valueFromText(text, model->index(0, 0), value).contains(QStringLiteral("не допускается")));
    }
    QString fine = QStringLiteral("Иванов П. С.");
    int pos = 0;
    QCOMPARE(lineEdit->validator()->validate(fine, pos), QValidator::Acceptable);

    // A longer value from the device is shown whole, not cut to the column's length.
    StringItemDelegate shorter(4);
    lineEdit = qobject_cast<QLineEdit *>(open(shorter, QStringLiteral("Иванов")));
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->text(), QStringLiteral("Иванов"));
}

void TestDelegates::maskedEditor()
{
    MaskedStringItemDelegate delegate(5, QStringLiteral("99-99"));
    auto *lineEdit = qobject_cast<QLineEdit *>(open(delegate, QString()));
    QVERIFY(lineEdit);
    // Qt may report the mask with a semicolon and the blank character appended, so only its
    // beginning is compared.
    QVERIFY(lineEdit->inputMask().startsWith(QStringLiteral("99-99")));
    lineEdit->setCursorPosition(0);
    // Four digits are typed and the mask supplies the dash, so the stored text is the five
    // characters "12-34".
    QTest::keyClicks(lineEdit, QStringLiteral("1234"));
    commit(delegate, lineEdit);
    QCOMPARE(model->stores, 1);
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), QVariant(QStringLiteral("12-34")));
}

// Opening an editor and committing it without a change must leave the value
// alone, even when the editor cannot show it as it is.
void TestDelegates::untouchedEditorsStoreNothing_data()
{
    QTest::addColumn<std::shared_ptr<QStyledItemDelegate>>("delegate");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("number below range")
        << std::shared_ptr<QStyledItemDelegate>(new NumberItemDelegate(1, 5)) << QVariant(0);
    QTest::newRow("number above range")
        << std::shared_ptr<QStyledItemDelegate>(new NumberItemDelegate(0, 16)) << QVariant(qint64(255));
    QTest::newRow("number fraction") << std::shared_ptr<QStyledItemDelegate>(new NumberItemDelegate(0, 100))
                                     << QVariant(12.9);
    // Two decimals cannot show 1.005, so a commit that simply read the text back would replace the
    // value with a rounded one.
    QTest::newRow("double more decimals")
        << std::shared_ptr<QStyledItemDelegate>(new DoubleItemDelegate(0, 100)) << QVariant(1.005);
    QTest::newRow("double above range")
        << std::shared_ptr<QStyledItemDelegate>(new DoubleItemDelegate(0, 100)) << QVariant(250.0);
    QTest::newRow("list unknown") << std::shared_ptr<QStyledItemDelegate>(new ListItemDelegate(payments))
                                  << QVariant(0);
    // The cell holds an invalid QVariant, which matches no code of the list; it must not turn into
    // a 0 or the first entry.
    QTest::newRow("list empty cell") << std::shared_ptr<QStyledItemDelegate>(new ListItemDelegate(payments))
                                     << QVariant();
    QTest::newRow("string too long") << std::shared_ptr<QStyledItemDelegate>(new StringItemDelegate(3))
                                     << QVariant(QStringLiteral("абвгд"));
    // Even without input a masked line edit reports its separators, here "-", so a plain
    // comparison with the empty cell would look like an edit.
    QTest::newRow("masked empty") << std::shared_ptr<QStyledItemDelegate>(
                                         new MaskedStringItemDelegate(5, QStringLiteral("99-99")))
                                  << QVariant(QString());
}

void TestDelegates::untouchedEditorsStoreNothing()
{
    QFETCH(std::shared_ptr<QStyledItemDelegate>, delegate);
    QFETCH(QVariant, value);

    QWidget *editor = open(*delegate, value);
    commit(*delegate, editor);
    QCOMPARE(model->stores, 0);
    // Checked besides the counter, so that a value altered by some way other than setData() is
    // noticed too.
    QCOMPARE(model->index(0, 0).data(Qt::EditRole), value);
}

// The views open an editor whenever a cell becomes current and commit it when
// the user moves on: passing through must not rewrite the device's values.
void TestDelegates::walkingThroughGridChangesNothing()
{
    // The second row is there to be moved to at the end; the five columns match the five values
    // and delegates below.
    CountingModel grid(2, 5);
    QAbstractItemModelTester gridTester(&grid);
    // Each value is one its column's editor cannot show faithfully: 0 for 1 to 5, 0 not in the
    // list, 250 above 100, five letters for a length of 3, and an empty text under a mask.
    const QVariantList values = {0, 0, 250.0, QStringLiteral("абвгд"), QString()};
    for (int column = 0; column < values.size(); ++column)
        grid.setData(grid.index(0, column), values[column], Qt::EditRole);
    grid.stores = 0;

    QTableView view;
    view.setModel(&grid);
    // Includes the trigger on a change of the current cell, so setCurrentIndex() alone opens an
    // editor, and moving on commits and closes it.
    view.setEditTriggers(QAbstractItemView::AllEditTriggers);
    NumberItemDelegate number(1, 5);
    ListItemDelegate list(payments);
    DoubleItemDelegate price(0, 100);
    StringItemDelegate text(3);
    MaskedStringItemDelegate masked(5, QStringLiteral("99-99"));
    view.setItemDelegateForColumn(0, &number);
    view.setItemDelegateForColumn(1, &list);
    view.setItemDelegateForColumn(2, &price);
    view.setItemDelegateForColumn(3, &text);
    view.setItemDelegateForColumn(4, &masked);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // In column order; confirms that the column's own delegate made the editor, so the walk really
    // passed through it.
    const char *editors[] = {"QLineEdit", "QComboBox", "QLineEdit", "QLineEdit", "QLineEdit"};
    for (int column = 0; column < values.size(); ++column) {
        view.setCurrentIndex(grid.index(0, column));
        // Closed editors are only hidden until deleted later.
        QWidget *editor = nullptr;
        // Direct children only, because a combo box has child widgets of its own that are not
        // editors.
        const auto children = view.viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            if (child->isVisible())
                editor = child;
        }
        QVERIFY(editor);
        QVERIFY(editor->inherits(editors[column]));
    }
    // Leaves the last column, so the masked editor gets committed as well before the stores are
    // counted.
    view.setCurrentIndex(grid.index(1, 0));

    QCOMPARE(grid.stores, 0);
    for (int column = 0; column < values.size(); ++column)
        QCOMPARE(grid.index(0, column).data(Qt::EditRole), values[column]);
}

// Supplies a main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestDelegates)
#include "tst_delegates.moc"
