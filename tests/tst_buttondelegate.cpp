#include "models/buttondelegate.h"
#include "stubtablemodel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// A table of `rows` text cells that counts the row button calls.
class RowsModel : public StubTableModel
{
public:
    explicit RowsModel(int rows) : cells(rows, QString()) {}

    QVector<QString> cells;
    int appended = 0;
    int removed = 0;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : cells.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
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
        return index.isValid() ? QAbstractTableModel::flags(index) | Qt::ItemIsEditable : Qt::NoItemFlags;
    }
    void appendRow() override
    {
        ++appended;
        beginResetModel();
        cells.append(QString());
        endResetModel();
    }
    void removeLastRow() override
    {
        ++removed;
        beginResetModel();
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
    void buttons();
    void placement_data();
    void placement();
    void leftClickAddsAndRemovesRows();
    void otherButtonsDoNothing_data();
    void otherButtonsDoNothing();
    void defaultEditorStillCommits();
    void parentNotATableView();

private:
    struct Fixture
    {
        explicit Fixture(int rows) : model(rows), tester(&model)
        {
            view.resize(400, 300);
            view.setModel(&model);
            delegate = new ButtonDelegate(&model, &view);
            view.setItemDelegate(delegate);
            const auto buttons = view.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
            if (buttons.size() == 2) {
                plus = buttons[0];
                minus = buttons[1];
            }
        }
        RowsModel model;
        QAbstractItemModelTester tester;
        QTableView view;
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
    Q_INIT_RESOURCE(resources);
}

void TestButtonDelegate::click(QWidget *widget, Qt::MouseButton button)
{
    QWidget *window = widget->window();
    const QPoint pos = widget->mapTo(window, widget->rect().center());
    QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, pos);
}

void TestButtonDelegate::buttons()
{
    Fixture f(0);
    QVERIFY(f.plus && f.minus);
    QVERIFY(f.view.hasMouseTracking());
    for (QPushButton *button : {f.plus, f.minus})
        QCOMPARE(button->styleSheet(), QStringLiteral("border: none;"));
    const QSize size(16, 16);
    QCOMPARE(f.plus->icon().pixmap(size).toImage(),
             QIcon(QStringLiteral(":/icons/plus_64.png")).pixmap(size).toImage());
    QCOMPARE(f.minus->icon().pixmap(size).toImage(),
             QIcon(QStringLiteral(":/icons/minus_64.png")).pixmap(size).toImage());
    QVERIFY(!f.plus->icon().isNull());
}

void TestButtonDelegate::placement_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("no rows") << 0;
    QTest::newRow("three rows") << 3;
    QTest::newRow("more rows than fit") << 100;
}

void TestButtonDelegate::placement()
{
    QFETCH(int, rows);

    Fixture f(rows);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.repaint();

    int expected = f.view.horizontalHeader()->height() + 5;
    for (int row = 0; row < rows; ++row)
        expected += f.view.rowHeight(row);
    if (rows == 100) {
        QVERIFY(expected > f.view.viewport()->height());
        expected = f.view.viewport()->height();
    }
    QCOMPARE(f.plus->pos(), QPoint(0, expected));
    QCOMPARE(f.minus->pos(), QPoint(f.plus->width(), expected));
}

void TestButtonDelegate::leftClickAddsAndRemovesRows()
{
    Fixture f(2);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.repaint();

    click(f.plus, Qt::LeftButton);
    QCOMPARE(f.model.appended, 1);
    QCOMPARE(f.model.rowCount(), 3);
    // The buttons follow the new last row.
    f.view.repaint();
    QCOMPARE(f.plus->y(), f.view.horizontalHeader()->height() + 5 + 3 * f.view.rowHeight(0));

    click(f.minus, Qt::LeftButton);
    click(f.minus, Qt::LeftButton);
    QCOMPARE(f.model.removed, 2);
    QCOMPARE(f.model.appended, 1);
    QCOMPARE(f.model.rowCount(), 1);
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
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    click(f.plus, Qt::MouseButton(button));
    click(f.minus, Qt::MouseButton(button));
    QCOMPARE(f.model.appended, 0);
    QCOMPARE(f.model.removed, 0);
    QCOMPARE(f.model.rowCount(), 2);
}

// The delegate is the default one of its view, so it also edits the columns
// without a delegate of their own: watching the view must not stop its
// editors from committing.
void TestButtonDelegate::defaultEditorStillCommits()
{
    Fixture f(1);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const QModelIndex index = f.model.index(0, 0);
    f.view.edit(index);
    auto *editor = f.view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("kg"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on Return through a queued call.
    QCoreApplication::processEvents();
    QCOMPARE(f.model.cells[0], QStringLiteral("kg"));
}

void TestButtonDelegate::parentNotATableView()
{
    RowsModel model(1);
    QWidget parent;
    auto *delegate = new ButtonDelegate(&model, &parent);
    QVERIFY(parent.findChildren<QPushButton *>().isEmpty());
    QVERIFY(!parent.hasMouseTracking());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QVERIFY(!delegate->eventFilter(&parent, &press));
    QPaintEvent paint(QRect(0, 0, 10, 10));
    QVERIFY(!delegate->eventFilter(&parent, &paint));
    QCOMPARE(model.appended, 0);
    QCOMPARE(model.removed, 0);

    ButtonDelegate orphan(&model);
    QVERIFY(!orphan.eventFilter(&parent, &press));
}

QTEST_MAIN(TestButtonDelegate)
#include "tst_buttondelegate.moc"
