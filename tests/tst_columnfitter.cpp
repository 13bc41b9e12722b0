#include "grid/columnfitter.h"

#include <QVariantList>

#include <QHeaderView>
#include <QTableView>
#include <QtTest>

namespace {
// Two columns of text; rows arrive by reset or by insertion.
class TwoColumns : public QAbstractTableModel
{
public:
    QList<QStringList> rows;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows.size(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? rows.at(index.row()).at(index.column()) : QVariant();
    }
    void add(const QStringList &row, bool asReset)
    {
        if (asReset) {
            beginResetModel();
            rows << row;
            endResetModel();
        } else {
            beginInsertRows({}, rows.size(), rows.size());
            rows << row;
            endInsertRows();
        }
    }
};
} // namespace

// Columns of unfixed width follow the first rows that arrive, whether they
// come as a reset (an import) or as insertions (a read in batches).
class TestColumnFitter : public QObject
{
    Q_OBJECT

private slots:
    void fitsOnFirstRows_data();
    void fitsOnFirstRows();
    void leavesUserWidths();
};

void TestColumnFitter::fitsOnFirstRows_data()
{
    QTest::addColumn<bool>("asReset");
    QTest::addRow("insertion") << false;
    QTest::addRow("reset") << true;
}

void TestColumnFitter::fitsOnFirstRows()
{
    QFETCH(bool, asReset);
    TwoColumns model;
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->resizeSection(0, 50);
    view.horizontalHeader()->resizeSection(1, 30);
    fitColumnsOnFirstRows(&view, {0});

    const QString wide = QStringLiteral("4607845093462460784509346246078450934624607845093462");
    model.add({"x", wide}, asReset);
    QCOMPARE(view.columnWidth(0), 50); // fixed
    QVERIFY(view.columnWidth(1) >= view.fontMetrics().horizontalAdvance(wide));

    // Later batches leave the user's widths alone.
    view.horizontalHeader()->resizeSection(1, 40);
    model.add({"y", wide + wide}, asReset);
    QCOMPARE(view.columnWidth(1), 40);
}

// A width the user chose (and the view remembers) is not fitted away.
void TestColumnFitter::leavesUserWidths()
{
    TwoColumns model;
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->resizeSection(0, 33);
    view.horizontalHeader()->resizeSection(1, 44);
    view.setProperty(userSizedColumnsProperty, QVariantList{1});
    fitColumnsOnFirstRows(&view, {});

    const QString wide = QStringLiteral("4607845093462460784509346246078450934624607845093462");
    model.add({wide, wide}, false);
    QVERIFY(view.columnWidth(0) >= view.fontMetrics().horizontalAdvance(wide));
    QCOMPARE(view.columnWidth(1), 44);
}

QTEST_MAIN(TestColumnFitter)
#include "tst_columnfitter.moc"
