#include "models/cellstate.h"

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
};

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

QTEST_GUILESS_MAIN(TestCellState)
#include "tst_cellstate.moc"
