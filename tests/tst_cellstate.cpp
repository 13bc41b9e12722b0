#include "core/table/cellstate.h"
#include "grid/cellcolors.h"
#include "grid/gridfilterproxy.h"
#include "stubtablemodel.h"

#include <QtTest>

class TestCellState : public QObject
{
    Q_OBJECT

private slots:
    void stateColors_data();
    void stateColors();
    void textColor_data();
    void textColor();
    void invalidBackgroundHasNoTextColor();
    void gridShowsStates_data();
    void gridShowsStates();
};

namespace {

// One row of cells, each in the state of its column, with a problem in column 0.
class StatesModel : public StubTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : Invalid + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == CellStateRole)
            return stateValue(index.column());
        if (role == CellProblemRole && index.column() == 0)
            return true;
        if (role == Qt::DecorationRole)
            return QStringLiteral("own");
        return QVariant();
    }
};

} // namespace

void TestCellState::stateColors_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("color"); // empty: no background

    QTest::newRow("normal") << int(Normal) << QString();
    QTest::newRow("changed") << int(Changed) << QStringLiteral("#a8e4a0");
    QTest::newRow("read-only") << int(ReadOnly) << QStringLiteral("#d3d3d3");
    QTest::newRow("disabled") << int(Disabled) << QStringLiteral("#fcdd76");
    QTest::newRow("invalid") << int(Invalid) << QStringLiteral("#fd7c6e");
    QTest::newRow("unknown 5") << 5 << QString();
    QTest::newRow("unknown -1") << -1 << QString();
}

void TestCellState::stateColors()
{
    QFETCH(int, state);
    QFETCH(QString, color);

    const QVariant background = stateColor(state);
    if (color.isEmpty()) {
        QVERIFY(!background.isValid());
        return;
    }
    QCOMPARE(background.userType(), int(QMetaType::QColor));
    QCOMPARE(background.value<QColor>(), QColor(color));
}

void TestCellState::textColor_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");

    for (int state = Changed; state <= Invalid; ++state)
        QTest::addRow("state %d", state) << stateColor(state).value<QColor>() << QColor(Qt::black);
    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
    // 0.299 R + 0.587 G + 0.114 B is exactly 127.5 (0.5 of 255): not above, so white.
    QTest::newRow("exactly half") << QColor(22, 206, 0) << QColor(Qt::white);
    // Exactly half too, but summed in doubles it lands a hair above 0.5.
    QTest::newRow("exactly half, rounding up in doubles") << QColor(218, 58, 248) << QColor(Qt::white);
    // 127.501: just above half.
    QTest::newRow("just above half") << QColor(2, 189, 140) << QColor(Qt::black);
}

void TestCellState::textColor()
{
    QFETCH(QColor, background);
    QFETCH(QColor, text);

    const QVariant result = contrastTextColor(background);
    QCOMPARE(result.userType(), int(QMetaType::QColor));
    QCOMPARE(result.value<QColor>(), text);
}

void TestCellState::invalidBackgroundHasNoTextColor()
{
    QVERIFY(!contrastTextColor(QColor()).isValid());
    // What a table's foreground role does for a cell without background.
    QVERIFY(!contrastTextColor(stateColor(Normal).value<QColor>()).isValid());
}

void TestCellState::gridShowsStates_data()
{
    QTest::addColumn<int>("state");
    for (int state = Normal; state <= Invalid; ++state)
        QTest::addRow("state %d", state) << state;
}

// The grid colours a cell by the state its table gives it, and marks the
// cell with a problem; the table's own decoration shows elsewhere.
void TestCellState::gridShowsStates()
{
    QFETCH(int, state);
    StatesModel model;
    GridFilterProxy proxy;
    proxy.setSourceModel(&model);
    const QModelIndex cell = proxy.index(0, state);
    QCOMPARE(cell.data(Qt::BackgroundRole), stateColor(state));
    QCOMPARE(cell.data(Qt::ForegroundRole), contrastTextColor(stateColor(state).value<QColor>()));
    if (state == 0)
        QCOMPARE(cell.data(Qt::DecorationRole).userType(), int(QMetaType::QIcon));
    else
        QCOMPARE(cell.data(Qt::DecorationRole).toString(), QStringLiteral("own"));
}

QTEST_MAIN(TestCellState)
#include "tst_cellstate.moc"
