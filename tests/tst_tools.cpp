/*
 * Checks the dialog that holds how many goods to read: its look, the limits on the number, the
 * ways to close it and what it shows for each platform. Each test that needs the dialog builds its
 * own, so no state passes between them. Child widgets are found by object name, so a renamed
 * widget fails here at run time and not when compiling.
 */
#include "app/tools.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class TestTools : public QObject
{
    Q_OBJECT

private slots:
    // Resources built into a static library are not registered by themselves; this call does it
    // before form() looks for the button icons.
    void initTestCase() { Q_INIT_RESOURCE(resources); }
    void form();
    void range_data();
    void range();
    void buttons_data();
    void buttons();
    void platformSettings();
};

void TestTools::form()
{
    Tools tools;
    QCOMPARE(tools.windowTitle(), QStringLiteral("Настройки"));
    // No number at first: a read takes every record the device holds.
    QCOMPARE(tools.quantity(), 0);
    // The box shows a word while quantity() is 0, so the number cannot be had by parsing the box's
    // text.
    QCOMPARE(tools.findChild<QSpinBox *>()->text(), QStringLiteral("все"));
    QCOMPARE(tools.minimumSize(), QSize(274, 135));
    QCOMPARE(tools.maximumSize(), QSize(274, 135));
    QVERIFY(!tools.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    for (const char *name : {"pbOk", "pbCancel"}) {
        const auto *button = tools.findChild<QPushButton *>(QLatin1String(name));
        QVERIFY2(button && !button->icon().isNull(), name);
        // Each says what it does.
        QVERIFY(!button->text().isEmpty() && !button->toolTip().isEmpty());
    }
}

void TestTools::range_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("shown");

    QTest::newRow("lowest") << 1 << 1;
    QTest::newRow("highest") << 1000000 << 1000000;
    QTest::newRow("zero: every record") << 0 << 0;
    // Numbers out of range go to the nearer limit and are not refused: a refused 1000001 would
    // leave the starting 0, not 1000000.
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("above") << 1000001 << 1000000;
}

void TestTools::range()
{
    QFETCH(int, set);
    QFETCH(int, shown);

    Tools tools;
    tools.setQuantity(set);
    QCOMPARE(tools.quantity(), shown);
}

void TestTools::buttons_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");

    QTest::newRow("ok") << "pbOk" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "pbCancel" << int(QDialog::Rejected);
    // Enter in the spin box presses the default button, which must be OK.
    QTest::newRow("enter") << "" << int(QDialog::Accepted);
    QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
}

void TestTools::buttons()
{
    QFETCH(QString, press);
    QFETCH(int, result);

    Tools tools;
    tools.setQuantity(700);
    auto *spin = tools.findChild<QSpinBox *>(QStringLiteral("spQuantityGoods"));
    // exec() blocks in its own event loop, so the input is queued beforehand and runs once that
    // loop has started. The captured locals outlive it, as exec() returns before they go out of
    // scope.
    QTimer::singleShot(0, &tools, [&] {
        spin->setFocus();
        // Typing replaces the selected 700; unselected, its digits would mix with the new ones.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("1234"));
        if (press == QLatin1String("escape"))
            QTest::keyClick(spin, Qt::Key_Escape);
        else if (press.isEmpty())
            QTest::keyClick(spin, Qt::Key_Return);
        else
            QTest::mouseClick(tools.findChild<QPushButton *>(press), Qt::LeftButton);
    });
    QCOMPARE(tools.exec(), result);
    // Holds for every row: cancel and escape do not bring 700 back, so only the result of exec()
    // tells them from OK.
    QCOMPARE(tools.quantity(), 1234);
}

// A 2.5 device's goods base is read whole: the number of goods is no
// setting of it, and the dialog says there is nothing to set.
void TestTools::platformSettings()
{
    Tools tools;
    // A child of a hidden window is never visible, so without this the isVisible() checks below
    // would mean nothing.
    tools.show();
    auto *spin = tools.findChild<QSpinBox *>(QStringLiteral("spQuantityGoods"));
    auto *note = tools.findChild<QLabel *>(QStringLiteral("labelNothingToSet"));
    QVERIFY(spin && note);
    tools.setPlatform50(false);
    QVERIFY(!spin->isVisible());
    QVERIFY(!tools.findChild<QLabel *>(QStringLiteral("label"))->isVisible());
    QVERIFY(note->isVisible());
    QVERIFY(note->text().endsWith(QLatin1Char('.')));
    // The whole text in the fixed dialog, clear of the buttons.
    QVERIFY2(note->heightForWidth(note->width()) <= note->height(),
             qPrintable(QStringLiteral("%1 > %2, width %3")
                            .arg(note->heightForWidth(note->width()))
                            .arg(note->height())
                            .arg(note->width())));
    QVERIFY(note->geometry().bottom() < tools.findChild<QPushButton *>(QStringLiteral("pbOk"))->y());
    // The same dialog is switched back, so the change for 2.5 must be undone in full.
    tools.setPlatform50(true);
    QVERIFY(spin->isVisible());
    QVERIFY(!note->isVisible());
}

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
