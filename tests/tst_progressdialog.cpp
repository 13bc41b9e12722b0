#include "progressdialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

class TestProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void closing_data();
    void closing();
    void finishEndsExec();
};

void TestProgressDialog::form()
{
    ProgressDialog dialog(QStringLiteral("Открытие"), QStringLiteral("Загрузка таблиц из файла"), 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Открытие"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("Загрузка таблиц из файла"));
    const auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

void TestProgressDialog::closing_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("closes");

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
    QCOMPARE(dialog.close(), closes);
    QCOMPARE(dialog.isVisible(), !closes);

    // finish always ends it.
    dialog.finish();
    QVERIFY(!dialog.isVisible());
}

void TestProgressDialog::finishEndsExec()
{
    ProgressDialog dialog(QStringLiteral("Открытие"), QStringLiteral("Загрузка"), 5);
    QTimer::singleShot(0, &dialog, &ProgressDialog::finish);
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 5);
}

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
