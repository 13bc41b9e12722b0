#include "core/settings/settingsstore.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"
#include "grid/viewsetup.h"
#include "keyinput.h"

#include "core/csv/tsvcodec.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "core/tasks/tabletasks.h"
#include "driver/driverhelpers.h"
#include "grid/columnfitter.h"
#include "grid/delegates/buttondelegate.h"
#include "grid/delegates/editorrefusal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The grid as the user meets it: the real view with every table model of
// both platforms, read from the emulated device, driven by key events.
class TestTableView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void movingChangesNothing_data();
    void movingChangesNothing();
    void decimalSeparators_data();
    void decimalSeparators();
    void priceTypedAfterF2_data();
    void priceTypedAfterF2();
    void refusedInput();
    void openingAndLeavingEditors();
    void listEditorByKeyboard();
    void spaceTogglesCheck_data();
    void spaceTogglesCheck();
    void compactRows();
    void widthsRemembered();
    void frozenNameColumn();
    void frozenColumnFollowsAppendedRows();
    void headersKeepTheirTextInBold_data();
    void headersKeepTheirTextInBold();
    void columnsFitRowsReadLater();
    void pasteSaysWhatTheDeviceHolds();
    void frozenColumnSelects();
    void listEditorEscapeAndWheel();
    void oneRuleForTypingAndPasting_data();
    void oneRuleForTypingAndPasting();
    void unheldCharacterKeepsEditor();
    void numbersOnClipboard();

private:
    // The models of one platform read from the emulated device.
    QVector<AbstractTableModel *> readTables(bool platform50, bool read = true);
    // A shown, active view of `model`, set up as the main window does.
    std::unique_ptr<TableView> showView(AbstractTableModel *model);
    // Keys go where the keyboard focus is, as they would from the keyboard.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void type(const QString &text);
    static QWidget *openEditor(const TableView &view);
    static QVariantList cells(const QAbstractItemModel *model);
    // The text a cell shows, as its delegate paints it.
    static QString shownText(const TableView &view, const QModelIndex &index);

    QTemporaryDir dir;
    std::unique_ptr<Kdrv> kdrv;
    std::unique_ptr<QObject> owner;
};

void TestTableView::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    kdrv = std::make_unique<Kdrv>(QStringLiteral(EMULATOR_DIR));
    setDriverInstanceOverride(kdrv.get());
}

void TestTableView::init()
{
    QFile::remove(dir.filePath("settings.ini"));
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
    owner = std::make_unique<QObject>();
}

void TestTableView::cleanup()
{
    owner.reset();
    MessageBoxes::stopScript();
    SettingsStore::useFile(QString());
    try {
        driverClose(*kdrv);
    } catch (const std::exception &) {
    }
}

QString TestTableView::shownText(const TableView &view, const QModelIndex &index)
{
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(view.itemDelegate(index));
    return delegate ? delegate->displayText(index.data(), view.locale()) : QStringLiteral("<no delegate>");
}

QVector<AbstractTableModel *> TestTableView::readTables(bool platform50, bool read)
{
    const QJsonObject settings{{"modelCode", 82},
                               {"platform", platform50 ? "5.0" : "2.5"},
                               {"serialNumber", "0082000000000007"},
                               {"dataFile", dir.filePath(platform50 ? "device50.json" : "device25.json")},
                               {"delayMs", 0}};
    driverApplySettings(*kdrv, QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    driverOpen(*kdrv);
    const QVector<AbstractTableModel *> models = createTableModels(platform50, owner.get());
    for (AbstractTableModel *model : models) {
        model->setCommodityQuantity(20);
        if (read)
            model->readFromDevice();
    }
    return models;
}

std::unique_ptr<TableView> TestTableView::showView(AbstractTableModel *model)
{
    auto view = std::make_unique<TableView>();
    view->resize(700, 400);
    view->setModel(model);
    setupView(view.get(), model);
    view->rememberColumnWidths(QStringLiteral("columnWidths/%1").arg(model->metaObject()->className()));
    view->setFrozenColumnCount(model->isCommodityTable() ? 1 : 0);
    view->show();
    QApplication::setActiveWindow(view.get());
    if (!QTest::qWaitForWindowActive(view.get()))
        qWarning("view not active");
    view->setFocus();
    return view;
}

void TestTableView::press(int key, Qt::KeyboardModifiers modifiers)
{
    pressKey(key, modifiers);
}

void TestTableView::type(const QString &text)
{
    typeText(text);
}

QWidget *TestTableView::openEditor(const TableView &view)
{
    return view.isEditing() ? view.indexWidget(view.currentIndex()) : nullptr;
}

QVariantList TestTableView::cells(const QAbstractItemModel *model)
{
    QVariantList all;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            all << index.data(Qt::EditRole) << index.data(Qt::CheckStateRole);
        }
    }
    return all;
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

void TestTableView::decimalSeparators_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("refused"); // a key was refused last: Enter stays once
    for (bool platform50 : {false, true}) {
        const char *platform = platform50 ? "5.0" : "2.5";
        QTest::addRow("%s dot", platform) << platform50 << QStringLiteral("73.25") << 73.25 << false;
        QTest::addRow("%s comma", platform) << platform50 << QStringLiteral("73,25") << 73.25 << false;
        QTest::addRow("%s whole", platform) << platform50 << QStringLiteral("96") << 96.0 << false;
        QTest::addRow("%s junk between", platform)
            << platform50 << QStringLiteral("7a3.2,5") << 73.25 << false;
        QTest::addRow("%s junk after", platform) << platform50 << QStringLiteral("73,25р") << 73.25 << true;
        // Digits grouped as the locale writes them, by any of its spaces.
        QTest::addRow("%s grouped", platform) << platform50 << QStringLiteral("1 234,5") << 1234.5 << false;
        QTest::addRow("%s grouped no-break", platform)
            << platform50 << QStringLiteral("1\u00A0234,50") << 1234.5 << false;
        QTest::addRow("%s grouped narrow", platform)
            << platform50 << QStringLiteral("12\u202F345") << 12345.0 << false;
        QTest::addRow("%s third decimal", platform) << platform50 << QStringLiteral("0,999") << 0.99 << true;
    }
}

// In a Russian locale, "." and "," both separate the kopecks; the cell and
// its editor show the price as the locale writes it ("83,00").
void TestTableView::decimalSeparators()
{
    QFETCH(bool, platform50);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(bool, refused);

    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    const int price = 2;
    const QModelIndex cell = goods->index(0, price);
    const QString held = cell.data(Qt::DisplayRole).toString(); // the tables' own "96.50"
    QVERIFY2(held.contains(QLatin1Char('.')), qPrintable(held));
    QString shown = held;
    shown.replace(QLatin1Char('.'), QLatin1Char(','));
    QCOMPARE(shownText(*view, cell), shown);

    view->setCurrentIndex(cell);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), shown);

    press(Qt::Key_Escape);
    type(typed);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QVERIFY2(!editor->text().contains(QLatin1Char('.')), qPrintable(editor->text()));
    press(Qt::Key_Return);
    if (refused) {
        // What the editor holds is not what was typed: said beside the cell.
        QVERIFY(view->isEditing());
        QVERIFY(EditorRefusal::of(editor));
        QVERIFY(EditorRefusal::of(editor)->text().startsWith(QStringLiteral("Не принято: ")));
        press(Qt::Key_Return);
    }
    QVERIFY(!view->isEditing());
    QCOMPARE(cell.data(Qt::EditRole).toDouble(), stored);
    QCOMPARE(view->currentIndex(), goods->index(1, price));
}

// F2 shows «83,00» with the caret after it: digits there cannot join the
// value (three decimals), so the user is typing a new one, as a key typed on
// the cell does. A key refused all the same is said beside the cell, with
// its reason and the range, and Enter right after it does not leave.
void TestTableView::priceTypedAfterF2_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::newRow("2.5") << false;
    QTest::newRow("5.0") << true;
}

void TestTableView::priceTypedAfterF2()
{
    QFETCH(bool, platform50);
    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    const QModelIndex price = goods->index(0, 2);
    QVERIFY(goods->setData(price, 83.0, Qt::EditRole));
    QCOMPARE(shownText(*view, price), QStringLiteral("83,00"));

    view->setCurrentIndex(price);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("83,00"));
    QCOMPARE(editor->cursorPosition(), 5);
    type(QStringLiteral("83,50"));
    QCOMPARE(editor->text(), QStringLiteral("83,50"));
    QVERIFY(!EditorRefusal::of(editor));
    press(Qt::Key_Return);
    QVERIFY(!view->isEditing());
    QCOMPARE(price.data(Qt::EditRole).toDouble(), 83.5);
    QCOMPARE(view->currentIndex(), goods->index(1, 2));

    // A key no price takes: refused, said beside the cell where the eye is.
    view->setCurrentIndex(price);
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    type(QStringLiteral("x"));
    QCOMPARE(editor->text(), QStringLiteral("83,50"));
    EditorRefusal *said = EditorRefusal::of(editor);
    QVERIFY(said);
    const QString range = QStringLiteral("от 0,00 до %1").arg(QLocale().toString(10995116277.75, 'f', 2));
    QVERIFY2(said->text().startsWith(QStringLiteral("Не принято: символ «x»")) &&
                 said->text().contains(range) && said->text().endsWith(QLatin1Char('.')),
             qPrintable(said->text()));
    const QRect cell(editor->mapTo(view->window(), QPoint(0, 0)), editor->size());
    QVERIFY(!said->geometry().intersects(cell));
    QVERIFY(view->window()->rect().contains(said->geometry()));
    // Beside the cell: touching it on one side.
    QVERIFY(said->geometry().adjusted(-2, -2, 2, 2).intersects(cell));
    press(Qt::Key_Return);
    QVERIFY(view->isEditing());
    QVERIFY(EditorRefusal::of(editor));
    press(Qt::Key_Escape);
    QVERIFY(!view->isEditing());
    QVERIFY(!said->isVisible());
    QCOMPARE(price.data(Qt::EditRole).toDouble(), 83.5);

    // Typed over, the refusal goes.
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    type(QStringLiteral("x"));
    QVERIFY(EditorRefusal::of(editor));
    press(Qt::Key_Backspace);
    QVERIFY(!EditorRefusal::of(editor));
    press(Qt::Key_Escape);
}

// What is not a value of the column is not committed, and says why.
void TestTableView::refusedInput()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex department = goods->index(0, Korvel50ModelCommodities::Department);
    const QVariant before = department.data(Qt::EditRole);

    view->setCurrentIndex(department);
    type(QStringLiteral("9")); // above 5: refused as typed
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), before.toString());
    editor->selectAll();
    type(QStringLiteral("0")); // below 1: can be typed, not committed
    QCOMPARE(editor->text(), QStringLiteral("0"));
    for (int key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Down}) {
        press(key);
        QVERIFY(view->isEditing());
        QCOMPARE(view->currentIndex(), department);
        QVERIFY(EditorRefusal::of(editor));
        QVERIFY2(EditorRefusal::of(editor)->text().contains(QStringLiteral("от 1 до 5")),
                 qPrintable(EditorRefusal::of(editor)->text()));
    }
    press(Qt::Key_Escape);
    QVERIFY(!view->isEditing());
    QCOMPARE(department.data(Qt::EditRole), before);

    // The largest price takes no more digits.
    const QModelIndex price = goods->index(0, Korvel50ModelCommodities::Price);
    view->setCurrentIndex(price);
    type(QStringLiteral("109951162777"));
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("10995116277"));
    // Enter right after the refused digit says why once more; again, it takes the value.
    press(Qt::Key_Return);
    QVERIFY(view->isEditing());
    QVERIFY(EditorRefusal::of(editor));
    press(Qt::Key_Return);
    QVERIFY(!view->isEditing());
    QCOMPARE(price.data(Qt::EditRole).toDouble(), 10995116277.0);
    QCOMPARE(goods->writeStepCount(), 1);
}

void TestTableView::openingAndLeavingEditors()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex name = goods->index(0, Korvel50ModelCommodities::Name);
    const QString before = name.data(Qt::EditRole).toString();
    QVERIFY(!before.isEmpty());

    // F2 shows the value; Escape leaves it as it was.
    view->setCurrentIndex(name);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), before);
    // The caret at the end, nothing selected: typing goes on with the value.
    QVERIFY(!editor->hasSelectedText());
    QCOMPARE(editor->cursorPosition(), before.size());
    type(QStringLiteral("xyz"));
    QCOMPARE(editor->text(), before + QStringLiteral("xyz"));
    press(Qt::Key_Escape);
    QVERIFY(!view->isEditing());
    QCOMPARE(name.data(Qt::EditRole).toString(), before);
    QCOMPARE(view->currentIndex(), name);

    // Enter opens the editor too; in it, the arrows are the text's.
    press(Qt::Key_Return);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    press(Qt::Key_Escape);

    // A typed character replaces the value, as in a spreadsheet; Enter
    // commits and moves down.
    type(QStringLiteral("Хлеб"));
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Хлеб"));
    press(Qt::Key_Return);
    QCOMPARE(name.data(Qt::EditRole).toString(), QStringLiteral("Хлеб"));
    QCOMPARE(view->currentIndex(), goods->index(1, Korvel50ModelCommodities::Name));
    QVERIFY(!view->isEditing());

    // Tab commits and moves right without opening the next editor.
    type(QStringLiteral("Молоко"));
    press(Qt::Key_Tab);
    QCOMPARE(goods->index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("Молоко"));
    QCOMPARE(view->currentIndex(), goods->index(1, Korvel50ModelCommodities::Barcode));
    QVERIFY(!view->isEditing());

    // A double click opens the editor.
    const QRect rect = view->visualRect(goods->index(2, Korvel50ModelCommodities::Barcode));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QVERIFY(!view->isEditing());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QVERIFY(qobject_cast<QLineEdit *>(openEditor(*view)));
    press(Qt::Key_Escape);
    QCOMPARE(goods->writeStepCount(), 2);
}

void TestTableView::listEditorByKeyboard()
{
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex method = goods->index(0, Korvel50ModelCommodities::PaymentMethod);
    const QVariant before = method.data(Qt::EditRole);
    QVERIFY(before != QVariant(qint64(3)));

    // A typed character picks the entry starting with it; Enter stores it.
    view->setCurrentIndex(method);
    type(QStringLiteral("а"));
    auto *combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("Аванс"));
    QVERIFY(!combo->view()->isVisible());
    // Up and Down show the list instead of stepping through it unseen.
    press(Qt::Key_Down);
    QVERIFY(combo->view()->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("Аванс"));
    combo->hidePopup();
    press(Qt::Key_Return);
    QCOMPARE(method.data(Qt::EditRole), QVariant(qint64(3)));
    QCOMPARE(view->currentIndex(), goods->index(1, Korvel50ModelCommodities::PaymentMethod));

    // No entry starts with it: the list opens, nothing is chosen.
    const QModelIndex next = view->currentIndex();
    const QVariant nextBefore = next.data(Qt::EditRole);
    type(QStringLiteral("я"));
    combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QVERIFY(combo->view()->isVisible());
    // Escape closes the list and the editor at once.
    press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!view->isEditing());
    QCOMPARE(next.data(Qt::EditRole), nextBefore);

    // F2 opens the list at once; picking an entry stores it.
    press(Qt::Key_F2);
    combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QVERIFY(combo->view()->isVisible());
    const qint64 wanted = nextBefore.toLongLong() == 2 ? 1 : 2;
    combo->view()->setCurrentIndex(combo->view()->model()->index(combo->findData(wanted), 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(next.data(Qt::EditRole), QVariant(wanted));
    QVERIFY(!view->isEditing());
}

void TestTableView::spaceTogglesCheck_data()
{
    QTest::addColumn<bool>("platform50");
    QTest::addRow("2.5") << false;
    QTest::addRow("5.0") << true;
}

void TestTableView::spaceTogglesCheck()
{
    QFETCH(bool, platform50);
    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    int column = -1;
    for (int c = 0; c < goods->columnCount() && column < 0; ++c) {
        if (goods->flags(goods->index(0, c)) & Qt::ItemIsUserCheckable)
            column = c;
    }
    QVERIFY(column >= 0);
    const QModelIndex check = goods->index(0, column);
    const int before = check.data(Qt::CheckStateRole).toInt();
    view->setCurrentIndex(check);
    press(Qt::Key_Space);
    QCOMPARE(check.data(Qt::CheckStateRole).toInt(),
             before == Qt::Checked ? int(Qt::Unchecked) : int(Qt::Checked));
    QVERIFY(!view->isEditing());
    press(Qt::Key_Space);
    QCOMPARE(check.data(Qt::CheckStateRole).toInt(), before);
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

// A click in the frozen name column starts a new selection from there, as
// in any other column: one current cell, one anchor for the grid and it.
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

// Escape in an open list closes it and the editor, with the value as it
// was; the wheel never picks from a closed list.
void TestTableView::listEditorEscapeAndWheel()
{
    using M = Korvel50ModelCommodities;
    AbstractTableModel *goods = readTables(true).first();
    auto view = showView(goods);
    const QModelIndex tax = goods->index(0, M::TaxSystem);
    const QVariant before = tax.data(Qt::EditRole);
    const auto wheel = [](QWidget *target, const QPoint &at) {
        for (const int step : {-120, 120, -120}) {
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, step), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
            QCoreApplication::processEvents();
        }
    };

    view->setCurrentIndex(tax);
    press(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    QVERIFY(combo->view()->isVisible());
    press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!view->isEditing());
    QCOMPARE(tax.data(Qt::EditRole), before);
    wheel(view->viewport(), view->visualRect(view->currentIndex()).center());
    QCOMPARE(tax.data(Qt::EditRole), before);
    QVERIFY(!goods->isRowChanged(0));

    // Open, its list closed, the focus in it: the wheel still picks nothing.
    press(Qt::Key_F2);
    combo = qobject_cast<QComboBox *>(openEditor(*view));
    QVERIFY(combo);
    combo->hidePopup();
    QVERIFY(combo->hasFocus());
    const int shown = combo->currentIndex();
    wheel(combo, combo->rect().center());
    QCOMPARE(combo->currentIndex(), shown);
    press(Qt::Key_Return);
    QCOMPARE(tax.data(Qt::EditRole), before);
    QVERIFY(!goods->isRowChanged(0));
}

void TestTableView::oneRuleForTypingAndPasting_data()
{
    using M = Korvel50ModelCommodities;
    QTest::addColumn<bool>("platform50");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typedKept"); // what typing it leaves in the editor
    QTest::addColumn<QString>("why");
    const QString digits24 = QStringLiteral("460123456789012345678901");
    for (const bool platform50 : {false, true}) {
        const char *p = platform50 ? "5.0" : "2.5";
        QTest::addRow("%s barcode with spaces", p)
            << platform50 << int(M::Barcode) << QStringLiteral("46 01 23") << QStringLiteral("460123")
            << QStringLiteral("пробел в штрихкоде не допускается");
        // The 2.5 record holds 16 digits (leading zeros aside), a 5.0 one 20.
        const int held = platform50 ? 20 : 16;
        QTest::addRow("%s barcode of 24 digits", p)
            << platform50 << int(M::Barcode) << digits24 << digits24.left(held)
            << QStringLiteral("не более %1 цифр").arg(held);
        QTest::addRow("%s name with a tab", p) << platform50 << int(M::Name) << QStringLiteral("Хлеб\tржаной")
                                               << QString() << QStringLiteral("табуляция");
        QTest::addRow("%s name with a line break", p)
            << platform50 << int(M::Name) << QStringLiteral("Хлеб\nржаной") << QString()
            << QStringLiteral("перевод строки");
    }
}

// A value the column cannot hold is refused with the reason, whether it is
// typed or pasted; nothing is cut or taken apart. The grid's paste, the
// editor's keys and its own paste meet one rule.
void TestTableView::oneRuleForTypingAndPasting()
{
    QFETCH(bool, platform50);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, typedKept);
    QFETCH(QString, why);
    AbstractTableModel *goods = readTables(platform50).first();
    auto view = showView(goods);
    const QModelIndex cell = goods->index(1, column);
    const QVariant before = cell.data(Qt::EditRole);

    // Typed: each refused key says why, the rest goes in. (Tab and Enter
    // leave an editor: such characters come only by a paste.)
    view->setCurrentIndex(cell);
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n'))) {
        editor->clear();
        // Said as the key is refused; a key taken after it clears the word.
        QString said;
        for (const QChar c : text) {
            type(QString(c));
            if (const EditorRefusal *refusal = EditorRefusal::of(editor))
                said = refusal->text();
        }
        QVERIFY(view->isEditing());
        QCOMPARE(editor->text(), typedKept);
        QVERIFY2(said.contains(why), qPrintable(said));
    }
    press(Qt::Key_Escape);
    QCOMPARE(cell.data(Qt::EditRole), before);

    // Pasted into the editor: refused whole, the editor keeps its text.
    press(Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    const QString shown = editor->text();
    QApplication::clipboard()->setText(text);
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->text(), shown);
    QVERIFY(EditorRefusal::of(editor));
    QVERIFY2(EditorRefusal::of(editor)->text().contains(why), qPrintable(EditorRefusal::of(editor)->text()));
    press(Qt::Key_Escape);

    // Pasted into the grid: refused, listed with the same reason.
    MessageBoxes::clearShown();
    QApplication::clipboard()->setText(TsvCodec::encode({{text}}));
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell.data(Qt::EditRole), before);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY2(MessageBoxes::shown().first().text.contains(why),
             qPrintable(MessageBoxes::shown().first().text));
}

// A 2.5 name with a character the device's code page lacks: the character
// is refused, the editor stays open with the rest and names it.
void TestTableView::unheldCharacterKeepsEditor()
{
    AbstractTableModel *goods = readTables(false).first();
    auto view = showView(goods);
    const QModelIndex name = goods->index(0, 0);
    view->setCurrentIndex(name);
    type(QStringLiteral("Чай"));
    auto *editor = qobject_cast<QLineEdit *>(openEditor(*view));
    QVERIFY(editor);
    const QString emoji = QString::fromUcs4(U"\U0001F375");
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, emoji, Qt::NoModifier);
    QVERIFY(view->isEditing());
    QCOMPARE(editor->text(), QStringLiteral("Чай"));
    const EditorRefusal *said = EditorRefusal::of(editor);
    QVERIFY(said);
    QVERIFY2(said->text().contains(emoji) && said->text().contains(QStringLiteral("U+1F375")),
             qPrintable(said->text()));
    type(QStringLiteral(" зелёный"));
    press(Qt::Key_Return);
    QCOMPARE(name.data(Qt::EditRole).toString(), QStringLiteral("Чай зелёный"));
    QCOMPARE(MessageBoxes::shown().size(), 0);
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
