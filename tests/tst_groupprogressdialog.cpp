/*
 * Drives GroupProgressDialog through the life of a group operation: a busy start, the arrival of
 * the table list, steps, and an end by finish or by the user. Steps come either from nextItem,
 * where the announced counts decide which table is current, or from the step() signal of models
 * passed to followSteps, where the model decides. Models have to be followed in the order of the
 * table list, since that order ties a model to its table. Most checks flatten the line and both
 * bars into one string with progressState, so a single comparison covers the three widgets
 * together.
 */
#include "grid/groupprogressdialog.h"

#include "stubtablemodel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

// The current-table line and both bars in one text: "line table/max | total/max".
static QString progressState(const GroupProgressDialog &dialog)
{
    // The widgets are looked up by object name, so renaming one in the form means renaming it
    // here. A bar whose minimum and maximum are both 0 is drawn busy by Qt, which is why "0/0" in
    // the expected strings stands for a busy bar.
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

// Pairs are written name first, while TableInfo takes the count first, hence the swap.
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
    // The signal is emitted on the calling thread, not the one the model was made in, so a call
    // from a worker has to cross over to the dialog's thread. `receivers` is protected in QObject
    // and is made public above so that a test can count the connections left.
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
    void stepsBeforeTablesWait();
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
    // Busy bars and a word of what is going on, never the form's placeholder.
    QCOMPARE(progressState(dialog), QStringLiteral("Подготовка… 0/0 | 0/0"));
    dialog.setText(QStringLiteral("Подсчёт записей…"));
    QCOMPARE(progressState(dialog), QStringLiteral("Подсчёт записей… 0/0 | 0/0"));
    // Once the tables are known the line names the first one.
    dialog.setTables(tables({{"A", 2}, {"B", 3}}));
    // The overall maximum is the sum of the announced counts, 2 + 3 = 5, and naming the first
    // table counts no step.
    QCOMPARE(progressState(dialog), QStringLiteral("A — записей: 0 из 2 0/2 | 0/5"));
    QVERIFY(!dialog.isCancelRequested());
    const auto *box = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    // A child widget is not visible until its window is shown. Without this the check after
    // setCancellable(false) would pass even if the call did nothing.
    dialog.show();
    QVERIFY(box->isVisible());
    // An operation that runs to its end offers no cancel.
    dialog.setCancellable(false);
    QVERIFY(!box->isVisible());
}

// `expected` holds the state after each nextItem call, so its length is also the number of steps
// made.
void TestGroupProgressDialog::counting_data()
{
    QTest::addColumn<QVector<TableInfo>>("list");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two tables") << tables({{"A", 2}, {"B", 3}})
                                << QStringList{
                                       "A — записей: 1 из 2 1/2 | 1/5", "A — записей: 2 из 2 2/2 | 2/5",
                                       "B — записей: 1 из 3 1/3 | 3/5", "B — записей: 2 из 3 2/3 | 4/5",
                                       "B — записей: 3 из 3 3/3 | 5/5"};
    // The third step goes straight to B: a table with a count of 0 never becomes the current one
    // while a later table has records.
    QTest::newRow("empty table passed over")
        << tables({{"A", 2}, {"Z", 0}, {"B", 3}})
        << QStringList{"A — записей: 1 из 2 1/2 | 1/5", "A — записей: 2 из 2 2/2 | 2/5",
                       "B — записей: 1 из 3 1/3 | 3/5", "B — записей: 2 из 3 2/3 | 4/5",
                       "B — записей: 3 из 3 3/3 | 5/5"};
    // Extra steps keep the last table and leave full bars as they are.
    QTest::newRow("more steps than announced")
        << tables({{"A", 1}, {"B", 2}})
        << QStringList{"A — записей: 1 из 1 1/1 | 1/3", "B — записей: 1 из 2 1/2 | 2/3",
                       "B — записей: 2 из 2 2/2 | 3/3", "B — записей: 3 из 2 2/2 | 3/3"};
    // No table has room for a step, so the last one takes them. The line counts on while both bars
    // stay busy.
    QTest::newRow("all counts zero stay busy")
        << tables({{"A", 0}, {"B", 0}})
        << QStringList{"B — записей: 1 из 0 0/0 | 0/0", "B — записей: 2 из 0 0/0 | 0/0"};
    // A table of unknown length is never left by counting: only a step of
    // a later table's own model moves on.
    QTest::newRow("unknown length") << tables({{"A", TableInfo::Unknown}, {"B", 2}})
                                    << QStringList{"A — записей: 1 0/0 | 0/2", "A — записей: 2 0/0 | 0/2",
                                                   "A — записей: 3 0/0 | 0/2"};
    // With nothing to count against, a step leaves the opening text in place.
    QTest::newRow("no tables") << QVector<TableInfo>() << QStringList{"Подготовка… 0/0 | 0/0"};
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
    QTest::addColumn<QVector<TableInfo>>("list");
    QTest::addColumn<QList<int>>("steps"); // per model, in list order
    QTest::addColumn<QString>("overall");
    QTest::addColumn<QString>("expected");

    QTest::newRow("as announced") << tables({{"A", 2}, {"B", 3}}) << QList<int>{2, 3} << "Всё:"
                                  << "B — записей: 3 из 3 3/3 | 5/5";
    // Each step lands on its own table, whatever the counts said.
    QTest::newRow("first table shorter") << tables({{"A", 5}, {"B", 3}}) << QList<int>{2, 3} << "Всё:"
                                         << "B — записей: 3 из 3 3/3 | 5/8";
    // Four steps arrive against an announced total of 3. A's surplus still counts overall, so that
    // bar stops full at 3 while B is only at 1 of 2.
    QTest::newRow("first table longer") << tables({{"A", 1}, {"B", 2}}) << QList<int>{3, 1} << "Всё:"
                                        << "B — записей: 1 из 2 1/2 | 3/3";
    // The middle model is followed although it never emits. Leaving it out would tie B's model to
    // Z.
    QTest::newRow("empty middle table")
        << tables({{"A", 2}, {"Z", 0}, {"B", 3}}) << QList<int>{2, 0, 3} << "Всё:"
        << "B — записей: 3 из 3 3/3 | 5/5";
    // A goods base whose length shows only when its read ends: a busy bar,
    // the count so far, and an overall bar over tables.
    QTest::newRow("unknown length being read")
        << tables({{"Товары", TableInfo::Unknown}, {"B", 3}}) << QList<int>{260, 0} << "Всё (таблица 1 из 2):"
        << "Товары — записей: 260 0/0 | 0/2";
    // One unknown length turns the overall bar to counting finished tables: A's place is done and
    // B is under way, so it reads 1 of 2 whatever B's own bar shows.
    QTest::newRow("unknown length read")
        << tables({{"Товары", TableInfo::Unknown}, {"B", 3}}) << QList<int>{260, 2} << "Всё (таблица 2 из 2):"
        << "B — записей: 2 из 3 2/3 | 1/2";
}

void TestGroupProgressDialog::stepsFromWorker()
{
    QFETCH(QVector<TableInfo>, list);
    QFETCH(QList<int>, steps);
    QFETCH(QString, overall);
    QFETCH(QString, expected);

    GroupProgressDialog dialog(QStringLiteral("Чтение таблиц"));
    dialog.setTables(list);
    // Models are held by pointer because a QObject cannot be copied or moved, and the dialog's
    // connections need their addresses to stay put while the vector grows.
    std::vector<std::unique_ptr<StepModel>> models;
    for (int i = 0; i < steps.size(); ++i) {
        models.push_back(std::make_unique<StepModel>());
        // The call order is what assigns the tables: the first model followed reports for the
        // first entry of the list.
        dialog.followSteps(models.back().get());
    }
    // The lambda uses locals by reference, which holds because the test waits for the worker
    // before going on.
    QtConcurrent::run([&] {
        for (int i = 0; i < steps.size(); ++i)
            models.at(i)->emitSteps(steps.at(i));
    }).waitForFinished();
    // The worker has ended, but its steps may still be waiting in this thread's event queue.
    // QTRY_COMPARE runs the event loop until the state matches or its timeout passes.
    QTRY_COMPARE(progressState(dialog), expected);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbTables"))->text(), overall);
    // The end fills the overall bar.
    dialog.finish();
    // This tells most in the rows that stop short, such as 5/8 or 0/2, where only finish can have
    // filled the bar.
    const auto *total = dialog.findChild<QProgressBar *>(QStringLiteral("progressTables"));
    QCOMPARE(total->value(), total->maximum());
}

void TestGroupProgressDialog::stepsBeforeTablesWait()
{
    // A read counts its tables on the worker: records may be read before
    // the list reaches the dialog, and still land on their own tables.
    GroupProgressDialog dialog(QStringLiteral("Чтение таблиц"));
    StepModel first;
    StepModel second;
    dialog.followSteps(&first);
    dialog.followSteps(&second);
    first.emitSteps(4);
    second.emitSteps(1);
    // Lets the event loop run, so that steps on their way can arrive. The unchanged state then
    // shows they were held back, not merely late.
    QTest::qWait(100);
    QCOMPARE(progressState(dialog), QStringLiteral("Подготовка… 0/0 | 0/0"));
    // The held steps are counted at once, with no event loop needed: 4 to A and 1 to B, which
    // gives 1/2 for B and 5/6 overall.
    dialog.setTables(tables({{"A", 4}, {"B", 2}}));
    QCOMPARE(progressState(dialog), QStringLiteral("B — записей: 1 из 2 1/2 | 5/6"));
}

void TestGroupProgressDialog::deletedWhileWorkerSteps()
{
    // Declared before the worker starts and alive until it has ended, so only the dialog
    // disappears during the emission.
    StepModel model;
    auto *dialog = new GroupProgressDialog(QStringLiteral("Чтение таблиц"));
    dialog->setTables(tables({{"A", 100000}}));
    dialog->followSteps(&model);
    std::atomic_bool started{false};
    QFuture<void> worker = QtConcurrent::run([&] {
        started = true;
        model.emitSteps(200000);
    });
    // `started` is set before the first step, so the dialog is not deleted until the worker is
    // running. The large step count makes it likely that emission is still going on at that
    // moment.
    while (!started)
        QThread::yieldCurrentThread();
    delete dialog;
    // The worker holds references to `model` and `started`, so it has to end before they go out of
    // scope.
    worker.waitForFinished();
    // The connection went with the dialog.
    QCOMPARE(model.receivers(SIGNAL(step())), 0);
}

// A way of closing counts as a cancel request only while work remains. `steps` is compared with
// the 2 + 3 = 5 records of the list in closing: 3 is part way, 5 fills the overall bar.
void TestGroupProgressDialog::closing_data()
{
    QTest::addColumn<bool>("counted"); // the table list has arrived
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("cancelRequested");

    QTest::newRow("escape while counting") << false << 0 << false << "escape" << true;
    QTest::newRow("cancel button while counting") << false << 0 << false << "button" << true;
    QTest::newRow("escape before any step") << true << 0 << false << "escape" << true;
    QTest::newRow("escape part way") << true << 3 << false << "escape" << true;
    QTest::newRow("close part way") << true << 3 << false << "close" << true;
    QTest::newRow("cancel button part way") << true << 3 << false << "button" << true;
    QTest::newRow("escape with overall bar full") << true << 5 << false << "escape" << false;
    QTest::newRow("escape after finish") << true << 2 << true << "escape" << false;
    QTest::newRow("close after finish") << true << 2 << true << "close" << false;
}

void TestGroupProgressDialog::closing()
{
    QFETCH(bool, counted);
    QFETCH(int, steps);
    QFETCH(bool, finished);
    QFETCH(QString, how);
    QFETCH(bool, cancelRequested);

    GroupProgressDialog dialog(QStringLiteral("Чтение таблиц"));
    if (counted)
        dialog.setTables(tables({{"A", 2}, {"B", 3}}));
    dialog.show();
    // Key and mouse events need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int i = 0; i < steps; ++i)
        dialog.nextItem();
    if (finished) {
        dialog.finish();
        QVERIFY(!dialog.isVisible());
        // finish has hidden the dialog, so it is shown again to give the key or the close
        // something to act on. That late closing must not turn a completed operation into a
        // cancelled one.
        dialog.show();
    }

    if (how == "escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == "button")
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    else
        dialog.close();

    // The dialog goes away at once in each case, and only the flag tells a cancel from a plain
    // closing.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.isCancelRequested(), cancelRequested);
}

void TestGroupProgressDialog::finishClosesRunningDialog()
{
    // As the commands use it: modal exec ended by finish from the event loop.
    GroupProgressDialog dialog(QStringLiteral("Сохранение"));
    dialog.setTables(tables({{"A", 4}}));
    // A zero timer set before exec fires once the modal loop is running. If finish did not end
    // that loop, exec would not return and the test would hang.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.nextItem();
        dialog.finish();
    });
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isCancelRequested());
    const auto *total = dialog.findChild<QProgressBar *>(QStringLiteral("progressTables"));
    // Only one of the four records was counted, so the value 4 comes from finish.
    QCOMPARE(total->value(), 4);
}

QTEST_MAIN(TestGroupProgressDialog)
#include "tst_groupprogressdialog.moc"
