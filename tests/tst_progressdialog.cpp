/*
 * Exercises a progress dialog from the outside: its texts and bar, when it lets itself be closed,
 * how finish ends it and what a cancel leaves behind. The closing and cancelling tests run once
 * per row of their _data tables. Each test builds its own dialog, so no state passes between them.
 * Child widgets are found by object name or type, so renaming "label" or "progressBar" in the
 * dialog would make these lookups return null.
 */
#include "grid/progressdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void closing_data();
    void closing();
    void finishEndsExec();
    void cancelling_data();
    void cancelling();
};

void TestProgressDialog::form()
{
    ProgressDialog dialog(QStringLiteral("Открытие"), QStringLiteral("Загрузка таблиц из файла"), 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Открытие"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("Загрузка таблиц из файла"));
    const auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(bar->minimum(), 0);
    // Minimum and maximum both 0 make QProgressBar show a busy indicator, so a maximum of 0 stands
    // for work of unknown length.
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

void TestProgressDialog::closing_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("closes");

    // A close is accepted once the value has reached the maximum: 0 of 0 and 10 of 10 close, 9 of
    // 10 does not.
    QTest::newRow("busy bar") << 0 << 0 << true;
    QTest::newRow("counting, nothing done") << 10 << 0 << false;
    QTest::newRow("counting, part done") << 10 << 9 << false;
    QTest::newRow("counting, all done") << 10 << 10 << true;
}

void TestProgressDialog::closing()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(bool, closes);

    ProgressDialog dialog(QStringLiteral("Очистка"), QStringLiteral("Очистка таблиц"), maximum);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setValue(value);
    // close() returns false when the dialog ignores the close event, so a refusal shows both here
    // and in the dialog staying visible.
    QCOMPARE(dialog.close(), closes);
    QCOMPARE(dialog.isVisible(), !closes);

    // finish always ends it.
    dialog.finish();
    QVERIFY(!dialog.isVisible());
}

void TestProgressDialog::finishEndsExec()
{
    ProgressDialog dialog(QStringLiteral("Открытие"), QStringLiteral("Загрузка"), 5);
    // The timer fires once exec's own event loop runs, so finish arrives while exec is waiting;
    // nothing else here would end that loop.
    QTimer::singleShot(0, &dialog, &ProgressDialog::finish);
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    // Nobody called setValue, so it is finish that fills the bar up to its maximum.
    QCOMPARE(dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 5);
}

void TestProgressDialog::cancelling_data()
{
    QTest::addColumn<bool>("cancellable");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("finishedFirst");
    QTest::addColumn<bool>("cancelRequested");

    QTest::newRow("cancel button") << true << "button" << false << true;
    QTest::newRow("escape") << true << "escape" << false << true;
    QTest::newRow("close button") << true << "close" << false << true;
    QTest::newRow("after finish") << true << "close" << true << false;
    // Without the button the dialog only hides: the work behind it cannot stop.
    QTest::newRow("not cancellable, escape") << false << "escape" << false << false;
}

void TestProgressDialog::cancelling()
{
    QFETCH(bool, cancellable);
    QFETCH(QString, how);
    QFETCH(bool, finishedFirst);
    QFETCH(bool, cancelRequested);

    ProgressDialog dialog(QStringLiteral("Подключение к ККТ"), QStringLiteral("Подключение к ККТ…"), 0);
    dialog.setCancellable(cancellable);
    QSignalSpy canceled(&dialog, &ProgressDialog::canceled);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *box = dialog.findChild<QDialogButtonBox *>();
    QCOMPARE(box->isVisible(), cancellable);
    // The button exists with its text even when the box is hidden, so this holds for both values
    // of cancellable.
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    if (finishedFirst) {
        dialog.finish();
        // finish has hidden the dialog; it is shown again so that the close below acts on a
        // visible one and must not count as a cancel.
        dialog.show();
    }

    if (how == "button")
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.isCancelRequested(), cancelRequested);
    QCOMPARE(canceled.count(), cancelRequested ? 1 : 0);
}

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
