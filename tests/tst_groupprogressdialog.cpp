#include "groupprogressdialog.h"

#include "stubtablemodel.h"

#include <QLabel>
#include <QProgressBar>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

// The current-table line and both bars in one text: "line table/max | total/max".
static QString progressState(const GroupProgressDialog &dialog)
{
    const auto *line = dialog.findChild<QLabel *>(QStringLiteral("lbValues"));
    const auto *table = dialog.findChild<QProgressBar *>(QStringLiteral("progressValues"));
    const auto *total = dialog.findChild<QProgressBar *>(QStringLiteral("progressTables"));
    return QStringLiteral("%1 %2/%3 | %4/%5")
        .arg(line->text())
        .arg(table->value())
        .arg(table->maximum())
        .arg(total->value())
        .arg(total->maximum());
}

static QVector<TableInfo> tables(std::initializer_list<std::pair<const char *, int>> list)
{
    QVector<TableInfo> result;
    for (const auto &entry : list)
        result.append(TableInfo{entry.second, QString::fromUtf8(entry.first)});
    return result;
}

// A table that only emits steps, as a worker's read does.
class StepModel : public StubTableModel
{
public:
    using QObject::receivers;
    void emitSteps(int n)
    {
        for (int i = 0; i < n; ++i)
            emit step();
    }
};

class TestGroupProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void counting_data();
    void counting();
    void stepsFromWorker_data();
    void stepsFromWorker();
    void deletedWhileWorkerSteps();
    void closing_data();
    void closing();
    void finishClosesRunningDialog();
};

void TestGroupProgressDialog::initialState()
{
    GroupProgressDialog dialog(QStringLiteral("Чтение таблиц"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Чтение таблиц"));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    // Busy bars and the form's placeholder until the first step.
    QCOMPARE(progressState(dialog), QStringLiteral("TextLabel 0/0 | 0/0"));
    dialog.setTables(tables({{"A", 2}, {"B", 3}}));
    QCOMPARE(progressState(dialog), QStringLiteral("TextLabel 0/2 | 0/5"));
    QVERIFY(!dialog.isCancelRequested());
}

void TestGroupProgressDialog::counting_data()
{
    QTest::addColumn<QVector<TableInfo>>("list");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("worked example") << tables({{"A", 2}, {"B", 3}})
                                    << QStringList{"A (2/2): 1/2 | 1/5", "A (3/2): 2/2 | 2/5",
                                                   "B (1/3): 0/3 | 3/5", "B (2/3): 1/3 | 4/5",
                                                   "B (3/3): 2/3 | 5/5"};
    QTest::newRow("zero-count table shown for one step")
        << tables({{"A", 2}, {"Z", 0}, {"B", 3}})
        << QStringList{"A (2/2): 1/2 | 1/5", "A (3/2): 2/2 | 2/5", "Z (1/0): 0/0 | 3/5", "B (1/3): 0/3 | 4/5",
                       "B (2/3): 1/3 | 5/5"};
    // Extra steps keep the last table and leave full bars as they are.
    QTest::newRow("more steps than announced")
        << tables({{"A", 1}, {"B", 2}})
        << QStringList{"A (2/1): 1/1 | 1/3", "B (1/2): 0/2 | 2/3", "B (2/2): 1/2 | 3/3",
                       "B (3/2): 2/2 | 3/3", "B (4/2): 2/2 | 3/3", "B (5/2): 2/2 | 3/3"};
    // Busy bars (maximum 0) take any value and stay busy.
    QTest::newRow("all counts zero stay busy")
        << tables({{"A", 0}, {"B", 0}}) << QStringList{"B (1/0): 0/0 | 1/0", "B (2/0): 1/0 | 2/0"};
    QTest::newRow("no tables") << QVector<TableInfo>() << QStringList{"TextLabel 0/0 | 1/0"};
}

void TestGroupProgressDialog::counting()
{
    QFETCH(QVector<TableInfo>, list);
    QFETCH(QStringList, expected);

    GroupProgressDialog dialog(QStringLiteral("Запись"));
    dialog.setTables(list);
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        dialog.nextItem();
        seen << progressState(dialog);
    }
    QCOMPARE(seen, expected);
}

void TestGroupProgressDialog::stepsFromWorker_data()
{
    counting_data();
}

void TestGroupProgressDialog::stepsFromWorker()
{
    // Steps counted in bulk end where the same steps one at a time end.
    QFETCH(QVector<TableInfo>, list);
    QFETCH(QStringList, expected);

    GroupProgressDialog dialog(QStringLiteral("Чтение таблиц"));
    dialog.setTables(list);
    StepModel first;
    StepModel second;
    dialog.followSteps(&first);
    dialog.followSteps(&second);
    const int n = expected.size();
    QtConcurrent::run([&] {
        first.emitSteps(n / 2);
        second.emitSteps(n - n / 2);
    }).waitForFinished();
    QTRY_COMPARE(progressState(dialog), expected.last());
}

void TestGroupProgressDialog::deletedWhileWorkerSteps()
{
    StepModel model;
    auto *dialog = new GroupProgressDialog(QStringLiteral("Чтение таблиц"));
    dialog->setTables(tables({{"A", 100000}}));
    dialog->followSteps(&model);
    std::atomic_bool started{false};
    QFuture<void> worker = QtConcurrent::run([&] {
        started = true;
        model.emitSteps(200000);
    });
    while (!started)
        QThread::yieldCurrentThread();
    delete dialog;
    worker.waitForFinished();
    // The connection went with the dialog.
    QCOMPARE(model.receivers(SIGNAL(step())), 0);
}

void TestGroupProgressDialog::closing_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("cancelRequested");

    QTest::newRow("escape before any step") << 0 << false << true << true;
    QTest::newRow("escape part way") << 3 << false << true << true;
    QTest::newRow("close part way") << 3 << false << false << true;
    QTest::newRow("escape with overall bar full") << 5 << false << true << false;
    QTest::newRow("escape after finish") << 2 << true << true << false;
    QTest::newRow("close after finish") << 2 << true << false << false;
}

void TestGroupProgressDialog::closing()
{
    QFETCH(int, steps);
    QFETCH(bool, finished);
    QFETCH(bool, escape);
    QFETCH(bool, cancelRequested);

    GroupProgressDialog dialog(QStringLiteral("Чтение таблиц"));
    dialog.setTables(tables({{"A", 2}, {"B", 3}}));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int i = 0; i < steps; ++i)
        dialog.nextItem();
    if (finished) {
        dialog.finish();
        QVERIFY(!dialog.isVisible());
        dialog.show();
    }

    if (escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.isCancelRequested(), cancelRequested);
}

void TestGroupProgressDialog::finishClosesRunningDialog()
{
    // As the commands use it: modal exec ended by finish from the event loop.
    GroupProgressDialog dialog(QStringLiteral("Сохранение"));
    dialog.setTables(tables({{"A", 4}}));
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.nextItem();
        dialog.finish();
    });
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isCancelRequested());
    const auto *total = dialog.findChild<QProgressBar *>(QStringLiteral("progressTables"));
    QCOMPARE(total->value(), 4);
}

QTEST_MAIN(TestGroupProgressDialog)
#include "tst_groupprogressdialog.moc"
