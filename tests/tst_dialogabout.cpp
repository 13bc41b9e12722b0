/*
 * Checks the about dialog's text, library list, pictures and closing against a scripted driver.
 * The dialog takes no driver argument, so a FakeDriver is created before it and the dialog finds
 * that one on its own. The constructor already fills the labels, which is why a test prepares the
 * driver's version or the application's version first and reads the widgets afterwards by object
 * name.
 */
#include "app/dialogabout.h"

#include "fakedriver.h"
#include "grid/delegates/nofocusitemdelegate.h"

#include <QLabel>
#include <QTreeWidget>
#include <QtTest>

#include <stdexcept>

namespace {

// A driver whose library cannot be asked for anything.
class BrokenDriver : public FakeDriver
{
public:
    // The exception leaves the version query itself, so the dialog has to absorb it while it is
    // being built.
    QByteArray get_version_string() override { throw std::runtime_error("Can`t create driver handle"); }
};

// A missing label comes back as a text such as "<no label_driver>", so the comparison fails with
// the name in its output instead of dereferencing null.
QString labelText(const DialogAbout &dialog, const char *name)
{
    const auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

} // namespace

class TestDialogAbout : public QObject
{
    Q_OBJECT

private slots:
    // Resources compiled into a static library are not registered on their own, and the macro must
    // be used outside any namespace.
    void initTestCase() { Q_INIT_RESOURCE(resources); }
    void driverLine_data();
    void driverLine();
    void composedLines_data();
    void composedLines();
    void productLine();
    void libraries();
    void pictures();
    void okCloses();
};

void TestDialogAbout::driverLine_data()
{
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("expected");

    QTest::newRow("version") << false << QByteArray("10.9.5.1") << QStringLiteral("Драйвер ККТ\n10.9.5.1");
    // With nothing to put on the second line, the line break goes as well.
    QTest::newRow("empty version") << false << QByteArray() << QStringLiteral("Драйвер ККТ");
    // The version is filled in here too, but the override throws before it can be read, so only
    // the name remains.
    QTest::newRow("driver fails") << true << QByteArray("10.9.5.1") << QStringLiteral("Драйвер ККТ");
}

void TestDialogAbout::driverLine()
{
    QFETCH(bool, broken);
    QFETCH(QByteArray, version);
    QFETCH(QString, expected);

    // The driver is declared before the dialog and therefore outlives it.
    std::unique_ptr<FakeDriver> driver(broken ? new BrokenDriver : new FakeDriver);
    driver->version = version;
    DialogAbout dialog;
    QCOMPARE(labelText(dialog, "label_driver"), expected);
}

void TestDialogAbout::composedLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ver");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both") << "Лемрис"
                          << "3.0.4"
                          << "Лемрис\n3.0.4";
    QTest::newRow("no version") << "Лемрис"
                                << ""
                                << "Лемрис";
    // Without a name the version is dropped too: "" with "3.0.4" gives an empty label.
    QTest::newRow("no name clears") << ""
                                    << "3.0.4"
                                    << "";
}

void TestDialogAbout::composedLines()
{
    QFETCH(QString, name);
    QFETCH(QString, ver);
    QFETCH(QString, expected);

    FakeDriver driver;
    DialogAbout dialog;
    // Both setters replace the text the constructor wrote.
    dialog.setDriverName(name, ver);
    dialog.setAppName(name, ver);
    QCOMPARE(labelText(dialog, "label_driver"), expected);
    QCOMPARE(labelText(dialog, "label_gui"), expected);
}

void TestDialogAbout::productLine()
{
    FakeDriver driver;
    {
        DialogAbout dialog;
        QCOMPARE(labelText(dialog, "label_gui"), QStringLiteral("Лемрис\n3.0.4"));
    }
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.0"));
    DialogAbout dialog;
    // Cleared at once so that later tests do not inherit 3.1.0. The label keeps it, because its
    // text was composed during construction.
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(labelText(dialog, "label_gui"), QStringLiteral("Лемрис\n3.1.0"));
}

void TestDialogAbout::libraries()
{
    FakeDriver driver;
    DialogAbout dialog;
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("tree_license"));
    QVERIFY(tree);
    QVERIFY(qobject_cast<NoFocusItemDelegate *>(tree->itemDelegate()));
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Библиотека"));
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Версия"));
    QCOMPARE(tree->headerItem()->text(2), QStringLiteral("Лицензия"));

    // Every library the program links with, at the version actually running
    // where the library can tell it.
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        names << tree->topLevelItem(i)->text(0);
        QVERIFY2(!tree->topLevelItem(i)->text(1).isEmpty(), qPrintable(names.last()));
        // The licence is a label set as the cell's widget, so the item's own text would not show
        // it.
        const auto *license = qobject_cast<QLabel *>(tree->itemWidget(tree->topLevelItem(i), 2));
        QVERIFY(license);
        QVERIFY(license->openExternalLinks());
        QVERIFY2(license->text().startsWith(QStringLiteral("<a href=\"https://")),
                 qPrintable(license->text()));
    }
    QCOMPARE(names, QStringList({"Qt", "QuaZip", "zlib", "bzip2"}));
    QCOMPARE(tree->topLevelItem(0)->text(1), QString::fromLatin1(qVersion()));
    QCOMPARE(qobject_cast<QLabel *>(tree->itemWidget(tree->topLevelItem(0), 2))->text(),
             QStringLiteral("<a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">LGPL</a>"));
    // Two dotted numbers must open the version: "1.4" passes, a word does not.
    QVERIFY(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(tree->topLevelItem(1)->text(1)).hasMatch());

    // Filling again does not add rows.
    dialog.setLicenseInfo();
    QCOMPARE(tree->topLevelItemCount(), names.size());
    // Every one in sight, with no scrolling.
    dialog.show();
    // Row positions are dependable only once the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect last = tree->visualItemRect(tree->topLevelItem(tree->topLevelItemCount() - 1));
    // QRect::bottom() is the last row of pixels inside the rectangle, so in a viewport 100 high
    // the largest fitting value is 99 and the comparison is strict.
    QVERIFY2(last.bottom() < tree->viewport()->height(),
             qPrintable(QStringLiteral("%1 >= %2").arg(last.bottom()).arg(tree->viewport()->height())));
}

void TestDialogAbout::pictures()
{
    FakeDriver driver;
    DialogAbout dialog;
    QVERIFY(!dialog.windowIcon().isNull());
    const auto *picture = dialog.findChild<QLabel *>(QStringLiteral("label_pict"));
    const QPixmap logo = picture->pixmap(Qt::ReturnByValue);
    QVERIFY(!logo.isNull());
    // The size limit equals the pixmap, so a layout cannot stretch the label past its picture.
    QCOMPARE(picture->maximumSize(), logo.size());
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

void TestDialogAbout::okCloses()
{
    FakeDriver driver;
    DialogAbout dialog;
    // exec() blocks in its own event loop, so the key press is queued beforehand and delivered
    // from inside that loop.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Return); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

QTEST_MAIN(TestDialogAbout)
#include "tst_dialogabout.moc"
