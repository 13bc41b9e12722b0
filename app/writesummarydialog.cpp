/*
 * Turns a summary of pending changes into a tree of sections, one for each kind of finding in each
 * table, and records what the user decides about the write. The helpers at the top make the
 * wording and pick the entries, and both the dialog and its plain text form use them, so the two
 * agree. The outcome travels in `chosen`, not in the dialog's result code: it starts as Cancel,
 * and is set just before the dialog closes when the user writes or picks an entry. ask() is the
 * way in, and reads it once the dialog is done.
 */
#include "app/writesummarydialog.h"

#include "grid/messageboxes.h"

#include "core/tasks/writesummary.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Returns a reference so that setTestHandler() can assign through it. The function starts out
// empty, which ask() tests as "no hook".
std::function<void(WriteSummaryDialog &)> &testHandler()
{
    static std::function<void(WriteSummaryDialog &)> handler;
    return handler;
}

// The entry's place, on its tree item; section items carry none.
constexpr int TableRole = Qt::UserRole;
// Also the mark of an entry: activate() and the Enter handling test whether this role is valid,
// not its value, so row 0 counts as an entry and a section title does not.
constexpr int RowRole = Qt::UserRole + 1;
constexpr int ColumnRole = Qt::UserRole + 2;
constexpr int DetailRole = Qt::UserRole + 3;

// The values index titles[] in sectionTitle(), so a new kind needs its title at the same position
// there, and a case in both switches below.
enum Section { InvalidRows, RepeatedBarcodes, ClearedRows, ChangedRows };
constexpr Section sections[] = {InvalidRows, RepeatedBarcodes, ClearedRows, ChangedRows};

// Free functions have no tr(). The context is the class name, so these strings are looked up
// together with the dialog's own.
QString trc(const char *text)
{
    return QCoreApplication::translate("WriteSummaryDialog", text);
}

// Tables with nothing to write are left out; if that is all of them, the heading stands alone.
QString countsText(const WriteSummary &summary)
{
    const QLocale locale;
    QStringList lines{trc("Будут записаны изменённые строки:")};
    for (const WriteSummary::Table &table : summary.tables()) {
        if (table.rowsToWrite > 0)
            lines << trc("«%1» — %2").arg(table.name, locale.toString(table.rowsToWrite));
    }
    return lines.join(QLatin1Char('\n'));
}

// Up to three lines, one for each kind of finding present. An empty result means no advice: fill()
// then hides the label and text() skips the paragraph.
QString adviceText(const WriteSummary &summary)
{
    QStringList lines;
    if (summary.hasInvalidRows())
        lines << trc("В строках с ошибками есть значения, которые ККТ не примет: исправьте их до записи.");
    if (summary.repeatedBarcodeTotal() > 0)
        lines << trc("Одинаковый штрихкод у нескольких товаров — обычно ошибка: проверьте эти строки.");
    if (summary.clearedRowTotal() > 0)
        lines << trc("Очищаемые строки ККТ запишет пустыми: проверьте, что так и задумано.");
    return lines.join(QLatin1Char('\n'));
}

// The full count from the summary, which may exceed the number of entries listed. Zero makes
// fill() and text() skip the section for this table.
int sectionTotal(const WriteSummary::Table &table, Section section)
{
    switch (section) {
    case InvalidRows:
        return table.invalidRows;
    case RepeatedBarcodes:
        return table.repeatedBarcodes;
    case ClearedRows:
        return table.clearedRows;
    case ChangedRows:
        break;
    }
    return table.rowsToWrite;
}

// With 1200 changed rows and 500 of them listed, the title gives the total 1200 and adds that the
// first 500 are shown. One barcode shared by three rows gives a total of 1 with 3 listed, and no
// such addition.
QString sectionTitle(const WriteSummary::Table &table, Section section, int listed)
{
    const QLocale locale;
    const int total = sectionTotal(table, section);
    const char *const titles[] = {"«%1»: строки с ошибками — %2", "«%1»: одинаковые штрихкоды — %2",
                                  "«%1»: очищаемые строки — %2", "«%1»: изменённые строки — %2"};
    QString title = trc(titles[section]).arg(table.name, locale.toString(total));
    // Rows of the repeated barcodes may outnumber the barcodes: only a
    // shortened list of rows is said to be one.
    if (section != RepeatedBarcodes && listed < total)
        title += trc(" (показаны первые %1)").arg(locale.toString(listed));
    return title;
}

// Hands out a reference, so the result must not be used after `summary` is gone.
const QVector<WriteSummary::Entry> &sectionEntries(const WriteSummary &summary, Section section)
{
    switch (section) {
    case InvalidRows:
        return summary.invalidRows();
    case RepeatedBarcodes:
        return summary.repeatedBarcodeRows();
    case ClearedRows:
        return summary.clearedRows();
    case ChangedRows:
        break;
    }
    return summary.changedRows();
}

// Picks one table's entries, in the summary's order. `table` is the index into summary.tables(),
// the same number each entry carries.
QVector<WriteSummary::Entry> entriesOf(const WriteSummary &summary, Section section, int table)
{
    QVector<WriteSummary::Entry> result;
    for (const WriteSummary::Entry &entry : sectionEntries(summary, section)) {
        if (entry.table == table)
            result << entry;
    }
    return result;
}

// All values go into one arg() call, which replaces the placeholders in a single pass: a title
// that itself contains "%3" stays as it is. Chained calls would put the entry's text into it.
QString entryLine(const WriteSummary::Entry &entry)
{
    if (entry.title.isEmpty())
        return trc("Строка %1: %2").arg(entry.record, entry.text);
    return trc("Строка %1 «%2»: %3").arg(entry.record, entry.title, entry.text);
}

} // namespace

WriteSummaryDialog::WriteSummaryDialog(const WriteSummary &summary, QWidget *parent)
    : QDialog(parent), countsLabel(new QLabel(this)), adviceLabel(new QLabel(this)),
      entries(new QTreeWidget(this)), detailLabel(new QLabel(this))
{
    setWindowTitle(tr("Перед записью"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    adviceLabel->setWordWrap(true);
    adviceLabel->setObjectName(QStringLiteral("lbAdvice"));
    countsLabel->setObjectName(QStringLiteral("lbCounts"));

    entries->setObjectName(QStringLiteral("twEntries"));
    entries->setColumnCount(3);
    entries->setHeaderLabels({tr("Строка"), tr("Название"), tr("Что не так или что изменится")});
    entries->setRootIsDecorated(true);
    entries->setAlternatingRowColors(true);
    entries->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter sees the keys before the tree does, which eventFilter() needs to keep Enter from
    // the default button.
    entries->installEventFilter(this);
    // Section titles send this signal too; activate() ignores them.
    connect(entries, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { activate(item); });

    // The whole entry of the current line: a long reason does not fit its column.
    detailLabel->setObjectName(QStringLiteral("lbDetail"));
    detailLabel->setWordWrap(true);
    detailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for two lines is kept from the start, so moving between short and longer entries does
    // not shift the list above.
    detailLabel->setMinimumHeight(detailLabel->fontMetrics().lineSpacing() * 2);
    // Connected before the first entry is made current below, so that entry's text is shown at
    // once.
    connect(entries, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        detailLabel->setText(item ? item->data(0, DetailRole).toString() : QString());
    });

    auto *hint = new QLabel(
        tr("Двойной щелчок или Enter на строке списка отменяет запись и показывает эту строку в таблице."),
        this);
    hint->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    writeButton = buttons->addButton(tr("Записать"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    // The choice is stored before accept() closes the dialog, as the result code is not what ask()
    // reads.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        chosen = Choice{Choice::Write};
        accept();
    });
    // Nothing to store here: `chosen` is still Cancel, and Escape ends the same way.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(countsLabel);
    layout->addWidget(adviceLabel);
    layout->addWidget(entries, 1);
    layout->addWidget(detailLabel);
    layout->addWidget(hint);
    layout->addWidget(buttons);

    fill(summary);
    // Starts on the first entry, not on its section title. With no sections the tree has no top
    // item, and the detail text stays empty.
    if (QTreeWidgetItem *first = entries->topLevelItem(0))
        entries->setCurrentItem(first->child(0));

    // An invalid row is a value the device refuses or the write stops at:
    // Enter must not send it on. A repeated barcode the device takes, and it
    // may be meant, so there Enter writes.
    QPushButton *byDefault = summary.hasInvalidRows() ? cancelButton : writeButton;
    // Push buttons in a dialog are auto-default, and the focused one would take Enter. With that
    // off, Enter goes to `byDefault` even after Tab has moved the focus to the other button.
    writeButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    byDefault->setDefault(true);
    byDefault->setFocus();

    resize(900, 520);
}

// Appends to the tree without clearing it, so it is meant to run once, from the constructor.
void WriteSummaryDialog::fill(const WriteSummary &summary)
{
    countsLabel->setText(countsText(summary));
    adviceLabel->setText(adviceText(summary));
    adviceLabel->setVisible(!adviceLabel->text().isEmpty());

    // Kinds outside, tables inside: the invalid rows of all tables come before the first repeated
    // barcode of any.
    for (const Section section : sections) {
        for (int table = 0; table < summary.tables().size(); ++table) {
            const WriteSummary::Table &counts = summary.tables().at(table);
            if (sectionTotal(counts, section) == 0)
                continue;
            const QVector<WriteSummary::Entry> listed = entriesOf(summary, section, table);
            // Given the tree as parent, the item is added to it and owned by it at once. Spanning
            // and expanding act through the tree, so they would do nothing on an item not yet in
            // it.
            auto *top = new QTreeWidgetItem(entries);
            top->setText(0, sectionTitle(counts, section, listed.size()));
            top->setFirstColumnSpanned(true);
            QFont bold = top->font(0);
            bold.setBold(true);
            top->setFont(0, bold);
            for (const WriteSummary::Entry &entry : listed) {
                auto *item = new QTreeWidgetItem(top, {entry.record, entry.title, entry.text});
                item->setData(0, TableRole, entry.table);
                item->setData(0, RowRole, entry.row);
                item->setData(0, ColumnRole, entry.column);
                item->setData(0, DetailRole, entryLine(entry));
                item->setToolTip(1, entry.title);
                item->setToolTip(2, entry.text);
                item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
            }
            top->setExpanded(true);
        }
    }
    entries->header()->setStretchLastSection(true);
    entries->resizeColumnToContents(0);
    // A lower limit for the first column: if the heading is 50 pixels wide, the column gets at
    // least 98, however short the record numbers are.
    entries->setColumnWidth(
        0, qMax(entries->columnWidth(0), fontMetrics().horizontalAdvance(tr("Строка")) + 48));
    entries->setColumnWidth(1, 220);
}

// Closes with reject(), as a cancel does, because nothing is to be written. Only `chosen` tells
// the two apart.
void WriteSummaryDialog::activate(QTreeWidgetItem *item)
{
    // No item, or a section title: the dialog stays open.
    if (!item || !item->data(0, RowRole).isValid())
        return;
    chosen = Choice{Choice::ShowRow, item->data(0, TableRole).toInt(), item->data(0, RowRole).toInt(),
                    item->data(0, ColumnRole).toInt()};
    reject();
}

bool WriteSummaryDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the list picks its entry (or opens and closes a section); it
    // never reaches the default button.
    if (watched == entries && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key, Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QTreeWidgetItem *item = entries->currentItem();
            if (item && item->data(0, RowRole).isValid())
                activate(item);
            else if (item)
                item->setExpanded(!item->isExpanded());
            // Consumed even when the list has no current item; passed on, the key could reach the
            // dialog and press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Follows the order of fill(): the counts, the advice if any, then a block for each section, with
// a blank line between the parts.
QString WriteSummaryDialog::text(const WriteSummary &summary)
{
    QStringList parts{countsText(summary)};
    if (!adviceText(summary).isEmpty())
        parts << adviceText(summary);
    for (const Section section : sections) {
        for (int table = 0; table < summary.tables().size(); ++table) {
            const WriteSummary::Table &counts = summary.tables().at(table);
            if (sectionTotal(counts, section) == 0)
                continue;
            const QVector<WriteSummary::Entry> listed = entriesOf(summary, section, table);
            QStringList lines{sectionTitle(counts, section, listed.size())};
            for (const WriteSummary::Entry &entry : listed)
                lines << entryLine(entry);
            parts << lines.join(QLatin1Char('\n'));
        }
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Three ways to an answer, tried in this order: the test handler, the scripted message box, the
// modal dialog. The handler comes first, so it works while boxes are scripted too.
WriteSummaryDialog::Choice WriteSummaryDialog::ask(QWidget *parent, const WriteSummary &summary)
{
    if (testHandler()) {
        WriteSummaryDialog dialog(summary, parent);
        dialog.show();
        testHandler()(dialog);
        // show() does not block, so the handler has finished by now. A dialog still visible was
        // not answered and counts as Cancel.
        return dialog.isVisible() ? Choice{} : dialog.choice();
    }
    if (MessageBoxes::scripted()) {
        // Scripted boxes answer a summary with something to warn about;
        // tests of the plain one look at it through the test handler.
        if (!summary.hasWarnings() && summary.clearedRowTotal() == 0)
            return Choice{Choice::Write};
        // The default button follows the dialog's rule: Cancel with invalid rows, otherwise Save.
        const QMessageBox::StandardButton answer = MessageBoxes::show(
            parent, QMessageBox::Warning, tr("Перед записью"), text(summary),
            QMessageBox::Save | QMessageBox::Cancel,
            summary.hasInvalidRows() ? QMessageBox::Cancel : QMessageBox::Save, Qt::PlainText,
            {{QMessageBox::Save, tr("Записать")}, {QMessageBox::Cancel, tr("Отмена")}});
        return answer == QMessageBox::Save ? Choice{Choice::Write} : Choice{};
    }
    // exec()'s result is dropped: it is the same for a cancel and for a picked entry.
    WriteSummaryDialog dialog(summary, parent);
    dialog.exec();
    return dialog.choice();
}

void WriteSummaryDialog::setTestHandler(std::function<void(WriteSummaryDialog &)> act)
{
    testHandler() = std::move(act);
}
