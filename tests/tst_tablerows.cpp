#include "core/table/abstracttablemodel.h"
#include "core/table/tablerows.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// The smallest table over TableRows: one text column.
class TextTable : public AbstractTableModel
{
public:
    using AbstractTableModel::AbstractTableModel;

    TableRows<QString> rows{this};

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : rows.count();
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return rows.at(index.row());
    }
    QString tableName() const override { return QStringLiteral("text"); }
    void readFromDevice() override {}
    int readStepCount() override { return 0; }
    bool writeToDevice() override { return true; }
    int writeStepCount() override { return rows.changedCount(); }
    void acceptChanges() override { rows.acceptChanges(); }
};

QVector<QString> names(int n)
{
    QVector<QString> result;
    for (int i = 0; i < n; ++i)
        result << QStringLiteral("r%1").arg(i);
    return result;
}

} // namespace

class TestTableRows : public QObject
{
    Q_OBJECT

private slots:
    void emptySnapshotMeansEverythingChanged();
    void readKeepsRowsBeforeCancel();
    void readFailureKeepsRowsBeforeIt();
    void appendRowJoinsSnapshotUnlessImported();
    void removeLastRowOnEmptyTable();
    void importOverRead_data();
    void importOverRead();
    void forgetSnapshotMarksAllChanged();
    void workerPublishesThroughGuiThread();
    void readRowsShareTheSnapshotUntilEdited();
    void workerChangesArriveInOrder();
    void writtenRowsLeaveTheirMarksAsTheWriteGoes();
};

void TestTableRows::emptySnapshotMeansEverythingChanged()
{
    TextTable table;
    QAbstractItemModelTester tester(&table);
    table.rows.replaceUnknown(names(3));
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.writeStepCount(), 3);
    table.acceptChanges();
    QCOMPARE(table.writeStepCount(), 0);
    table.rows.edit(1) = QStringLiteral("changed");
    QVERIFY(!table.rows.isChanged(0));
    QVERIFY(table.rows.isChanged(1));
    QCOMPARE(table.writeStepCount(), 1);
}

void TestTableRows::readKeepsRowsBeforeCancel()
{
    TextTable table;
    QAbstractItemModelTester tester(&table);
    QSignalSpy steps(&table, &AbstractTableModel::step);
    table.rows.read(100, 51, [&table](int i) {
        if (i == 6)
            table.markReadCanceled(); // the user cancels while record 7 is read
        return QStringLiteral("r%1").arg(i);
    });
    QCOMPARE(table.rowCount(), 7);
    QCOMPARE(steps.count(), 7);
    QCOMPARE(table.writeStepCount(), 0);
    // The next read starts again with the flag cleared.
    table.rows.read(3, 0, [](int i) { return QString::number(i); });
    QCOMPARE(table.rowCount(), 3);
}

void TestTableRows::readFailureKeepsRowsBeforeIt()
{
    TextTable table;
    QVERIFY_EXCEPTION_THROWN(table.rows.read(200, 51,
                                             [](int i) {
                                                 if (i == 60)
                                                     throw std::runtime_error("device gone");
                                                 return QString::number(i);
                                             }),
                             std::runtime_error);
    // Every record before the failing one is shown, as the device's.
    QCOMPARE(table.rowCount(), 60);
    QCOMPARE(table.rows.snapshotCount(), 60);
    QCOMPARE(table.writeStepCount(), 0);
}

void TestTableRows::appendRowJoinsSnapshotUnlessImported()
{
    TextTable table;
    QAbstractItemModelTester tester(&table);
    table.rows.read(2, 0, [](int i) { return QString::number(i); });
    table.rows.appendRow(QStringLiteral("new"));
    QCOMPARE(table.rowCount(), 3);
    QVERIFY(!table.rows.isChanged(2));

    table.rows.importedFlag = true;
    table.rows.replaceUnknown(names(2));
    table.rows.appendRow(QStringLiteral("added"));
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.rows.snapshotCount(), 0);
    QCOMPARE(table.writeStepCount(), 3);

    // Into an empty table (no import) the row is the device's.
    TextTable empty;
    empty.rows.appendRow(QStringLiteral("x"));
    QCOMPARE(empty.rows.snapshotCount(), 1);
}

void TestTableRows::importOverRead_data()
{
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("changed");
    // keepRead below: an empty file row over a read row starting with "e"
    // (a record the device holds empty) keeps the read row.
    QTest::addRow("same") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"}
                          << QStringList{"a", "b", "c"} << QList<int>{};
    QTest::addRow("one differs") << QStringList{"a", "b", "c"} << QStringList{"a", "x", "c"}
                                 << QStringList{"a", "x", "c"} << QList<int>{1};
    QTest::addRow("file shorter") << QStringList{"a", "b", "c"} << QStringList{"a"}
                                  << QStringList{"a", "b", "c"} << QList<int>{};
    QTest::addRow("file longer") << QStringList{"a", "b"} << QStringList{"a", "b", "n", "m"}
                                 << QStringList{"a", "b", "n", "m"} << QList<int>{2, 3};
    QTest::addRow("nothing read") << QStringList{} << QStringList{"a"} << QStringList{"a"} << QList<int>{0};
    QTest::addRow("gap over an empty record") << QStringList{"a", "e1", "c"} << QStringList{"a", "", "c"}
                                              << QStringList{"a", "e1", "c"} << QList<int>{};
    QTest::addRow("gap over a record") << QStringList{"a", "b", "c"} << QStringList{"a", "", "c"}
                                       << QStringList{"a", "", "c"} << QList<int>{1};
}

void TestTableRows::importOverRead()
{
    QFETCH(QStringList, read);
    QFETCH(QStringList, file);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, changed);
    TextTable table;
    QAbstractItemModelTester tester(&table);
    table.rows.read(read.size(), 0, [&read](int i) { return read.at(i); });
    table.setImportOverRead(true);
    table.rows.replaceImported(file.toVector(), [](const QString &fileRow, const QString &readRow) {
        return fileRow.isEmpty() && readRow.startsWith(QLatin1Char('e'));
    });
    table.setImportOverRead(false);
    QCOMPARE(table.rows.rows().toList(), rows);
    QList<int> got;
    for (int i = 0; i < table.rowCount(); ++i) {
        if (table.rows.isChanged(i))
            got << i;
    }
    QCOMPARE(got, changed);
    QCOMPARE(table.writeStepCount(), changed.size());
    // Only the rows the file changes hold the device's row apart.
    const auto readRowsChanged =
        std::count_if(changed.begin(), changed.end(), [&](int i) { return i < read.size(); });
    QCOMPARE(table.rows.rowsHeldApart(), int(readRowsChanged));

    // Rows past what was read leave with the minus button, the snapshot stays.
    while (table.rowCount() > read.size())
        table.rows.removeLastRow();
    QCOMPARE(table.rows.snapshotRows().toList(), read);

    // An ordinary open replaces the rows with no snapshot.
    table.rows.replaceImported(file.toVector());
    QCOMPARE(table.rows.snapshotCount(), 0);
    QCOMPARE(table.writeStepCount(), file.size());
}

void TestTableRows::removeLastRowOnEmptyTable()
{
    TextTable table;
    QAbstractItemModelTester tester(&table);
    table.rows.removeLastRow();
    QCOMPARE(table.rowCount(), 0);
    table.rows.read(2, 0, [](int i) { return QString::number(i); });
    table.rows.removeLastRow();
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.rows.snapshotCount(), 1);
}

void TestTableRows::forgetSnapshotMarksAllChanged()
{
    TextTable table;
    table.rows.read(4, 0, [](int i) { return QString::number(i); });
    QCOMPARE(table.writeStepCount(), 0);
    table.rows.forgetSnapshot();
    QCOMPARE(table.writeStepCount(), 4);
    // A row added now keeps the snapshot empty rather than one row long.
    table.rows.appendRow(QStringLiteral("x"));
    QCOMPARE(table.rows.snapshotCount(), 0);
}

void TestTableRows::workerPublishesThroughGuiThread()
{
    TextTable table;
    QAbstractItemModelTester tester(&table);
    QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&table, &QAbstractItemModel::rowsInserted);
    QFuture<void> task =
        QtConcurrent::run([&table] { table.rows.read(130, 51, [](int i) { return QString::number(i); }); });
    task.waitForFinished();
    // Nothing changed under the GUI thread's feet: the rows arrive queued.
    QCOMPARE(table.rowCount(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(table.rowCount(), 130);
    QCOMPARE(resets.count(), 1);  // the clear
    QCOMPARE(inserts.count(), 3); // 51, 51, 28
    QCOMPARE(table.rows.at(129), QStringLiteral("129"));
}

void TestTableRows::readRowsShareTheSnapshotUntilEdited()
{
    // A goods base may hold a million rows: after a read the snapshot is the
    // rows themselves, and an edit keeps that one row's device copy apart
    // instead of copying the table.
    TextTable table;
    for (int pass = 0; pass < 2; ++pass) {
        table.rows.read(130, 51, [](int i) { return QString::number(i); });
        QCOMPARE(table.rowCount(), 130);
        QCOMPARE(table.rows.snapshotCount(), 130);
        QCOMPARE(table.rows.rowsHeldApart(), 0);
        const QString *before = table.rows.rows().constData();
        table.rows.edit(5) = QStringLiteral("edited");
        QVERIFY(table.rows.rows().constData() == before);
        QCOMPARE(table.rows.rowsHeldApart(), 1);
        QCOMPARE(*table.rows.snapshotRow(5), QStringLiteral("5"));
        QVERIFY(table.rows.isChanged(5));
        QCOMPARE(table.writeStepCount(), 1);
        // Edited back, the row is the device's again.
        table.rows.edit(5) = QStringLiteral("5");
        QVERIFY(!table.rows.isChanged(5));
        QCOMPARE(table.writeStepCount(), 0);
        table.rows.edit(7) = QStringLiteral("x");
    }
}

void TestTableRows::workerChangesArriveInOrder()
{
    // Appends from a worker may wait a little for the GUI thread; a failing
    // read still hands its rows over, and a later reset still comes last.
    TextTable table;
    QAbstractItemModelTester tester(&table);
    QVector<int> sizes;
    connect(&table, &QAbstractItemModel::rowsInserted, this, [&] { sizes << table.rowCount(); });
    connect(&table, &QAbstractItemModel::modelReset, this, [&] { sizes << table.rowCount(); });
    QFuture<void> task = QtConcurrent::run([&table] {
        try {
            table.rows.read(200, 51, [](int i) {
                if (i == 160)
                    throw std::runtime_error("device gone");
                return QString::number(i);
            });
        } catch (const std::runtime_error &) {
        }
        table.rows.replaceUnknown(names(2));
    });
    task.waitForFinished();
    QCoreApplication::sendPostedEvents();
    // A batch handed over outside a read, right after the GUI took the last
    // changes, is never held back.
    // (A thread of its own: waiting for a pool task may run it right here.)
    std::unique_ptr<QThread> worker(
        QThread::create([&table] { table.rows.appendRead({QStringLiteral("r2")}); }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sizes, QVector<int>({0, 51, 102, 153, 160, 2, 3}));
    QCOMPARE(table.rows.at(1), QStringLiteral("r1"));
}

// A write hands the rows the device took to the model while it goes, not
// only at its end, without waiting for the GUI thread and without a reset
// (the view keeps its place); rows not reached stay marked.
void TestTableRows::writtenRowsLeaveTheirMarksAsTheWriteGoes()
{
    TextTable table;
    QAbstractItemModelTester tester(&table);
    table.rows.read(8, 0, [](int i) { return QString::number(i); });
    for (int row : {2, 3, 4, 5})
        table.rows.edit(row) = QStringLiteral("new");
    QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&table, &QAbstractItemModel::dataChanged);
    std::atomic_bool shown{false};
    std::atomic_bool handedOver{false};
    QFuture<void> write = QtConcurrent::run([&] {
        TableRows<QString>::Accepted accepted(table.rows);
        accepted.row(2);
        QThread::msleep(300);
        accepted.row(3);
        handedOver = true;
        // The write goes on while the GUI thread shows the rows taken so far.
        QElapsedTimer waited;
        waited.start();
        while (!shown && waited.elapsed() < 5000)
            QThread::msleep(5);
        accepted.row(4);
    });
    QTRY_VERIFY(handedOver.load());
    QTRY_VERIFY(!table.rows.isChanged(2) && !table.rows.isChanged(3));
    QVERIFY(table.rows.isChanged(4));
    QVERIFY(!write.isFinished());
    shown = true;
    write.waitForFinished();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!table.rows.isChanged(4));
    QVERIFY(table.rows.isChanged(5));
    QCOMPARE(table.writeStepCount(), 1);
    QCOMPARE(resets.count(), 0);
    QVERIFY(changes.count() >= 2);
}

QTEST_MAIN(TestTableRows)
#include "tst_tablerows.moc"
