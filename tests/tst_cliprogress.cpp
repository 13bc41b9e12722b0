/*
 * Checks the progress output of a command: the Russian record counts, the text of the bar, and
 * what reaches the stream in the modes Lines, Bar and None. The stream tests share one path:
 * startTable(), any number of step() calls, then finishTable(), with the output collected in a
 * MemoryStream and compared as text. Elapsed time differs from run to run, so those tests match
 * patterns or set upper bounds where time shows in the output. Others cover steps from several
 * threads and a step that arrives after its table has ended.
 */
#include "cli/cliprogress.h"

#include "memorystream.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <thread>
#include <vector>

// Lets the mode be a column of test data: addColumn() and QFETCH need the type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(CliProgress::Mode)

class TestCliProgress : public QObject
{
    Q_OBJECT

private slots:
    void recordCount_data();
    void recordCount();
    void barText_data();
    void barText();
    void linesModePrintsOneLinePerTable();
    void quietModePrintsNothing();
    void barIsReplacedByTheTableLine();
    void barRedrawsAtMostTenTimesASecond();
    void barShowsTheCountAfterAPause();
    void stepsFromManyThreadsAreAllCounted_data();
    void stepsFromManyThreadsAreAllCounted();
    void stepAfterTheTableEndedDrawsNothing();
};

// The form follows the last digit, except that endings 11 to 14 take the plural of 5. So 21 and
// 1001 go with 1, and 22 with 2, but 111 goes with 11 and not with 1.
void TestCliProgress::recordCount_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0 записей";
    QTest::newRow("1") << 1 << "1 запись";
    QTest::newRow("2") << 2 << "2 записи";
    QTest::newRow("4") << 4 << "4 записи";
    QTest::newRow("5") << 5 << "5 записей";
    QTest::newRow("11") << 11 << "11 записей";
    QTest::newRow("12") << 12 << "12 записей";
    QTest::newRow("14") << 14 << "14 записей";
    QTest::newRow("21") << 21 << "21 запись";
    QTest::newRow("22") << 22 << "22 записи";
    QTest::newRow("111") << 111 << "111 записей";
    QTest::newRow("1001") << 1001 << "1001 запись";
    QTest::newRow("10000") << 10000 << "10000 записей";
}

void TestCliProgress::recordCount()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(CliProgress::recordCount(n), text);
}

// The bar has 20 cells, and count * 20 / total of them are filled, rounded down: 5000 of 10000
// fills 10. The speed is count / seconds.
void TestCliProgress::barText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // No time has passed yet, and the speed must still be a plain 0.
    QTest::newRow("start") << 0 << 10000 << 0.0 << "Товары [....................] 0/10000 0 зап./с";
    QTest::newRow("half") << 5000 << 10000 << 2.0 << "Товары [##########..........] 5000/10000 2500 зап./с";
    // 499 * 20 / 10000 is 0.998, so no cell is filled yet.
    QTest::newRow("part of a cell") << 499 << 10000 << 1.0
                                    << "Товары [....................] 499/10000 499 зап./с";
    QTest::newRow("done") << 10000 << 10000 << 4.0 << "Товары [####################] 10000/10000 2500 зап./с";
    // More records than announced must not draw past the bar's end.
    QTest::newRow("over") << 12 << 10 << 1.0 << "Товары [####################] 12/10 12 зап./с";
    // Nothing to do counts as done: a full bar, though the share 0/0 has no value.
    QTest::newRow("empty table") << 0 << 0 << 0.5 << "Товары [####################] 0/0 0 зап./с";
    // A total of -1 means unknown: neither the bar nor the total is shown, only the count and the
    // speed.
    QTest::newRow("unknown total") << 1234 << -1 << 2.0 << "Товары 1234 617 зап./с";
    // 999999 of 1000000 comes to 19.99 cells. Rounding down keeps the last one empty until the
    // table is really complete.
    QTest::newRow("large total") << 999999 << 1000000 << 1.0
                                 << "Товары [###################.] 999999/1000000 999999 зап./с";
}

void TestCliProgress::barText()
{
    QFETCH(int, count);
    QFETCH(int, total);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(CliProgress::barText(QStringLiteral("Товары"), count, total, seconds), text);
}

void TestCliProgress::linesModePrintsOneLinePerTable()
{
    // Declared before progress, which writes to its file, so that it is also destroyed after it.
    MemoryStream err;
    CliProgress progress(err.file(), CliProgress::Mode::Lines);
    progress.startTable(QStringLiteral("Товары"), 3);
    progress.step();
    // step() counts one record and step(2) two, which makes the 3 in the first line.
    progress.step(2);
    QCOMPARE(err.text(), QString()); // nothing while the table runs
    progress.finishTable();
    progress.startTable(QStringLiteral("Кассиры"), -1);
    progress.step(21);
    // A text given to finishTable() takes the place of the record count; the time is still added.
    progress.finishTable(QStringLiteral("записано 2 записи из 21"));

    const QStringList lines = err.text().split(QLatin1Char('\n'));
    // Two lines, each ended by a line break, split into three parts with the last one empty.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(2), QString());
    QVERIFY2(
        QRegularExpression(QStringLiteral("^Товары: 3 записи за \\d+,\\d с$")).match(lines.at(0)).hasMatch(),
        qPrintable(lines.at(0)));
    QVERIFY2(QRegularExpression(QStringLiteral("^Кассиры: записано 2 записи из 21 за \\d+,\\d с$"))
                 .match(lines.at(1))
                 .hasMatch(),
             qPrintable(lines.at(1)));
    // A carriage return belongs to the redrawn bar and would spoil output kept in a file.
    QVERIFY(!err.text().contains(QLatin1Char('\r')));
}

void TestCliProgress::quietModePrintsNothing()
{
    MemoryStream err;
    CliProgress progress(err.file(), CliProgress::Mode::None);
    progress.startTable(QStringLiteral("Товары"), 10);
    progress.step(10);
    progress.finishTable(QStringLiteral("прочитано"));
    QCOMPARE(err.text(), QString());
}

void TestCliProgress::barIsReplacedByTheTableLine()
{
    MemoryStream err;
    CliProgress progress(err.file(), CliProgress::Mode::Bar);
    progress.startTable(QStringLiteral("Единицы измерения"), 100);
    // The bar is there at once, before the first record.
    QCOMPARE(err.text(), QStringLiteral("\rЕдиницы измерения [....................] 0/100 0 зап./с"));
    progress.step(100);
    progress.finishTable(QStringLiteral("ок"));

    const QString text = err.text();
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // Each drawing starts with a carriage return, so splitting there gives the successive states
    // of the line. The final line break is cut off first, as it would count in the length of the
    // last one.
    const QStringList drawings = text.chopped(1).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    const QString last = drawings.last();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^Единицы измерения: ок за \\d+,\\d с +$")).match(last).hasMatch(),
        qPrintable(last));
    // Blanks cover what the longer bar left on the line.
    QVERIFY(last.size() >= drawings.at(drawings.size() - 2).size());
}

void TestCliProgress::barRedrawsAtMostTenTimesASecond()
{
    MemoryStream err;
    CliProgress progress(err.file(), CliProgress::Mode::Bar);
    QElapsedTimer clock;
    // Started before the first drawing and read after the last, so the measured time is never
    // shorter than the time the bar had for redrawing.
    clock.start();
    progress.startTable(QStringLiteral("Товары"), -1);
    for (int i = 0; i < 300000; ++i)
        progress.step();
    progress.finishTable();
    const qint64 elapsed = clock.elapsed();

    const int drawings = err.text().count(QLatin1Char('\r'));
    // The first bar, one redraw per full 100 ms, and the closing line.
    QVERIFY2(drawings <= 2 + elapsed / 100,
             qPrintable(QStringLiteral("%1 drawings in %2 ms").arg(drawings).arg(elapsed)));
    QVERIFY(err.text().contains(QStringLiteral("Товары: 300000 записей за ")));
}

void TestCliProgress::barShowsTheCountAfterAPause()
{
    MemoryStream err;
    CliProgress progress(err.file(), CliProgress::Mode::Bar);
    progress.startTable(QStringLiteral("Товары"), 10000);
    progress.step(5000);
    // Longer than the 100 ms between redraws, so the next step is due to draw. It must show all
    // 5001 records, including those whose own step came too soon after the first bar.
    QThread::msleep(150);
    progress.step();
    // 5001 of 10000 still fills 10 cells. The speed after the count depends on the clock and is
    // left out.
    QVERIFY2(err.text().contains(QStringLiteral("\rТовары [##########..........] 5001/10000 ")),
             qPrintable(err.text()));
    progress.finishTable();
}

void TestCliProgress::stepsFromManyThreadsAreAllCounted_data()
{
    QTest::addColumn<CliProgress::Mode>("mode");
    QTest::newRow("bar") << CliProgress::Mode::Bar;
    QTest::newRow("lines") << CliProgress::Mode::Lines;
}

// Four threads make 50000 steps each on one object, 200000 in all. An unguarded counter would lose
// some of them, and the closing line would show fewer.
void TestCliProgress::stepsFromManyThreadsAreAllCounted()
{
    QFETCH(CliProgress::Mode, mode);
    MemoryStream err;
    CliProgress progress(err.file(), mode);
    progress.startTable(QStringLiteral("Товары"), 200000);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&progress] {
            for (int i = 0; i < 50000; ++i)
                progress.step();
        });
    }
    // All threads must end before finishTable(): a step after it would no longer be counted, and
    // the threads hold a reference to progress.
    for (std::thread &worker : workers)
        worker.join();
    progress.finishTable();
    QVERIFY2(err.text().contains(QStringLiteral("Товары: 200000 записей за ")), qPrintable(err.text()));
}

void TestCliProgress::stepAfterTheTableEndedDrawsNothing()
{
    MemoryStream err;
    CliProgress progress(err.file(), CliProgress::Mode::Bar);
    progress.startTable(QStringLiteral("Товары"), 10);
    progress.finishTable();
    const QString ended = err.text();
    // Past the redraw interval, so that a late step is kept quiet because the table has ended and
    // not because it came too soon.
    QThread::msleep(150);
    progress.step(); // a late signal of the worker
    // Ending a table a second time must not print a second closing line.
    progress.finishTable();
    QCOMPARE(err.text(), ended);
}

QTEST_GUILESS_MAIN(TestCliProgress)
#include "tst_cliprogress.moc"
