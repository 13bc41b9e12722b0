#include "app/pricelistdialog.h"
#include "app/pricelistpreviewtree.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/prices/pricelistapply.h"
#include "core/settings/settingsstore.h"
#include "core/table/edithistory.h"
#include "fakedriver.h"
#include "goodsdevice50.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using M = Korvel50ModelCommodities;

QString fixture(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/prices/") + QString::fromUtf8(name);
}

QPushButton *button(QDialog &dialog, const QString &text)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The combo box that maps a goods field, by the field's title.
QComboBox *fieldBox(QDialog &dialog, const QString &title)
{
    for (QComboBox *box : dialog.findChildren<QComboBox *>()) {
        if (box->accessibleName() == title)
            return box;
    }
    return nullptr;
}

// The top-level branches of the preview: their titles with counts.
QStringList branches(QDialog &dialog)
{
    QStringList titles;
    auto *tree = dialog.findChild<PriceListPreviewTree *>();
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        titles << tree->topLevelItem(i)->text(0);
    return titles;
}

} // namespace

// The «Прайс-лист» dialog over a goods table read from a scripted device:
// the file's guesses, the user's changes of them, and «Применить» as one
// undo step; the window's action refuses an empty table.
class TestPriceListDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void previewOfEveryForm_data();
    void previewOfEveryForm();
    void changesRecomputeThePreview();
    void namesChangeOnlyWhenMapped();
    void fitsASmallScreen();
    void applyIsOneUndoStepAndRemembersTheMapping();
    void offerNeedsGoods();

private:
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<GoodsDevice> device;
    std::unique_ptr<M> model;
    std::unique_ptr<QTemporaryDir> dir;
};

void TestPriceListDialog::init()
{
    dir = std::make_unique<QTemporaryDir>();
    SettingsStore::useFile(dir->filePath("settings.ini"));
    MessageBoxes::startScript();
    fake = std::make_unique<FakeDriver>();
    // «Товар n», barcode 460000000000n, n rubles; record 4 a free place.
    device = std::make_unique<GoodsDevice>(*fake, 4);
    device->records[3] = deviceRecord(QStringLiteral("0"), 0, Commodity50Row::emptyRecordFlags, false);
    device->names.remove(4);
    model = std::make_unique<M>();
    model->readFromDevice();
}

void TestPriceListDialog::cleanup()
{
    model.reset();
    device.reset();
    fake.reset();
    MessageBoxes::stopScript();
    SettingsStore::useFile(QString());
    dir.reset();
}

void TestPriceListDialog::previewOfEveryForm_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("sheets");
    QTest::addRow("csv") << fixture("cp1251-semicolon-title.csv") << false;
    QTest::addRow("xlsx") << fixture("openpyxl-numbers.xlsx") << true;
    QTest::addRow("ods") << fixture("list.ods") << true;
}

void TestPriceListDialog::previewOfEveryForm()
{
    QFETCH(QString, file);
    QFETCH(bool, sheets);
    PriceListDialog dialog(model.get());
    QVERIFY(dialog.load(file));
    if (sheets) {
        // The list is on the second sheet, found by its header; the first
        // shows nothing to take.
        auto *sheet = dialog.findChild<QComboBox *>("sheet");
        QCOMPARE(sheet->count(), 2);
        QVERIFY(sheet->isEnabled());
        QCOMPARE(sheet->currentIndex(), 1);
        sheet->setCurrentIndex(0);
        QCOMPARE(dialog.preview().changedRows(), 0);
        sheet->setCurrentIndex(1);
    }
    QCOMPARE(dialog.preview().changes.size(), 1);
    QCOMPARE(dialog.preview().same.size(), 1);
    QCOMPARE(dialog.preview().unmatched.size(), 1);
    QCOMPARE(branches(dialog),
             (QStringList{"Изменятся (1)", "Строки с ошибками: не применятся (0)",
                          "Повторы с разными значениями: не применятся (0)", "Нет в ККТ (1)",
                          "Без изменений (1)", "Товары, которых нет в прайс-листе (1)"}));
    QVERIFY(button(dialog, "Применить")->isEnabled());
}

void TestPriceListDialog::changesRecomputeThePreview()
{
    PriceListDialog dialog(model.get());
    QVERIFY(dialog.load(fixture("utf8-bom-semicolon.csv")));
    QCOMPARE(dialog.preview().changes.size(), 1);

    // A markup changes every price.
    dialog.findChild<QDoubleSpinBox *>()->setValue(10);
    QCOMPARE(dialog.preview().changes.size(), 2);
    QCOMPARE(dialog.mapping().markupPercent, 10.0);

    // A new good needs a name: with the names not mapped none is added.
    dialog.findChild<QCheckBox *>()->setChecked(true);
    QCOMPARE(dialog.preview().additions.size(), 0);
    QCOMPARE(dialog.preview().incomplete, 1);
    QVERIFY(branches(dialog).contains("Новые товары на свободных местах (0)"));
    // With the names mapped it goes to the free place.
    QComboBox *name = fieldBox(dialog, "Название");
    name->setCurrentIndex(name->findData(0));
    QCOMPARE(dialog.preview().additions.size(), 1);
    QCOMPARE(dialog.preview().additions.first().row, 3);

    // By name the list finds only «Товар 1» (the others are named otherwise).
    auto *keyKind = dialog.findChild<QComboBox *>("keyKind");
    keyKind->setCurrentIndex(keyKind->findText("названию"));
    QCOMPARE(int(dialog.mapping().key), int(PriceListMapping::Key::Name));
    QCOMPARE(dialog.mapping().keyColumn, 0);
    QCOMPARE(dialog.preview().changes.size() + dialog.preview().same.size(), 1);

    // A wrong separator leaves one column: nothing to take, nothing to apply.
    auto *separator = dialog.findChild<QComboBox *>("separator");
    separator->setCurrentIndex(separator->findData(QStringLiteral(",")));
    QCOMPARE(dialog.preview().changedRows(), 0);
    QVERIFY(!button(dialog, "Применить")->isEnabled());
}

void TestPriceListDialog::applyIsOneUndoStepAndRemembersTheMapping()
{
    {
        PriceListDialog dialog(model.get());
        QVERIFY(dialog.load(fixture("utf8-bom-semicolon.csv")));
        dialog.findChild<QDoubleSpinBox *>()->setValue(20);
        QComboBox *name = fieldBox(dialog, "Название");
        name->setCurrentIndex(name->findData(0));
        button(dialog, "Применить")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(model->editHistory()->stepCount(), 1);
    QCOMPARE(model->editHistory()->undoText(), PriceListApply::stepName());
    QCOMPARE(model->index(0, M::Price).data().toString(), QStringLiteral("1.20"));
    QCOMPARE(model->index(1, M::Price).data().toString(), QStringLiteral("3.00"));
    QCOMPARE(model->index(1, M::Name).data().toString(), QStringLiteral("Товар 2 новый"));
    QCOMPARE(model->changedRowCount(), 2);
    model->editHistory()->undo();
    QCOMPARE(model->changedRowCount(), 0);

    // The same layout next time: the markup and the names the user mapped
    // come back by themselves.
    PriceListDialog again(model.get());
    QVERIFY(again.load(fixture("cp1251-tab.txt")));
    QCOMPARE(again.mapping().markupPercent, 20.0);
    QCOMPARE(again.findChild<QDoubleSpinBox *>()->value(), 20.0);
    QCOMPARE(again.mapping().fields.value(M::Name, -1), 0);
    QCOMPARE(fieldBox(again, "Название")->currentData().toInt(), 0);
}

void TestPriceListDialog::namesChangeOnlyWhenMapped()
{
    PriceListDialog dialog(model.get());
    QVERIFY(dialog.load(fixture("cp1251-semicolon-title.csv")));
    // The list's «Наименование» is offered, not taken: only the price of
    // «Товар 2» changes, and «Товар 1», of an equal price, stays as it is.
    QComboBox *name = fieldBox(dialog, "Название");
    QVERIFY(name);
    QCOMPARE(name->currentData().toInt(), -1);
    QCOMPARE(dialog.preview().changes.size(), 1);
    QCOMPARE(dialog.preview().changes.first().fields.size(), 1);
    QCOMPARE(dialog.preview().changes.first().fields.first().column, int(M::Price));
    QCOMPARE(dialog.preview().same.size(), 1);
    // A row the device lacks shows the supplier's name beside its barcode.
    auto *tree = dialog.findChild<PriceListPreviewTree *>();
    QTreeWidgetItem *unmatched = tree->findItems("Нет в ККТ (1)", Qt::MatchExactly).value(0);
    QVERIFY(unmatched);
    QCOMPARE(unmatched->child(0)->text(1), QStringLiteral("Молоко 3,2%"));
    QCOMPARE(unmatched->child(0)->text(2), QStringLiteral("4600000000099"));

    // Mapped, the names are a group of their own.
    name->setCurrentIndex(name->findData(0));
    QCOMPARE(dialog.mapping().fields.value(M::Name, -1), 0);
    QCOMPARE(dialog.preview().renamedRows(), 1);
    QCOMPARE(branches(dialog).mid(0, 2), (QStringList{"Изменятся (1)", "Изменятся названия (1)"}));
    QTreeWidgetItem *renamed = tree->topLevelItem(1)->child(0);
    QCOMPARE(renamed->text(2), QStringLiteral("Название"));
    QCOMPARE(renamed->text(3), QStringLiteral("Товар 2"));
    QCOMPARE(renamed->text(4), QStringLiteral("Товар 2 новый"));
}

void TestPriceListDialog::fitsASmallScreen()
{
    // Over the window at its smallest size: the dialog fits the screen and
    // shrinks as far as the window.
    QWidget window;
    window.resize(760, 460);
    PriceListDialog dialog(model.get(), &window);
    QVERIFY(dialog.load(fixture("cp1251-semicolon-title.csv")));
    const QSize screen = window.screen()->availableGeometry().size();
    QVERIFY(dialog.width() < screen.width() && dialog.height() < screen.height());
    const QSize smallest = dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
    QVERIFY2(smallest.width() <= 760 && smallest.height() <= 460,
             qPrintable(QStringLiteral("%1×%2").arg(smallest.width()).arg(smallest.height())));
    dialog.resize(smallest);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(50);
    // Every field's name is whole: wrapped where it is long, never cut.
    int fields = 0;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&dialog) || !label->wordWrap())
            continue;
        fields += label->text().startsWith(QStringLiteral("Знаменатель")) ? 1 : 0;
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
    }
    QCOMPARE(fields, 1);
}

void TestPriceListDialog::offerNeedsGoods()
{
    M empty;
    QWidget window;
    PriceListDialog::offer(&window, {&empty}, false);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains(QStringLiteral("Таблица товаров пуста")));
    PriceListDialog::offer(&window, {model.get()}, true);
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QVERIFY(MessageBoxes::shown().last().text.contains(QStringLiteral("Дождитесь")));

    // A file that cannot be read is said so, and no dialog stays.
    FileDialogs::startScript({QStringLiteral("/dev/zero")});
    PriceListDialog::offer(&window, {model.get()}, false);
    FileDialogs::stopScript();
    QCOMPARE(MessageBoxes::shown().size(), 3);
    QVERIFY(MessageBoxes::shown().last().text.contains(QStringLiteral("это устройство")));
}

QTEST_MAIN(TestPriceListDialog)
#include "tst_pricelistdialog.moc"
