/*
 * Checks the plus and minus buttons that ButtonDelegate puts on a table view: their look and
 * place, the adding and removing of rows, and the question asked before a removal. Fixture joins a
 * small counting model, the program's grid and the delegate, and answers the grid's append request
 * by adding a row. Most tests send real mouse clicks to the window and then compare the model's
 * counters and row count. A message box script is started before each test, so a removal question
 * never waits for a user.
 */
#include "grid/messageboxes.h"
#include "grid/tableview.h"

#include "grid/delegates/buttondelegate.h"
#include "stubtablemodel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

namespace {

// A table of `rows` text cells that counts the row button calls.
class RowsModel : public StubTableModel
{
public:
    explicit RowsModel(int rows) : cells(rows, QString()) {}

    // Open to the tests, which fill it directly. Such a change emits no signal, so it may replace
    // texts but must not change the number of rows once a view is attached.
    QVector<QString> cells;
    // Counts calls, not results: a removal from an empty table counts too.
    int appended = 0;
    int removed = 0;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A cell has no children in a table, so a valid parent gets 0; the model tester in Fixture
        // checks this rule.
        return parent.isValid() ? 0 : cells.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only column 0 holds text; column 1 exists but is empty for every role.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || index.column() != 0)
            return QVariant();
        return cells[index.row()];
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || index.column() != 0)
            return false;
        cells[index.row()] = value.toString();
        emit dataChanged(index, index, {role});
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Goes straight to QAbstractTableModel, past the flags of the program's own base class, so
        // cells here are editable whatever that class decides.
        return index.isValid() ? QAbstractTableModel::flags(index) | Qt::ItemIsEditable : Qt::NoItemFlags;
    }
    void appendRow() override
    {
        ++appended;
        // A reset instead of a row insertion: the view forgets its selection and current cell and
        // asks for the row count anew.
        beginResetModel();
        cells.append(QString());
        endResetModel();
    }
    void removeLastRow() override
    {
        ++removed;
        beginResetModel();
        // On an empty table the reset still happens, but there is nothing to take away.
        if (!cells.isEmpty())
            cells.removeLast();
        endResetModel();
    }
};

} // namespace

class TestButtonDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttons();
    void placement_data();
    void placement();
    void leftClickAddsAndRemovesRows();
    void removalAsks_data();
    void removalAsks();
    void plusOnlyAsksItsHandler();
    void otherButtonsDoNothing_data();
    void otherButtonsDoNothing();
    void defaultEditorStillCommits();
    void parentNotATableView();

private:
    // The delegate on the program's grid, as a table's setupView installs it.
    struct Fixture
    {
        // Does the whole setup in one go, so a test has a shown view with working buttons as soon
        // as the object exists. The tester watches the model from before the view is attached.
        explicit Fixture(int rows) : model(rows), tester(&model)
        {
            // Small enough that 100 rows do not fit, which the scrolling cases rely on.
            view.resize(400, 300);
            view.setModel(&model);
            delegate = new ButtonDelegate(&model, &view);
            view.setItemDelegate(delegate);
            // The window hands the request to its append operation; here
            // the model adds the row at once.
            QObject::connect(&view, &TableView::appendRequested, &view,
                             [this](AbstractTableModel *requested) {
                                 // A mismatch returns from the lambda only, so no row is added and
                                 // the test's own row count fails as well.
                                 QCOMPARE(requested, &model);
                                 model.appendRow();
                             });
            plus = delegate->plusButton();
            minus = delegate->minusButton();
            // click() needs the native window, which exists only once the view is shown.
            view.show();
            if (!QTest::qWaitForWindowExposed(&view))
                qWarning("view not exposed");
        }
        // The order of these members matters: they are destroyed in reverse, so the view goes
        // before the model it shows.
        RowsModel model;
        QAbstractItemModelTester tester;
        TableView view;
        ButtonDelegate *delegate = nullptr;
        QPushButton *plus = nullptr;
        QPushButton *minus = nullptr;
    };

    // A press and release as the window system delivers them, so that the
    // application's pressed-buttons state is what it is for a real click.
    static void click(QWidget *widget, Qt::MouseButton button);
};

void TestButtonDelegate::initTestCase()
{
    // The icon paths under ":/" work only after their resource is registered; without this the
    // icons compared in buttons() could not be loaded from a library that does not register them
    // itself.
    Q_INIT_RESOURCE(resources);
}

void TestButtonDelegate::init()
{
    MessageBoxes::startScript();
}

void TestButtonDelegate::cleanup()
{
    MessageBoxes::stopScript();
}

// The event goes to the top-level window, hence the position in its coordinates. The window passes
// it to the widget at that point, so a button that is hidden or covered does not get the click.
void TestButtonDelegate::click(QWidget *widget, Qt::MouseButton button)
{
    QWidget *window = widget->window();
    const QPoint pos = widget->mapTo(window, widget->rect().center());
    QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, pos);
}

void TestButtonDelegate::buttons()
{
    // An empty table on purpose: the buttons must exist before there is a row.
    Fixture f(0);
    QVERIFY(f.plus && f.minus);
    for (QPushButton *button : {f.plus, f.minus}) {
        QCOMPARE(button->styleSheet(), QStringLiteral("border: none;"));
        QVERIFY(!button->toolTip().isEmpty());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    const QSize size(16, 16);
    // Icons have no comparison of their own, so both are drawn at the same size and compared as
    // images.
    QCOMPARE(f.plus->icon().pixmap(size).toImage(),
             QIcon(QStringLiteral(":/icons/plus_64.png")).pixmap(size).toImage());
    QCOMPARE(f.minus->icon().pixmap(size).toImage(),
             QIcon(QStringLiteral(":/icons/minus_64.png")).pixmap(size).toImage());
    // Two missing icons would give equal empty images and pass the comparisons above; this rules
    // that out.
    QVERIFY(!f.plus->icon().isNull());
}

void TestButtonDelegate::placement_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("no rows") << 0;
    QTest::newRow("three rows") << 3;
    QTest::newRow("more rows than fit") << 100;
}

// Side by side beside the horizontal scroll bar, outside the cells, whatever
// the number of rows and the scrolling.
void TestButtonDelegate::placement()
{
    QFETCH(int, rows);

    Fixture f(rows);
    // Scrolls to the last row. With no rows the range is empty and this changes nothing.
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum());
    // The area of the cells and the buttons below are both put into the view's coordinates,
    // otherwise their rectangles could not be compared.
    const QRect cells(f.view.viewport()->mapTo(&f.view, QPoint(0, 0)), f.view.viewport()->size());
    for (QPushButton *button : {f.plus, f.minus}) {
        QVERIFY(button->isVisible());
        const QRect rect(button->mapTo(&f.view, QPoint(0, 0)), button->size());
        QVERIFY2(!rect.intersects(cells), qPrintable(QStringLiteral("%1,%2").arg(rect.x()).arg(rect.y())));
        QVERIFY(f.view.rect().contains(rect));
        // QRect::bottom() is the last line inside, top + height - 1: cells from 0 with height 200
        // end at 199. Together with the missing overlap this puts the button below the cells.
        QVERIFY(rect.top() >= cells.bottom());
    }
    QVERIFY(f.minus->mapTo(&f.view, QPoint(0, 0)).x() > f.plus->mapTo(&f.view, QPoint(0, 0)).x());
    QVERIFY(f.view.horizontalScrollBar()->isVisible());
}

void TestButtonDelegate::leftClickAddsAndRemovesRows()
{
    Fixture f(2);
    // Two texts for two rows, so the row count the view knows stays right.
    f.model.cells = {QStringLiteral("кг"), QStringLiteral("шт")};

    // Two clicks on plus take the table from 2 to 4 rows, and two on minus bring it back to 2
    // without touching the filled ones.
    click(f.plus, Qt::LeftButton);
    click(f.plus, Qt::LeftButton);
    QCOMPARE(f.model.appended, 2);
    QCOMPARE(f.model.rowCount(), 4);

    // Rows just added and left alone go without a question.
    click(f.minus, Qt::LeftButton);
    click(f.minus, Qt::LeftButton);
    QCOMPARE(f.model.removed, 2);
    QCOMPARE(f.model.rowCount(), 2);
    QVERIFY(MessageBoxes::shown().isEmpty());
}

// Minus asks when the last row holds data or is scrolled out of view, and removes an empty visible
// row at once. A case with `none` as its answer gets the question's default, which keeps the row.
void TestButtonDelegate::removalAsks_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("scrollToTop");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("removed");

    const int none = QMessageBox::NoButton;
    QTest::newRow("empty and in view") << 3 << QString() << false << none << false << true;
    QTest::newRow("data, default answer") << 3 << QStringLiteral("кг") << false << none << true << false;
    QTest::newRow("data, no") << 3 << QStringLiteral("кг") << false << int(QMessageBox::No) << true << false;
    QTest::newRow("data, yes") << 3 << QStringLiteral("кг") << false << int(QMessageBox::Yes) << true << true;
    QTest::newRow("empty out of view") << 100 << QString() << true << none << true << false;
    QTest::newRow("empty out of view, yes")
        << 100 << QString() << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("empty, scrolled to it") << 100 << QString() << false << none << false << true;
}

void TestButtonDelegate::removalAsks()
{
    QFETCH(int, rows);
    QFETCH(QString, last);
    QFETCH(bool, scrollToTop);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, removed);

    Fixture f(rows);
    // Only the last row matters to minus, so the other rows stay empty.
    f.model.cells.last() = last;
    if (scrollToTop)
        f.view.scrollToTop();
    else
        f.view.scrollToBottom();
    // Replaces the empty script from init(); without an answer that script stays and the default
    // applies.
    if (answer != QMessageBox::NoButton)
        MessageBoxes::startScript({QMessageBox::StandardButton(answer)});

    click(f.minus, Qt::LeftButton);
    QCOMPARE(MessageBoxes::shown().size(), asked ? 1 : 0);
    if (asked) {
        const MessageBoxes::Shown box = MessageBoxes::shown().first();
        QCOMPARE(box.icon, QMessageBox::Question);
        // The question has to name the row by its number counted from 1, which for the last row
        // equals the row count: 100 rows give "100".
        QVERIFY2(box.text.contains(QString::number(rows)), qPrintable(box.text));
    }
    QCOMPARE(f.model.rowCount(), removed ? rows - 1 : rows);
}

// Plus adds no row by itself (the model's append reads the device): it asks
// its handler, and a row counts as added only once the model has it.
void TestButtonDelegate::plusOnlyAsksItsHandler()
{
    {
        // A plain QTableView has no append request to emit, so with no handler set the click must
        // simply do nothing, not fall back to the model.
        RowsModel model(1);
        QTableView view;
        ButtonDelegate delegate(&model, &view);
        delegate.plusButton()->click();
        QCOMPARE(model.appended, 0);
    }

    Fixture f(1);
    QSignalSpy appended(f.delegate, &ButtonDelegate::rowAppended);
    int asked = 0;
    // An append that failed (and was reported) leaves the table as it was.
    f.delegate->setAppendHandler([&asked](AbstractTableModel *) { ++asked; });
    // The handler takes the place of the view's request. Fixture's connection would have added a
    // row here, yet the model's counter stays at 0.
    click(f.plus, Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(appended.count(), 0);
    QCOMPARE(f.model.rowCount(), 1);
    QCOMPARE(f.model.appended, 0);

    f.delegate->setAppendHandler([](AbstractTableModel *model) { model->appendRow(); });
    click(f.plus, Qt::LeftButton);
    // The signal follows the growth of the table from 1 to 2 rows, not the click: the handler
    // before this one was called too, but gave no signal.
    QCOMPARE(appended.count(), 1);
    QCOMPARE(f.model.rowCount(), 2);
}

void TestButtonDelegate::otherButtonsDoNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestButtonDelegate::otherButtonsDoNothing()
{
    QFETCH(int, button);

    Fixture f(2);
    // Both buttons are tried in one test, since neither click may change the rows the other one
    // depends on.
    click(f.plus, Qt::MouseButton(button));
    click(f.minus, Qt::MouseButton(button));
    QCOMPARE(f.model.appended, 0);
    QCOMPARE(f.model.removed, 0);
    QCOMPARE(f.model.rowCount(), 2);
}

// The delegate is the default one of its view, so it also edits the columns
// without a delegate of their own.
void TestButtonDelegate::defaultEditorStillCommits()
{
    Fixture f(1);
    const QModelIndex index = f.model.index(0, 0);
    f.view.edit(index);
    // The view creates its cell editor as a child of the viewport, so it is looked up there; a
    // null result means that no editor opened.
    auto *editor = f.view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("kg"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on Return through a queued call.
    QCoreApplication::processEvents();
    QCOMPARE(f.model.cells[0], QStringLiteral("kg"));
}

// With a parent that is no table view there is nowhere to put the buttons: none are created, and
// both getters return null, which callers have to expect.
void TestButtonDelegate::parentNotATableView()
{
    RowsModel model(1);
    QWidget parent;
    ButtonDelegate delegate(&model, &parent);
    QVERIFY(parent.findChildren<QPushButton *>().isEmpty());
    QVERIFY(!delegate.plusButton());
    QVERIFY(!delegate.minusButton());
}

QTEST_MAIN(TestButtonDelegate)
#include "tst_buttondelegate.moc"
