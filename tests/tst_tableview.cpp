#include "emulatedgrid.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"

#include "core/p50/korvel50modelcommodities.h"
#include "core/table/abstracttablemodel.h"
#include "core/tasks/tabletasks.h"
#include "grid/columnfitter.h"
#include "grid/delegates/buttondelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <memory>

// The grid as the user meets it: the real view with every table model of
// both platforms, read from the emulated device, driven by key events:
// moving, sizes, the frozen name column, the clipboard. The cell editors
// are tried in tst_celleditors.
class TestTableView : public QObject, private EmulatedGrid
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void movingChangesNothing_data();
    void movingChangesNothing();
    void compactRows();
    void widthsRemembered();
    void frozenNameColumn();
    void frozenColumnFollowsAppendedRows();
    void headersKeepTheirTextInBold_data();
    void headersKeepTheirTextInBold();
    void columnsFitRowsReadLater();
    void pasteSaysWhatTheDeviceHolds();
    void frozenColumnSelects();
    void numbersOnClipboard();
};

void TestTableView::initTestCase()
{
    startTestCase();
}

void TestTableView::init()
{
    startTest();
}

void TestTableView::cleanup()
{
    endTest();
}

void TestTableView::movingChangesNothing_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const QList<QPair<const char *, int>> keys = {
        {"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},     {"Right", Qt::Key_Right},
        {"Left", Qt::Key_Left},     {"Tab", Qt::Key_Tab},   {"PageDown", Qt::Key_PageDown},
        {"PageUp", Qt::Key_PageUp}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End},
    };
    for (bool platform50 : {false, true}) {
        for (const auto &key : keys)
            QTest::addRow("%s %s", platform50 ? "5.0" : "2.5", key.first) << platform50 << key.second << 0;
        QTest::addRow("%s Shift+Tab", platform50 ? "5.0" : "2.5")
            << platform50 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    }
}

// From every cell of every table, a moving key opens no editor, changes no
// value and leaves nothing to write.
void TestTableView::movingChangesNothing()
{
    QFETCH(bool, platform50);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    for (AbstractTableModel *model : readTables(platform50)) {
        QVERIFY2(model->rowCount() > 0, model->metaObject()->className());
        auto view = showView(model);
        const QVariantList before = cells(model);
        const int rows = qMin(model->rowCount(), 3);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex start = model->index(row, column);
                view->setCurrentIndex(start);
                press(key, Qt::KeyboardModifiers(modifiers));
                QVERIFY2(!view->isEditing(), qPrintable(QStringLiteral("%1 (%2, %3)")
                                                            .arg(model->metaObject()->className())
                                                            .arg(row)
                                                            .arg(column)));
                QVERIFY(!QApplication::activePopupWidget());
            }
        }
        QCOMPARE(cells(model), before);
        QCOMPARE(model->writeStepCount(), 0);
    }
}

void TestTableView::compactRows()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    QVERIFY(view->rowHeight(0) < 2 * view->fontMetrics().height());
    QVERIFY(view->rowHeight(0) >= view->fontMetrics().height());
}

// A width the user drags is kept for the table's next view, and the first
// rows arriving do not fit it away.
void TestTableView::widthsRemembered()
{
    const QVector<AbstractTableModel *> models = readTables(true);
    AbstractTableModel *goods = models.first();
    const int barcode = Korvel50ModelCommodities::Barcode;
    int dragged = 0;
    {
        auto view = showView(goods);
        QHeaderView *header = view->horizontalHeader();
        const int edge = header->sectionViewportPosition(barcode) + header->sectionSize(barcode) - 1;
        const QPoint from(edge, header->height() / 2);
        const QPoint to = from + QPoint(57, 0);
        QWidget *target = header->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        const int before = header->sectionSize(barcode);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &move);
        QApplication::sendEvent(target, &release);
        dragged = header->sectionSize(barcode);
        QCOMPARE(dragged, before + 57);
    }

    goods->clearTable();
    auto view = showView(goods);
    QCOMPARE(view->columnWidth(barcode), dragged);
    goods->readFromDevice();
    QCOMPARE(view->columnWidth(barcode), dragged);
    QCOMPARE(view->property(userSizedColumnsProperty).toList(), QVariantList{barcode});

    // Another table keeps its own widths.
    auto units = showView(models.at(4));
    QVERIFY(units->property(userSizedColumnsProperty).toList().isEmpty());
}

// Scrolled to the right, the name stays in sight and can be edited.
void TestTableView::frozenNameColumn()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    QTableView *frozen = view->frozenView();
    QVERIFY(frozen);
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->model(), goods);
    QCOMPARE(frozen->selectionModel(), view->selectionModel());
    QVERIFY(!frozen->isColumnHidden(0));
    QVERIFY(frozen->isColumnHidden(1));
    QCOMPARE(frozen->width(), view->columnWidth(0));
    QVERIFY(view->columnWidth(0) >= view->fontMetrics().averageCharWidth() * 30);

    view->setCurrentIndex(goods->index(0, Korvel50ModelCommodities::AgentNumber));
    QVERIFY(view->horizontalScrollBar()->value() > 0);
    // The cell moved to is not under the frozen column.
    QVERIFY(view->visualRect(view->currentIndex()).left() >= frozen->width());

    // Left all the way: the name is current and the grid does not jump.
    const int scrolled = view->horizontalScrollBar()->value();
    press(Qt::Key_Home);
    QCOMPARE(view->currentIndex(), goods->index(0, 0));
    QCOMPARE(view->horizontalScrollBar()->value(), scrolled);
    press(Qt::Key_Down);
    QCOMPARE(view->currentIndex(), goods->index(1, 0));
    QVERIFY(frozen->isVisible());

    // Editing the name shows its editor in place.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    type(QStringLiteral("Сок"));
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QVERIFY(view->viewport()->rect().contains(editor->geometry()));
    QVERIFY(!frozen->isVisible());
    press(Qt::Key_Return);
    QCOMPARE(goods->index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("Сок"));
    QVERIFY(frozen->isVisible());

    // A scroll of the grid scrolls the frozen column with it.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QCOMPARE(frozen->verticalScrollBar()->value(), view->verticalScrollBar()->value());
}

namespace {

QVector<QPair<int, int>> selectedCells(const QTableView &view)
{
    QVector<QPair<int, int>> cells;
    for (const QModelIndex &index : view.selectionModel()->selectedIndexes())
        cells.append({index.row(), index.column()});
    std::sort(cells.begin(), cells.end());
    return cells;
}

} // namespace

// Rows added with «+» at the end of the table: the grid scrolls to them and
// the frozen name column shows the same rows, not those of before.
void TestTableView::frozenColumnFollowsAppendedRows()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    connect(view.get(), &TableView::appendRequested, view.get(),
            [](AbstractTableModel *model) { QCOMPARE(TableTasks::appendTask(model).code, 0); });
    QTableView *frozen = view->frozenView();
    QVERIFY(frozen);
    auto *buttons = qobject_cast<ButtonDelegate *>(view->itemDelegate());
    QVERIFY(buttons);
    QPushButton *plus = buttons->plusButton();
    QVERIFY(plus);
    view->setCurrentIndex(goods->index(goods->rowCount() - 1, 1));
    for (int i = 0; i < 3; ++i) {
        const int rows = goods->rowCount();
        plus->click();
        QCOMPARE(goods->rowCount(), rows + 1);
        QCoreApplication::processEvents();
        QCOMPARE(frozen->verticalScrollBar()->value(), view->verticalScrollBar()->value());
        const int last = goods->rowCount() - 1;
        QCOMPARE(frozen->rowViewportPosition(last), view->rowViewportPosition(last));
        // The row added is in sight, whole.
        QVERIFY(view->rowViewportPosition(last) >= 0);
        QVERIFY2(view->rowViewportPosition(last) + view->rowHeight(last) <= view->viewport()->height(),
                 qPrintable(QStringLiteral("%1 + %2 > %3; %4 of %5, frozen %6 of %7")
                                .arg(view->rowViewportPosition(last))
                                .arg(view->rowHeight(last))
                                .arg(view->viewport()->height())
                                .arg(view->verticalScrollBar()->value())
                                .arg(view->verticalScrollBar()->maximum())
                                .arg(frozen->verticalScrollBar()->value())
                                .arg(frozen->verticalScrollBar()->maximum())));
    }
}

void TestTableView::headersKeepTheirTextInBold_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::newRow("2.5") << false;
    QTest::newRow("5.0") << true;
}

// The current column's header is drawn in bold: its section is wide enough
// for the bold text, in every table of both platforms.
void TestTableView::headersKeepTheirTextInBold()
{
    QFETCH(bool, platform50);
    for (AbstractTableModel *model : readTables(platform50)) {
        auto view = showView(model);
        QHeaderView *header = view->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (header->isSectionHidden(c) || header->stretchLastSection())
                continue;
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(c) >= metrics.horizontalAdvance(title),
                     qPrintable(QStringLiteral("%1: «%2» %3 < %4")
                                    .arg(model->tableName(), title)
                                    .arg(header->sectionSize(c))
                                    .arg(metrics.horizontalAdvance(title))));
        }
    }
}

// A table shown before it is read (the window's tabs come at connection):
// the columns sized to their headers widen to the names read.
void TestTableView::columnsFitRowsReadLater()
{
    AbstractTableModel *users = readTables(true, false).at(1);
    QVERIFY(users->tableName().contains(QStringLiteral("ользоват")));
    auto view = showView(users);
    users->readFromDevice();
    QVERIFY(users->rowCount() > 0);
    QCoreApplication::processEvents();
    for (int c = 0; c < users->columnCount(); ++c) {
        int widest = 0;
        for (int row = 0; row < users->rowCount(); ++row)
            widest =
                qMax(widest, view->fontMetrics().horizontalAdvance(users->index(row, c).data().toString()));
        QVERIFY2(
            view->columnWidth(c) >= widest,
            qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(view->columnWidth(c)).arg(widest)));
    }
}

// A 2.5 name keeps «» as the device does, as ": a paste that changes a text
// so says it, listing the cell with what was pasted and what it holds.
void TestTableView::pasteSaysWhatTheDeviceHolds()
{
    AbstractTableModel *goods = readTables(false).first();
    auto view = showView(goods);
    const QModelIndex name = goods->index(0, 0);
    view->selectionModel()->setCurrentIndex(name, QItemSelectionModel::ClearAndSelect);
    MessageBoxes::clearShown();
    QApplication::clipboard()->setText(QStringLiteral("Сыр «Российский»"));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(name.data(Qt::EditRole).toString(), QStringLiteral("Сыр \"Российский\""));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    const QString said = MessageBoxes::shown().first().text;
    QVERIFY2(said.contains(QStringLiteral("кавычки «» — как \"")) &&
                 said.contains(QStringLiteral("Сыр «Российский» → Сыр \"Российский\"")),
             qPrintable(said));

    // Taken as pasted: nothing to say.
    MessageBoxes::clearShown();
    QApplication::clipboard()->setText(QStringLiteral("Сыр \"Гауда\""));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(name.data(Qt::EditRole).toString(), QStringLiteral("Сыр \"Гауда\""));
    QCOMPARE(MessageBoxes::shown().size(), 0);
}

// A click in the frozen name column starts a new selection from there, as
// in any other column: one current cell, one anchor for the grid and it.
void TestTableView::frozenColumnSelects()
{
    using M = Korvel50ModelCommodities;
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    QTableView *frozen = view->frozenView();
    QVERIFY(frozen);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(goods->index(3, M::Price)).center());
    QCOMPARE(view->currentIndex(), goods->index(3, M::Price));
    // Scrolled right, the overlay's cell lies over another column of the grid.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    QVERIFY(view->horizontalScrollBar()->value() > 0);
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, Qt::NoModifier,
                      frozen->visualRect(goods->index(8, M::Name)).center());
    QCOMPARE(view->currentIndex(), goods->index(8, M::Name));
    QCOMPARE(QApplication::focusWidget(), view.get());
    press(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(selectedCells(*view), (QVector<QPair<int, int>>{{8, M::Name}, {9, M::Name}}));

    // Shift+click in it extends from the anchor; a drag selects too.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      frozen->visualRect(goods->index(10, M::Name)).center());
    QCOMPARE(selectedCells(*view), (QVector<QPair<int, int>>{{8, M::Name}, {9, M::Name}, {10, M::Name}}));

    // As it went wrong in use: the name of a row, two rows down, one column
    // right, Ctrl+D fills those rows from the first only.
    const QStringList rowsAbove{goods->index(11, M::Barcode).data().toString(),
                                goods->index(11, M::Price).data().toString()};
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, Qt::NoModifier,
                      frozen->visualRect(goods->index(12, M::Name)).center());
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_D, Qt::ControlModifier);
    for (int row = 13; row <= 14; ++row) {
        QCOMPARE(goods->index(row, M::Name).data(), goods->index(12, M::Name).data());
        QCOMPARE(goods->index(row, M::Barcode).data(), goods->index(12, M::Barcode).data());
    }
    QCOMPARE((QStringList{goods->index(11, M::Barcode).data().toString(),
                          goods->index(11, M::Price).data().toString()}),
             rowsAbove);
    QVERIFY(!goods->isRowChanged(11));
}

// Prices go to the clipboard as the locale writes them ("83,00" in
// Russian); a paste takes the locale's grouped form with any of its spaces.
void TestTableView::numbersOnClipboard()
{
    using M = Korvel50ModelCommodities;
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex price = goods->index(0, M::Price);
    QVERIFY(goods->setData(price, 83.0, Qt::EditRole));
    const auto select = [&](const QModelIndex &index) {
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    };
    select(price);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("83,00\n"));

    // Whole numbers as they are.
    select(goods->index(0, M::Department));
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), goods->index(0, M::Department).data().toString() + "\n");

    int row = 1;
    for (const QString &pasted : {QStringLiteral("1 234,50"), QStringLiteral("1\u00A0234,50"),
                                  QStringLiteral("1\u202F234,50"), QStringLiteral("1234.5")}) {
        select(goods->index(row, M::Price));
        QApplication::clipboard()->setText(pasted);
        press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(goods->index(row, M::Price).data(Qt::EditRole).toDouble(), 1234.5);
        ++row;
    }
    QCOMPARE(MessageBoxes::shown().size(), 0);
}

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"
