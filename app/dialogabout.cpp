#include "app/dialogabout.h"
#include "ui_dialogabout.h"

#include "driver/driverhelpers.h"
#include "grid/delegates/nofocusitemdelegate.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidgetItem>

#include <bzlib.h>
#include <zlib.h>

#include <exception>

namespace {

const char *const lgplUrl = "https://www.gnu.org/licenses/lgpl-3.0.html";
const char *const lgpl21Url = "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html";
const char *const zlibUrl = "https://zlib.net/zlib_license.html";
const char *const bzip2Url = "https://sourceware.org/bzip2/";
const char *const breezeUrl = "https://invent.kde.org/frameworks/breeze-icons";

QString nameAndVersion(const QString &name, const QString &ver)
{
    if (name.isEmpty())
        return QString();
    // "A" with "1.2" becomes two lines; "A" with no version stays one line, without a trailing
    // line break.
    return ver.isEmpty() ? name : name + QLatin1Char('\n') + ver;
}

QString link(const QString &url, const QString &text)
{
    // Both parts are escaped, so a "&" or "<" in them cannot break the markup. The two-argument
    // arg() fills both places in one pass: with chained calls, a "%1F" inside the URL would be
    // taken for a placeholder.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

DialogAbout::DialogAbout(QWidget *parent) : QDialog(parent), ui(new Ui::DialogAbout)
{
    ui->setupUi(this);
    // The view does not take ownership of a delegate; the tree as its parent frees it.
    ui->tree_license->setItemDelegate(new NoFocusItemDelegate(ui->tree_license));

    setPictures();

    // Without a usable driver the line still names it, just without a version.
    QString driverVersion;
    try {
        driverVersion = QString::fromLocal8Bit(driverInstance().get_version_string());
    } catch (const std::exception &) {
        driverVersion.clear();
    }
    setDriverName(tr("Драйвер ККТ"), driverVersion);

    QString version = QCoreApplication::applicationVersion();
    // main() sets the application version from the same macro; the fallback serves a process that
    // has not set one.
    if (version.isEmpty())
        version = QStringLiteral(LEMRIS_VERSION);
    setAppName(tr("Лемрис"), version);

    setLicenseInfo();

    ui->label_icons->setText(tr("Значки: %1 (Uri Herrera и KDE Visual Design Group), лицензия %2")
                                 .arg(link(QLatin1String(breezeUrl), QStringLiteral("Breeze")),
                                      link(QLatin1String(lgplUrl), QStringLiteral("LGPL-3.0+"))));
    ui->label_copy->setText(QStringLiteral("© KORVEL"));
    ui->label_copy_ext->setText(tr("Редактор внутренних таблиц ККТ КОРВЕЛ"));

    // Changing a window flag hides a visible window, so this is done before the box is shown.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

DialogAbout::~DialogAbout()
{
    delete ui;
}

// setupUi connects this slot by its name, to the accepted signal of the form's object "bbox".
// Renaming either one breaks the link without a compile error.
void DialogAbout::on_bbox_accepted()
{
    accept();
}

void DialogAbout::setPictures()
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/info_64.png")));
    const QPixmap logo(QStringLiteral(":/icons/korvel_logo_small.bmp"));
    ui->label_pict->setPixmap(logo);
    // A null pixmap measures 0 x 0, and that as a maximum size would make the label vanish.
    if (!logo.isNull())
        ui->label_pict->setMaximumSize(logo.size());
}

void DialogAbout::setDriverName(QString name, QString ver)
{
    ui->label_driver->setText(nameAndVersion(name, ver));
}

void DialogAbout::setAppName(QString name, QString ver)
{
    ui->label_gui->setText(nameAndVersion(name, ver));
}

void DialogAbout::setLicenseInfo()
{
    // Without this a second call would list the libraries twice.
    ui->tree_license->clear();

    // Every library the program is linked with (QuaZip reads price lists and
    // brings zlib and bzip2 along); the version is the one actually running
    // where the library tells it, QuaZip's the one built against.
    struct Library
    {
        QString name;
        QString version;
        QString licenseUrl;
        QString license;
    };
    // BZ2_bzlibVersion() returns the version, a comma and a date; section() keeps what stands
    // before the comma.
    const Library libraries[] = {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QLatin1String(lgplUrl),
         QStringLiteral("LGPL")},
        {QStringLiteral("QuaZip"), QStringLiteral(LEMRIS_QUAZIP_VERSION), QLatin1String(lgpl21Url),
         QStringLiteral("LGPL 2.1")},
        {QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), QLatin1String(zlibUrl),
         QStringLiteral("zlib")},
        {QStringLiteral("bzip2"), QString::fromLatin1(BZ2_bzlibVersion()).section(QLatin1Char(','), 0, 0),
         QLatin1String(bzip2Url), QStringLiteral("BSD")},
    };

    for (const Library &library : libraries) {
        // Constructing the item with the tree as parent also appends it as the next row.
        auto *item = new QTreeWidgetItem(ui->tree_license, {library.name, library.version});
        auto *license = new QLabel(link(library.licenseUrl, library.license), ui->tree_license);
        license->setTextFormat(Qt::RichText);
        license->setOpenExternalLinks(true);
        license->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // The label covers column 2, whose item text stays empty; the tree owns it from here on.
        ui->tree_license->setItemWidget(item, 2, license);
    }
    // Widths are measured from the contents, so this comes after the rows are filled.
    ui->tree_license->resizeColumnToContents(0);
    ui->tree_license->resizeColumnToContents(1);
    // Every library in sight, no scroll bar: a row is as high as its text
    // or its link, whichever is higher.
    QTreeWidget *tree = ui->tree_license;
    int rows = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QWidget *license = tree->itemWidget(tree->topLevelItem(i), 2);
        // With a font height of 16 and a link 24 high, the row counts as max(20, 24) = 24.
        rows += qMax(tree->fontMetrics().height() + 4, license ? license->sizeHint().height() : 0);
    }
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scroll bar off, a row below the edge could not be scrolled to by it, so the height
    // sums header, rows and both frame edges. A header of 25, four rows of 24 and a frame of 1
    // give 25 + 96 + 2 + 2 = 125.
    tree->setFixedHeight(tree->header()->sizeHint().height() + rows + 2 * tree->frameWidth() + 2);
}
