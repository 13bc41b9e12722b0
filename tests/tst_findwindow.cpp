#include "app/mainwindow.h"
#include "core/settings/settingsstore.h"
#include "emulatedwindow.h"
#include "grid/findbar.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"
#include "windowparts.h"

#include "core/csv/tsvcodec.h"
#include "core/search/tablefilterproxy.h"
#include "core/table/abstracttablemodel.h"
#include "driver/driverhelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

// Find, go to and the filters as the main window offers them, on the
// emulated device: the "Правка" menu's keys, the status bar's counts, and a
// read that keeps the filter and the sort.
class TestFindWindow : public QObject, private EmulatedWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editMenu();
    void editCommandsOnCurrentGrid();
    void keysFindAndGoTo();
    void filterCountsAndRead();

private:
    void openWindow();
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    TableView *goodsView() const { return qobject_cast<TableView *>(window->tableView(0)); }
    QString current() const;
    QStringList shownRecords() const;
};

void TestFindWindow::initTestCase()
{
    EmulatedWindow::initTestCase();
}

void TestFindWindow::init()
{
    EmulatedWindow::init();
}

void TestFindWindow::cleanup()
{
    EmulatedWindow::cleanup();
}

void TestFindWindow::openWindow()
{
    EmulatedWindow::openWindow();
    press(Qt::Key_F5);
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QVERIFY(windowModel(*window, 0)->rowCount() > 3);
    goodsView()->setFocus();
    goodsView()->setCurrentIndex(goodsView()->model()->index(0, 0));
}

void TestFindWindow::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), key, modifiers);
    QCoreApplication::processEvents();
}

QString TestFindWindow::current() const
{
    const QModelIndex index = goodsView()->currentIndex();
    return QStringLiteral("%1:%2")
        .arg(goodsView()->model()->headerData(index.row(), Qt::Vertical).toString())
        .arg(index.column());
}

QStringList TestFindWindow::shownRecords() const
{
    QStringList records;
    const QAbstractItemModel *shown = goodsView()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        records << shown->headerData(row, Qt::Vertical).toString();
    return records;
}

// "Правка" sits after "Файл": the editing commands, then finding; each names its keys.
void TestFindWindow::editMenu()
{
    openWindow();
    const QList<QAction *> menus = window->menuBar()->actions();
    QVERIFY(menus.size() >= 2);
    QCOMPARE(menus.at(1)->text(), QStringLiteral("&Правка"));
    QStringList items;
    for (const QAction *action : menus.at(1)->menu()->actions()) {
        // As the menu shows it: a key named after a tab in the text stands for the shortcut's own name.
        if (action->isSeparator())
            continue;
        const QString text = action->text();
        items << (text.contains(QLatin1Char('\t'))
                      ? QString(text).replace(QLatin1Char('\t'), QLatin1Char(' '))
                      : text + QLatin1Char(' ') + action->shortcut().toString());
    }
    QCOMPARE(items, (QStringList{"Отменить Ctrl+Z", "Повторить Ctrl+Shift+Z", "Копировать Ctrl+C",
                                 "Вставить Ctrl+V", "Очистить Delete", "Заполнить вниз Ctrl+D",
                                 "Вернуть значение из ККТ ", "Найти… Ctrl+F", "Найти далее F3",
                                 "Найти назад Shift+F3", "Перейти к записи… Ctrl+G"}));

    // «Найти» is in the tool bar too, before «Настройки»; a click opens the bar.
    const QList<QAction *> tools = windowToolBar(*window)->actions();
    const int find =
        int(std::find_if(tools.cbegin(), tools.cend(),
                         [](const QAction *a) { return a->iconText() == QStringLiteral("Найти"); }) -
            tools.cbegin());
    QVERIFY(find < tools.size());
    QCOMPARE(tools.value(find + 1), windowAction(*window, "actionTools"));
    QVERIFY(window->findBar(0)->isHidden());
    auto *button = qobject_cast<QToolButton *>(windowToolBar(*window)->widgetForAction(tools.at(find)));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(window->findBar(0)->isVisible());
}

// The grid's context menu (from the frozen name column too) shows the
// «Правка» menu's own edit commands; they act on the grid of the current tab.
void TestFindWindow::editCommandsOnCurrentGrid()
{
    openWindow();
    QMenu *edit = window->menuBar()->actions().at(1)->menu();
    const auto command = [edit](const QString &text) -> QAction * {
        for (QAction *action : edit->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
                return action;
        }
        return nullptr;
    };

    TableView *goods = goodsView();
    QTableView *frozen = goods->frozenView();
    QVERIFY(frozen);
    const QPoint at = frozen->visualRect(goods->model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, frozen->viewport()->mapToGlobal(at));
    QApplication::sendEvent(frozen->viewport(), &event);
    auto *menu = goods->findChild<QMenu *>();
    QVERIFY(menu && menu->isVisible());
    QList<QAction *> shown = menu->actions();
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](QAction *a) { return a->isSeparator(); }),
                shown.end());
    QCOMPARE(shown.size(), 7);
    for (QAction *action : qAsConst(shown))
        QCOMPARE(command(action->text().section(QLatin1Char('\t'), 0, 0)), action);
    menu->close();

    // An edit of the goods, then another tab: its undo is not the goods'.
    AbstractTableModel *goodsTable = goods->tableModel();
    const QModelIndex price = goodsTable->index(0, 2);
    const QVariant before = price.data(Qt::EditRole);
    window->showRow(0, 0, 2);
    QApplication::clipboard()->setText(QStringLiteral("1.25"));
    command(QStringLiteral("Вставить"))->trigger();
    const QVariant pasted = price.data(Qt::EditRole);
    QVERIFY(pasted != before);

    const int suppliersTab = 3;
    auto *suppliers = qobject_cast<TableView *>(window->tableView(suppliersTab));
    QVERIFY(suppliers && suppliers->tableModel() != goodsTable);
    const QString supplier = suppliers->tableModel()->index(0, 0).data().toString();
    QVERIFY(!supplier.isEmpty());
    window->showRow(suppliersTab, 0, 0);
    command(QStringLiteral("Копировать"))->trigger();
    QCOMPARE(TsvCodec::decode(QApplication::clipboard()->text()), QList<QStringList>{{supplier}});
    command(QStringLiteral("Отменить"))->trigger();
    QCOMPARE(price.data(Qt::EditRole), pasted);

    window->showRow(0, 0, 2);
    command(QStringLiteral("Отменить"))->trigger();
    QCOMPARE(price.data(Qt::EditRole), before);
}

// Ctrl+F opens the bar of the current tab, F3 and Shift+F3 find from the
// grid too, Escape closes the bar and gives the grid the keys; Ctrl+G and a
// number go to a record.
void TestFindWindow::keysFindAndGoTo()
{
    openWindow();
    AbstractTableModel *goods = windowModel(*window, 0);
    FindBar *bar = window->findBar(0);
    QVERIFY(bar && bar->isHidden());
    const QString name = goods->data(goods->index(2, 0)).toString();
    QVERIFY(!name.isEmpty());

    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->textEdit());
    bar->textEdit()->setText(name);
    press(Qt::Key_Return);
    QCOMPARE(current(), QStringLiteral("3:0"));

    goodsView()->setFocus();
    goodsView()->setCurrentIndex(goodsView()->model()->index(0, 0));
    press(Qt::Key_F3);
    QCOMPARE(current(), QStringLiteral("3:0"));
    QCOMPARE(QApplication::focusWidget(), goodsView());
    press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(current(), QStringLiteral("3:0"));

    bar->textEdit()->setFocus();
    press(Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(QApplication::focusWidget(), goodsView());

    press(Qt::Key_G, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->recordEdit());
    QTest::keyClicks(bar->recordEdit(), QStringLiteral("4"));
    press(Qt::Key_Return);
    QCOMPARE(current(), QStringLiteral("4:0"));
    QCOMPARE(QApplication::focusWidget(), goodsView());
}

// Under a filter the status bar says how many rows show of how many; a read
// keeps the filter and the sort for the rows it brings.
void TestFindWindow::filterCountsAndRead()
{
    openWindow();
    AbstractTableModel *goods = windowModel(*window, 0);
    const int rows = goods->rowCount();
    int matching = 0;
    for (int r = 0; r < rows; ++r)
        matching += goods->data(goods->index(r, 0))
                        .toString()
                        .contains(QStringLiteral("молоко"), Qt::CaseInsensitive);
    QVERIFY(matching > 1 && matching < rows);
    FindBar *bar = window->findBar(0);
    press(Qt::Key_F, Qt::ControlModifier);
    bar->textEdit()->setText(QStringLiteral("МОЛОКО"));
    bar->filterButton()->click();
    QTRY_COMPARE(shownRecords().size(), matching);
    const QLocale locale;
    const QString filtered = QStringLiteral("Показано %1 из %2, изменено: 0, с ошибками: 0")
                                 .arg(locale.toString(matching), locale.toString(rows));
    QTRY_COMPARE(window->countsText(), filtered);

    goodsView()->filterProxy()->sort(2, Qt::DescendingOrder);
    const QStringList before = shownRecords();
    // The device's values come back; the same rows show in the same order.
    goods->setData(goods->index(before.first().toInt() - 1, 2), 1.25);
    QTRY_COMPARE(window->countsText(), QStringLiteral("Показано %1 из %2, изменено: 1, с ошибками: 0")
                                           .arg(locale.toString(matching), locale.toString(rows)));
    // The read asks about the edit first: «Не записывать».
    MessageBoxes::startScript({QMessageBox::Discard});
    press(Qt::Key_F5);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Изменения не записаны"));
    QTRY_COMPARE(shownRecords(), before);
    QCOMPARE(goodsView()->horizontalHeader()->sortIndicatorSection(), 2);
    QTRY_COMPARE(window->countsText(), filtered);

    bar->textEdit()->setFocus();
    press(Qt::Key_Escape);
    QCOMPARE(shownRecords().size(), rows);
    QTRY_COMPARE(window->countsText(),
                 QStringLiteral("Строк: %1, изменено: 0, с ошибками: 0").arg(locale.toString(rows)));
}

QTEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
