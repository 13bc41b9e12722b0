/*
 * Turns a price-list file into changes of the goods table: the user picks a file, maps its columns
 * to goods fields, sees a preview and applies it. Reading goes from load() through reread(), which
 * fills m_file and m_mapping, to showMapping(), which puts the mapping into the widgets, and
 * recompute(), which builds m_preview. A change in a mapping widget goes the other way, back into
 * m_mapping and then again to recompute(). While code fills the widgets m_updating is set, so that
 * their signals do not start these steps halfway. apply() hands m_preview to the goods model and
 * keeps the mapping in the settings for later lists.
 */
#include "app/pricelistdialog.h"

#include "app/pricelistpreviewtree.h"
#include "core/prices/pricelistapply.h"
#include "core/prices/pricelistcomparison.h"
#include "core/prices/pricelistlimits.h"
#include "core/settings/settingsstore.h"
#include "core/table/abstracttablemodel.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

using Key = PriceListMapping::Key;

// The goods column a key finds the goods by; -1 for the record number.
int keyGoodsColumn(const AbstractTableModel *goods, Key key)
{
    switch (key) {
    case Key::Barcode:
        return goods->barcodeColumn();
    case Key::Name:
        return goods->viewDescription().nameColumn;
    // The record number is not a field of the table. The callers pass the -1 on to remove() and
    // removeAll(), where it matches no goods column and so takes nothing away.
    case Key::Number:
        break;
    }
    return -1;
}

} // namespace

// Only builds and connects the widgets; no file is read here, so load() has to follow before the
// dialog has anything to show.
PriceListDialog::PriceListDialog(AbstractTableModel *goods, QWidget *parent) : QDialog(parent), m_goods(goods)
{
    setWindowTitle(tr("Прайс-лист"));

    // The file and how it is read.
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setReadOnly(true);
    auto *choose = new QPushButton(tr("Выбрать…"), this);
    connect(choose, &QPushButton::clicked, this, &PriceListDialog::chooseFile);
    m_encoding = new QComboBox(this);
    // Detection has to stay the first entry here and in the separator box: load() goes back to it
    // by index 0.
    m_encoding->addItem(tr("определить"), int(PriceListCsv::Encoding::Auto));
    m_encoding->addItem(QStringLiteral("UTF-8"), int(PriceListCsv::Encoding::Utf8));
    m_encoding->addItem(QStringLiteral("Windows-1251"), int(PriceListCsv::Encoding::Cp1251));
    m_separator = new QComboBox(this);
    // The empty string stands for detection; reread() turns it into a null QChar.
    m_separator->addItem(tr("определить"), QString());
    m_separator->addItem(tr("точка с запятой «;»"), QStringLiteral(";"));
    m_separator->addItem(tr("запятая «,»"), QStringLiteral(","));
    m_separator->addItem(tr("табуляция"), QStringLiteral("\t"));
    m_sheet = new QComboBox(this);
    // Narrow at least, wide where there is room: the dialog fits a small window.
    for (QComboBox *box : {m_encoding, m_separator, m_sheet}) {
        box->setMinimumContentsLength(8);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

    auto *fileBox = new QGroupBox(tr("Файл"), this);
    auto *fileGrid = new QGridLayout(fileBox);
    fileGrid->addWidget(m_fileEdit, 0, 0, 1, 4);
    fileGrid->addWidget(choose, 0, 4);
    fileGrid->addWidget(new QLabel(tr("Кодировка:"), this), 1, 0);
    fileGrid->addWidget(m_encoding, 1, 1);
    fileGrid->addWidget(new QLabel(tr("Разделитель:"), this), 1, 2);
    fileGrid->addWidget(m_separator, 1, 3, 1, 2);
    fileGrid->addWidget(new QLabel(tr("Лист:"), this), 2, 0);
    fileGrid->addWidget(m_sheet, 2, 1, 1, 4);
    fileGrid->setColumnStretch(1, 1);
    fileGrid->setColumnStretch(3, 1);

    // The mapping.
    m_headerRow = new QComboBox(this);
    m_headerRow->setMinimumContentsLength(16);
    m_headerRow->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_keyKind = new QComboBox(this);
    // The key is stored as item data and looked up by it, so the order of these entries is free.
    m_keyKind->addItem(tr("штрихкоду"), int(Key::Barcode));
    m_keyKind->addItem(tr("номеру записи"), int(Key::Number));
    m_keyKind->addItem(tr("названию"), int(Key::Name));
    m_keyColumn = new QComboBox(this);
    m_markup = new QDoubleSpinBox(this);
    // The lower bound stops just short of -100 %, which would take away the whole price.
    m_markup->setRange(-99.99, 10000);
    m_markup->setDecimals(2);
    m_markup->setSuffix(QStringLiteral(" %"));
    m_round = new QComboBox(this);
    // The data is the rounding step in kopecks: 1 is 0.01, 10 is 0.10 and 100 is 1.00. It goes to
    // roundKopecks as it is.
    m_round->addItem(tr("до копейки (0,01)"), 1);
    m_round->addItem(tr("до 10 копеек (0,10)"), 10);
    m_round->addItem(tr("до рубля (1,00)"), 100);
    m_addNew = new QCheckBox(tr("Добавлять новые товары"), this);
    m_addNew->setToolTip(tr("Товары, которых нет в ККТ, — на свободные места таблицы. Новому товару нужны "
                            "название и цена: выберите для них столбцы прайс-листа."));

    // The settings first, then every goods field a list may set (price and
    // name on top); the whole pane scrolls, so that the dialog shrinks with
    // a small screen and no field's name is cut.
    auto *mappingPane = new QWidget(this);
    auto *form = new QFormLayout(mappingPane);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(tr("Строка заголовка:"), m_headerRow);
    form->addRow(tr("Искать товары по:"), m_keyKind);
    form->addRow(tr("в столбце:"), m_keyColumn);
    form->addRow(tr("Наценка на цену:"), m_markup);
    form->addRow(tr("Округление цены:"), m_round);
    form->addRow(m_addNew);
    auto *fieldsTitle =
        new QLabel(tr("Поля товара из столбцов прайс-листа (меняется только выбранное):"), this);
    fieldsTitle->setWordWrap(true);
    form->addRow(fieldsTitle);
    auto *fieldsPane = new QWidget(this);
    // Stays empty for now: its rows depend on the key and the goods table, and showMapping() makes
    // them anew each time.
    m_fieldsForm = new QFormLayout(fieldsPane);
    m_fieldsForm->setContentsMargins(0, 0, 0, 0);
    m_fieldsForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_fieldsForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(fieldsPane);
    auto *mappingScroll = new QScrollArea(this);
    mappingScroll->setWidget(mappingPane);
    mappingScroll->setWidgetResizable(true);
    mappingScroll->setFrameShape(QFrame::NoFrame);
    mappingScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the horizontal scroll bar off, anything wider than the pane would be out of reach, so
    // the width covers the contents and the vertical bar beside them.
    mappingScroll->setMinimumWidth(mappingPane->minimumSizeHint().width() +
                                   mappingScroll->verticalScrollBar()->sizeHint().width());
    auto *mappingBox = new QGroupBox(tr("Сопоставление"), this);
    auto *mappingLayout = new QVBoxLayout(mappingBox);
    mappingLayout->setContentsMargins(2, 2, 2, 2);
    mappingLayout->addWidget(mappingScroll);

    // The preview.
    m_tree = new PriceListPreviewTree(this);
    auto *previewBox = new QGroupBox(tr("Что изменится в таблице товаров"), this);
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(m_tree);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(mappingBox);
    splitter->addWidget(previewBox);
    splitter->setChildrenCollapsible(false);
    // Extra width goes to the preview; the mapping keeps its size when the dialog grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_applyButton = buttons->addButton(tr("Применить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    // Connected to apply() and not to accept(): apply() closes the dialog itself once the model
    // has been changed.
    connect(buttons, &QDialogButtonBox::accepted, this, &PriceListDialog::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Names for the tests.
    m_encoding->setObjectName(QStringLiteral("encoding"));
    m_separator->setObjectName(QStringLiteral("separator"));
    m_sheet->setObjectName(QStringLiteral("sheet"));
    m_headerRow->setObjectName(QStringLiteral("headerRow"));
    m_keyKind->setObjectName(QStringLiteral("keyKind"));
    m_keyColumn->setObjectName(QStringLiteral("keyColumn"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fileBox);
    layout->addWidget(splitter, 1);
    // Under the splitter, which would cut a wrapped text at a small size.
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    // As large as is useful, never past the screen (1366×768 with a task
    // bar and a title bar); the layouts let it shrink with a small window.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With 1366×728 available, nine tenths are 1229×655, so the dialog opens at 1200×655. The
    // fixed size serves only when there is no screen to ask.
    const QSize room = screen ? screen->availableGeometry().size() * 9 / 10 : QSize(1230, 690);
    const QSize size = QSize(1200, 680).boundedTo(room);
    resize(size);
    // Two fifths of the width within 320 to 440: a width of 1200 gives 480, cut to 440, and leaves
    // 760 for the preview; a width of 900 gives 360.
    const int left = qBound(320, size.width() * 2 / 5, 440);
    splitter->setSizes({left, size.width() - left});

    // Connected after the boxes got their entries, because the first addItem() already changes the
    // current index and would start a read without a path. Reading again also starts the mapping
    // over from the guess and the settings, so choices made by hand since then are dropped.
    const auto rereadOn = [this](QComboBox *box) {
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
            if (!m_updating)
                reread();
        });
    };
    rereadOn(m_encoding);
    rereadOn(m_separator);
    rereadOn(m_sheet);
    // A new header row changes the column titles and the name column only. The key column and the
    // field columns stay as chosen, since they are kept by index and not by title.
    connect(m_headerRow, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (m_updating)
            return;
        m_mapping.headerRow = m_headerRow->currentData().toInt();
        // The names shown for rows the device lacks, by the new header.
        const QStringList header = PriceListMapping::headerOf(m_file.sheet, m_mapping.headerRow);
        // Walks from the last column to the first, so that the leftmost match is the one left:
        // with matches in columns 4 and 1 the result is 1.
        m_mapping.nameColumn = -1;
        for (int column = header.size() - 1; column >= 0; --column) {
            if (PriceListMapping::goodsColumnOf(header.at(column), m_goods) ==
                m_goods->viewDescription().nameColumn)
                m_mapping.nameColumn = column;
        }
        fillColumnChoices();
        recompute();
    });
    connect(m_keyKind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (m_updating)
            return;
        // Saves the other choices first, because showMapping() below rebuilds the field boxes from
        // m_mapping. The field boxes still belong to the old key at this point.
        takeMapping();
        // The new key's column, as the header names it.
        const Key key = Key(m_keyKind->currentData().toInt());
        const QStringList header = PriceListMapping::headerOf(m_file.sheet, m_mapping.headerRow);
        m_mapping.key = key;
        // The old key's column means nothing for the new key. The first column whose header fits
        // is taken; if none does, -1 stays and the user has to choose.
        m_mapping.keyColumn = -1;
        for (int column = 0; column < header.size() && m_mapping.keyColumn < 0; ++column) {
            bool number = false;
            const int goodsColumn = PriceListMapping::goodsColumnOf(header.at(column), m_goods, &number);
            // The record number is reported through the flag, as it has no goods column. For the
            // other keys the test for >= 0 keeps a header that names no goods field from matching
            // a table that lacks the key's column, where both sides would be -1.
            if (key == Key::Number ? number : goodsColumn >= 0 && goodsColumn == keyGoodsColumn(m_goods, key))
                m_mapping.keyColumn = column;
        }
        // A field cannot be both key and target. Going from barcode to name drops a column chosen
        // for the name, while the barcode gets a row among the fields again, with nothing chosen.
        m_mapping.fields.remove(keyGoodsColumn(m_goods, key));
        showMapping();
        recompute();
    });
    // Generic in widget and signal, since combo boxes, the spin box and the check box share no
    // common change signal. The add-new box is no part of the mapping; recompute() reads it
    // directly.
    const auto recomputeOn = [this](auto *widget, auto signal) {
        connect(widget, signal, this, [this] {
            if (m_updating)
                return;
            takeMapping();
            recompute();
        });
    };
    recomputeOn(m_keyColumn, qOverload<int>(&QComboBox::currentIndexChanged));
    recomputeOn(m_markup, qOverload<double>(&QDoubleSpinBox::valueChanged));
    recomputeOn(m_round, qOverload<int>(&QComboBox::currentIndexChanged));
    recomputeOn(m_addNew, &QCheckBox::toggled);
}

// Checks everything that could make the dialog useless before it is built: a running operation, an
// empty goods table, no file chosen. Should several models call themselves commodity tables, the
// last one is used.
void PriceListDialog::offer(QWidget *parent, const QVector<AbstractTableModel *> &models, bool busy)
{
    const QString title = tr("Прайс-лист");
    if (busy) {
        MessageBoxes::show(parent, QMessageBox::Information, title,
                           tr("Дождитесь окончания текущей операции с ККТ."));
        return;
    }
    AbstractTableModel *goods = nullptr;
    for (AbstractTableModel *model : models) {
        if (model->isCommodityTable())
            goods = model;
    }
    if (!goods || goods->rowCount() == 0) {
        MessageBoxes::show(parent, QMessageBox::Information, title,
                           tr("Таблица товаров пуста. Прочитайте её из ККТ или откройте файл базы товаров, "
                              "затем сверьте с ней прайс-лист."));
        return;
    }
    const QString path =
        FileDialogs::getOpenFileName(parent, tr("Открыть прайс-лист"), FileDialogs::startFolder(),
                                     tr("Прайс-листы (*.csv *.txt *.tsv *.xlsx *.ods);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    FileDialogs::rememberFolder(path);
    PriceListDialog dialog(goods, parent);
    // Read before the dialog is shown, so a file that cannot be read gives just a message and no
    // empty dialog.
    if (!dialog.load(path)) {
        MessageBoxes::show(parent, QMessageBox::Warning, title, dialog.m_file.error);
        return;
    }
    // The result is not needed: by the time the dialog is accepted, apply() has already changed
    // the model.
    dialog.exec();
}

// Starts in the folder of the present file. After a failed read the dialog stays open for another
// choice, but the former list is gone, because load() has replaced the path and reread() has
// emptied the preview.
void PriceListDialog::chooseFile()
{
    const QString path =
        FileDialogs::getOpenFileName(this, tr("Открыть прайс-лист"), QFileInfo(m_path).absolutePath(),
                                     tr("Прайс-листы (*.csv *.txt *.tsv *.xlsx *.ods);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    FileDialogs::rememberFolder(path);
    if (!load(path))
        MessageBoxes::show(this, QMessageBox::Warning, windowTitle(), m_file.error);
}

// Encoding, separator and sheet were chosen for the former file, so they go back to their
// defaults. This is done under m_updating, otherwise each reset could read the file once more; the
// single reread() at the end does it. Returns whether the file could be read, with the reason in
// m_file.error.
bool PriceListDialog::load(const QString &path)
{
    m_path = path;
    m_fileEdit->setText(QDir::toNativeSeparators(path));
    setWindowTitle(tr("Прайс-лист — %1").arg(QFileInfo(path).fileName()));
    m_updating = true;
    m_encoding->setCurrentIndex(0);
    m_separator->setCurrentIndex(0);
    m_sheet->clear();
    m_updating = false;
    reread();
    return m_file.ok;
}

// Reads m_path with the options now in the boxes and rebuilds all that depends on the contents.
// Called for a new file and for a change of encoding, separator or sheet.
void PriceListDialog::reread()
{
    PriceListFile::Options options;
    options.encoding = PriceListCsv::Encoding(m_encoding->currentData().toInt());
    const QString separator = m_separator->currentData().toString();
    options.separator = separator.isEmpty() ? QChar() : separator.at(0);
    // No sheet chosen yet: the first that holds a price list.
    options.sheet = m_sheet->count() > 0 ? m_sheet->currentIndex() : -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_file = PriceListFile::read(m_path, options);
    QApplication::restoreOverrideCursor();

    m_updating = true;
    const bool text = m_file.kind == PriceListFile::Kind::Text;
    // Encoding and separator matter for text files only, and the sheet only where there is more
    // than one.
    m_encoding->setEnabled(m_file.ok && text);
    m_separator->setEnabled(m_file.ok && text);
    m_sheet->setEnabled(m_file.ok && m_file.sheetNames.size() > 1);
    // Filled after load() has emptied the box, and left alone when the same file is read for
    // another sheet. With three sheets the first read passes -1 and adds three names; choosing the
    // third then passes 2, and the counts agree.
    if (m_sheet->count() != m_file.sheetNames.size()) {
        m_sheet->clear();
        m_sheet->addItems(m_file.sheetNames);
    }
    m_sheet->setCurrentIndex(m_file.sheetIndex);
    m_updating = false;

    if (!m_file.ok) {
        // Mapping and preview are emptied together with the tree, so that nothing of the former
        // file can still be applied.
        m_mapping = PriceListMapping();
        showMapping();
        m_preview = PriceListPreview();
        m_tree->show(nullptr, m_preview);
        m_summary->setText(m_file.error);
        m_applyButton->setEnabled(false);
        return;
    }
    // The guess has to come first: recall() is given the header of the row that the guess found.
    m_mapping = PriceListMapping::guess(m_file.sheet, m_goods);
    m_mapping.recall(*SettingsStore::open(), PriceListMapping::headerOf(m_file.sheet, m_mapping.headerRow),
                     m_file.sheet.columnCount(), m_goods);
    showMapping();
    recompute();
}

// Numbers columns from 1 for the user, so column 0 with the title "Цена" reads "1. Цена".
QString PriceListDialog::columnChoiceText(int column) const
{
    const QStringList header = PriceListMapping::headerOf(m_file.sheet, m_mapping.headerRow);
    return tr("%1. %2").arg(column + 1).arg(PriceListMapping::columnTitle(header, column));
}

void PriceListDialog::fillColumnChoices()
{
    // Restores the former value instead of clearing it, because showMapping() calls this with the
    // flag already set, while the header row handler calls it with the flag clear.
    const bool was = m_updating;
    m_updating = true;
    const int columns = m_file.sheet.columnCount();
    const auto fill = [&](QComboBox *box, int selected) {
        box->clear();
        box->addItem(tr("— не брать —"), -1);
        for (int column = 0; column < columns; ++column)
            box->addItem(columnChoiceText(column), column);
        // A selection of -1 finds the first entry by its data. A column that the file does not
        // have makes findData() return -1, which also ends at the first entry.
        box->setCurrentIndex(qMax(0, box->findData(selected)));
    };
    fill(m_keyColumn, m_mapping.keyColumn);
    // Only the wording differs for the key: the data stays -1, which recompute() takes as no key
    // column chosen.
    m_keyColumn->setItemText(0, tr("— не выбран —"));
    for (int row = 0; row < m_fieldColumns.size(); ++row)
        fill(m_fieldBoxes.at(row), m_mapping.fields.value(m_fieldColumns.at(row), -1));
    m_updating = was;
}

// Clears and fills the box without setting m_updating itself; the caller must have set it, or the
// handler of the header row would run in between.
void PriceListDialog::fillHeaderChoices()
{
    // The first rows as the file shows them, by their lines.
    m_headerRow->clear();
    m_headerRow->addItem(tr("нет заголовка"), -1);
    const PriceListSheet &sheet = m_file.sheet;
    for (int row = 0; row < sheet.rows.size() && row < PriceListLimits::headerSearchRows; ++row) {
        QStringList cells;
        for (const QString &cell : sheet.rows.at(row)) {
            // Empty cells are left out and runs of white space are joined, so that a sparse row
            // still gives a readable entry.
            if (!cell.trimmed().isEmpty())
                cells << cell.simplified();
        }
        QString text = cells.join(QStringLiteral(" | "));
        if (text.size() > 60)
            text = text.left(60) + QStringLiteral("…");
        m_headerRow->addItem(tr("строка %1: %2").arg(sheet.lines.value(row, row + 1)).arg(text), row);
    }
    // A header row of -1, or one beyond the rows listed, selects the entry for no header.
    m_headerRow->setCurrentIndex(qMax(0, m_headerRow->findData(m_mapping.headerRow)));
}

// Puts m_mapping into the widgets and makes the field rows again, as the set of fields depends on
// the key. Leaves m_updating clear whatever it was before, so it must not be called from within a
// section that still needs the flag.
void PriceListDialog::showMapping()
{
    m_updating = true;
    fillHeaderChoices();
    m_keyKind->setCurrentIndex(m_keyKind->findData(int(m_mapping.key)));
    m_markup->setValue(m_mapping.markupPercent);
    m_round->setCurrentIndex(qMax(0, m_round->findData(m_mapping.roundKopecks)));

    // The goods fields a list may set: price and name first, then the others
    // in the table's order; the key's own field is found by it, not set.
    const ViewDescription view = m_goods->viewDescription();
    // With six columns, price in 3 and name in 1, the order is 3, 1, 0, 2, 4, 5; if the name is
    // the key, 3, 0, 2, 4, 5 remain.
    m_fieldColumns.clear();
    for (int column : {view.priceColumn, view.nameColumn}) {
        if (column >= 0)
            m_fieldColumns << column;
    }
    for (int column = 0; column < m_goods->columnCount(); ++column) {
        if (!m_fieldColumns.contains(column))
            m_fieldColumns << column;
    }
    m_fieldColumns.removeAll(keyGoodsColumn(m_goods, m_mapping.key));
    // removeRow() deletes the label and the box of the row, so the pointers in m_fieldBoxes are
    // dead from here until the list is cleared.
    while (m_fieldsForm->rowCount() > 0)
        m_fieldsForm->removeRow(0);
    m_fieldBoxes.clear();
    for (int column : qAsConst(m_fieldColumns)) {
        const QString title = m_goods->headerData(column, Qt::Horizontal).toString();
        auto *label = new QLabel(tr("%1:").arg(title));
        label->setWordWrap(true);
        auto *box = new QComboBox;
        box->setMinimumContentsLength(12);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setAccessibleName(title);
        // Must not call showMapping(): that would delete this box while its own signal is still
        // being handled.
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
            if (m_updating)
                return;
            takeMapping();
            recompute();
        });
        m_fieldsForm->addRow(label, box);
        // Entry for entry in step with m_fieldColumns; fillColumnChoices() and takeMapping() pair
        // the two lists by index.
        m_fieldBoxes << box;
    }
    // Needs the new boxes, and has to run before the flag is cleared, because filling them changes
    // their current index.
    fillColumnChoices();
    m_updating = false;
}

// The reverse of showMapping(): reads the widgets back into m_mapping. The name column has no
// widget of its own and keeps its value.
void PriceListDialog::takeMapping()
{
    m_mapping.headerRow = m_headerRow->currentData().toInt();
    m_mapping.key = Key(m_keyKind->currentData().toInt());
    m_mapping.keyColumn = m_keyColumn->currentData().toInt();
    // Maps goods column to file column. Fields without a choice are left out instead of stored as
    // -1, so an empty map means that nothing was chosen.
    m_mapping.fields.clear();
    for (int row = 0; row < m_fieldColumns.size(); ++row) {
        const int column = m_fieldBoxes.at(row)->currentData().toInt();
        if (column >= 0)
            m_mapping.fields.insert(m_fieldColumns.at(row), column);
    }
    m_mapping.markupPercent = m_markup->value();
    m_mapping.roundKopecks = m_round->currentData().toInt();
}

// Compares the list with the goods table and shows the result; the model itself is changed only in
// apply(). To be called after each change of m_mapping or of the add-new box, since apply() uses
// the preview as it was last computed.
void PriceListDialog::recompute()
{
    // The error text set by reread() has to stay in the summary.
    if (!m_file.ok)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_preview = PriceListComparison::compute(m_goods, m_file.sheet, m_mapping, {m_addNew->isChecked()});
    m_tree->show(m_goods, m_preview);
    QApplication::restoreOverrideCursor();

    QString text;
    // One hint at a time, the key first: without it no goods can be found, whatever fields are
    // chosen.
    if (m_mapping.keyColumn < 0)
        text = tr("Выберите столбец, по которому искать товары.");
    else if (m_mapping.fields.isEmpty())
        text = tr("Выберите столбцы прайс-листа для цены и других полей товаров.");
    else {
        QString changed = QString::number(m_preview.changes.size());
        // The count of new names is added only if the preview has a name column: 12 changes with 3
        // new names read "12 (названий: 3)".
        if (m_preview.nameColumn >= 0)
            changed = tr("%1 (названий: %2)").arg(changed).arg(m_preview.renamedRows());
        text = tr("Строк прайс-листа: %1. Изменятся товаров: %2, новых: %3, без изменений: %4.")
                   .arg(m_preview.fileRows)
                   .arg(changed)
                   .arg(m_preview.additions.size())
                   .arg(m_preview.same.size());
        if (m_preview.incomplete > 0)
            text +=
                QLatin1Char(' ') + tr("Без названия или цены не добавятся: %1.").arg(m_preview.incomplete);
        text += QLatin1Char(' ') +
                tr("Изменения попадут в таблицу товаров; в ККТ их запишет команда «Записать».");
    }
    m_summary->setText(text);
    m_applyButton->setEnabled(m_preview.changedRows() > 0);
}

void PriceListDialog::apply()
{
    // An empty preview, as after a failed read, must not touch the model or the stored mapping.
    if (m_preview.changedRows() == 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QVector<BlockEdit::Refusal> refused = PriceListApply::apply(m_goods, m_preview);
    QApplication::restoreOverrideCursor();
    // The same supplier's next list maps itself.
    m_mapping.remember(*SettingsStore::open(), PriceListMapping::headerOf(m_file.sheet, m_mapping.headerRow),
                       m_goods);
    if (!refused.isEmpty())
        MessageBoxes::show(this, QMessageBox::Warning, windowTitle(), BlockEdit::report(m_goods, refused));
    // Closes even after refusals: the model has been worked on by now, and the user has been told
    // which values it did not take.
    accept();
}
