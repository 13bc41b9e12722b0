/*
 * Searches a table's cells, moves the grid's current cell between matches and hides the rows that
 * do not match. Typed text goes to TableSearch, which gives for each table row a mask of matching
 * columns; findNext() walks these masks in the order of the rows shown, and applyFilters() turns
 * them into the proxy's row filter. A filter on text that is still being sought is marked pending
 * and applied by searchFinished(). Rows of the view and of the table differ under a sort or
 * filter, so sourceRow() translates before the search or the table is asked. showCount() builds
 * the status line from the count and the two notes.
 */
#include "grid/findbar.h"

#include "grid/tableview.h"

#include "core/search/tablefilterproxy.h"
#include "core/search/tablesearch.h"
#include "core/table/abstracttablemodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool isEnterKey(const QKeyEvent *event)
{
    // Key_Return is the main key, Key_Enter the one on the numeric keypad.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Compared with '0' to '9' directly, since QChar::isDigit() would also accept the digits
        // of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QToolButton *toolButton(const QString &text, const QString &toolTip, bool checkable, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    // The grid keeps the focus when the user clicks here.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The cells show prices as the locale writes them («1 234,50»), the tables
// hold them as "1234.50": a number typed as shown is sought as held too
// (beside the text as typed, which a name such as «Молоко 2,5%» holds).
// Only a text that is a number with a decimal comma has that second form.
QString heldNumber(const QString &typed)
{
    // The first form takes grouped thousands and may end at the comma: «1 234,50» or "5,". The
    // second takes ungrouped digits, "1234,5" or ",5". Wrong grouping such as "12 34,5" fits
    // neither, nor does a comma alone.
    static const QRegularExpression number(
        QStringLiteral("^\\d{1,3}(?:[ \\x{00A0}\\x{202F}]\\d{3})*,\\d*$|^\\d*,\\d+$"));
    if (QLocale().decimalPoint() != QLatin1Char(',') || !number.match(typed).hasMatch())
        return QString();
    QString held = typed;
    // «1 234,50» loses its group separator, an ordinary, no-break or narrow no-break space, and
    // then becomes "1234.50".
    held.remove(QRegularExpression(QStringLiteral("[ \\x{00A0}\\x{202F}]")));
    held.replace(QLatin1Char(','), QLatin1Char('.'));
    return held;
}

} // namespace

FindBar::FindBar(TableView *view, QWidget *parent)
    : QWidget(parent), m_view(view), m_search(new TableSearch(view->tableModel(), this))
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    m_firstRow = new QHBoxLayout;
    m_secondRow = new QHBoxLayout;
    for (QHBoxLayout *row : {m_firstRow, m_secondRow}) {
        row->setSpacing(4);
        rows->addLayout(row);
    }

    m_text = new QLineEdit(this);
    m_text->setPlaceholderText(tr("Найти"));
    m_text->setClearButtonEnabled(true);
    m_text->setToolTip(tr("Текст в ячейках, без учёта регистра. Enter — следующая, Shift+Enter — предыдущая; "
                          "штрихкод и Enter — строка с этим штрихкодом"));
    // Fixed: the field stays put whatever the bar says beside it.
    m_text->setFixedWidth(fontMetrics().averageCharWidth() * 24);
    m_text->installEventFilter(this);
    m_firstRow->addWidget(m_text);

    m_column = new QComboBox(this);
    m_column->setToolTip(tr("Где искать"));
    // The item's data is the table column, or -1 for all of them; columnMask() relies on this.
    m_column->addItem(tr("Все столбцы"), -1);
    if (QAbstractItemModel *table = view->tableModel()) {
        // Only the first 64 columns are offered, because a column is one bit of a quint64 mask.
        for (int column = 0; column < qMin(table->columnCount(), 64); ++column)
            m_column->addItem(table->headerData(column, Qt::Horizontal).toString(), column);
    }
    m_column->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_column->setMinimumContentsLength(12);
    m_firstRow->addWidget(m_column);

    m_previous = toolButton(QStringLiteral("▲"), tr("Предыдущее совпадение (Shift+F3)"), false, this);
    m_next = toolButton(QStringLiteral("▼"), tr("Следующее совпадение (F3)"), false, this);
    m_firstRow->addWidget(m_previous);
    m_firstRow->addWidget(m_next);

    // Takes the room left and asks for none: a long message never squeezes the controls.
    m_status = new QLabel(this);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setMinimumWidth(fontMetrics().horizontalAdvance(tr("Совпадений: 1 000 000")));
    m_firstRow->addWidget(m_status, 1);

    m_filter = toolButton(tr("Фильтр"), tr("Показывать только строки с найденным текстом"), true, this);
    m_changedOnly =
        toolButton(tr("Только изменённые"), tr("Показывать только строки, не записанные в ККТ"), true, this);
    m_invalidOnly =
        toolButton(tr("Только с ошибками"), tr("Показывать только строки с ошибками"), true, this);
    m_recordLabel = new QLabel(tr("Запись №"), this);
    m_record = new QLineEdit(this);
    // At most nine digits, so the number always fits the conversion in eventFilter().
    m_record->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), this));
    m_record->setToolTip(tr("Номер записи и Enter — перейти к ней (Ctrl+G)"));
    m_record->setFixedWidth(fontMetrics().averageCharWidth() * 10);
    m_record->installEventFilter(this);

    m_close = toolButton(QStringLiteral("✕"), tr("Закрыть (Esc); фильтры снимаются"), false, this);
    arrange(false);
    // The bar's width is the room it is given, not what one row asks for:
    // given less, it takes a second row (resizeEvent).
    setMinimumWidth(1);

    connect(m_text, &QLineEdit::textChanged, this, &FindBar::textEdited);
    // The search covers all columns at once, so another column only needs a new count and, with
    // the text filter on, a new row filter.
    connect(m_column, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        showCount();
        if (m_filter->isChecked())
            filtersChanged();
    });
    connect(m_previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { findNext(false); });
    for (QToolButton *button : {m_filter, m_changedOnly, m_invalidOnly})
        connect(button, &QToolButton::toggled, this, &FindBar::filtersChanged);
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeBar);
    connect(m_search, &TableSearch::finished, this, &FindBar::searchFinished);
    hide();
}

// The filters and the record field follow the search in one row where the
// bar is wide enough, in a second row below it where it is not.
void FindBar::arrange(bool twoRows)
{
    // Without the second test the first call would do nothing: m_twoRows starts as false, and it
    // is only m_close not yet being in the row that shows nothing has been laid out.
    if (twoRows == m_twoRows && m_firstRow->indexOf(m_close) >= 0)
        return;
    m_twoRows = twoRows;
    const QList<QWidget *> moving{m_filter, m_changedOnly, m_invalidOnly, m_recordLabel, m_record};
    for (QWidget *widget : moving) {
        m_firstRow->removeWidget(widget);
        m_secondRow->removeWidget(widget);
    }
    m_firstRow->removeWidget(m_close);
    // With the widgets removed, only spacing and stretch items remain here. Left in place, they
    // would pile up with each switch.
    while (QLayoutItem *item = m_secondRow->takeAt(0))
        delete item;
    // Counted downwards, so that taking an item does not shift those still to be looked at.
    for (int i = m_firstRow->count() - 1; i >= 0; --i) {
        if (m_firstRow->itemAt(i)->spacerItem())
            delete m_firstRow->takeAt(i);
    }
    QHBoxLayout *row = twoRows ? m_secondRow : m_firstRow;
    for (QWidget *widget : moving) {
        if (widget == m_recordLabel)
            row->addSpacing(8);
        row->addWidget(widget);
    }
    if (twoRows)
        m_secondRow->addStretch(1);
    // Added last, so the close button ends the first row in both layouts.
    m_firstRow->addWidget(m_close);
}

int FindBar::oneRowWidth() const
{
    // The status label counts with its minimum width only, since its Ignored policy makes its size
    // hint meaningless here.
    int width = m_status->minimumWidth();
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_text, m_column, m_previous, m_next, m_filter, m_changedOnly,
                                          m_invalidOnly, m_recordLabel, m_record, m_close}) {
        // A field of fixed width takes that, whatever it would like.
        const bool fixed = widget->minimumWidth() == widget->maximumWidth();
        // The label and ten widgets make eleven items with ten gaps, so one spacing is added for
        // each widget: 40 pixels at a spacing of 4.
        width += (fixed ? widget->minimumWidth() : widget->sizeHint().width()) + m_firstRow->spacing();
    }
    const QMargins margins = layout()->contentsMargins();
    // The 8 is the spacing arrange() puts before the record label; change both together.
    return width + 8 + margins.left() + margins.right();
}

void FindBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // oneRowWidth() measures all the controls wherever they now stand, so the answer does not
    // depend on the present layout and the bar cannot flip back and forth at one width.
    arrange(width() < oneRowWidth());
}

void FindBar::openFind()
{
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void FindBar::openGoTo()
{
    show();
    m_record->setFocus(Qt::ShortcutFocusReason);
    m_record->selectAll();
}

QString FindBar::statusText() const
{
    return m_status->text();
}

quint64 FindBar::columnMask() const
{
    const int column = m_column->currentData().toInt();
    // Column 3 gives 1 << 3, that is 8. The shift stays below 64 because the constructor lists no
    // more columns than that.
    return column < 0 ? TableSearch::allColumns : quint64(1) << column;
}

void FindBar::textEdited()
{
    m_note.clear();
    m_recordNote.clear();
    // The second argument is empty unless the text is a number with a decimal comma.
    m_search->setText(m_text->text(), heldNumber(m_text->text()));
    // The rows stay as they are until searchFinished(), so the grid is not filtered by an
    // unfinished search.
    if (m_filter->isChecked())
        m_filtersPending = true;
    showCount();
}

void FindBar::searchFinished()
{
    showCount();
    if (m_filtersPending)
        applyFilters();
}

void FindBar::showCount()
{
    QString text;
    if (m_search->text().isEmpty())
        text.clear();
    else if (!m_search->isReady())
        text = tr("Поиск…");
    else if (const int n = m_search->cellCount(columnMask()))
        text = tr("Совпадений: %1").arg(QLocale().toString(n));
    else
        text = tr("Не найдено");
    // After a wrapped search this reads, for example, «Поиск продолжен с начала. Совпадений: 12».
    if (!m_note.isEmpty())
        text = text.isEmpty() ? m_note : m_note + QStringLiteral(". ") + text;
    // What became of a record asked for is the whole answer.
    if (!m_recordNote.isEmpty())
        text = m_recordNote;
    m_status->setText(text);
    m_status->setToolTip(text);
}

void FindBar::filtersChanged()
{
    m_note.clear();
    m_recordNote.clear();
    m_filtersPending = true;
    // Without the text filter the search result is not needed, so the other two filters take
    // effect at once, even during a search.
    if (!m_filter->isChecked() || m_search->isReady())
        applyFilters();
    else
        showCount();
}

void FindBar::reapply()
{
    m_filtersPending = true;
    // Unlike filtersChanged(), this keeps the notes, and an empty text is never waited for.
    const bool waitForText = m_filter->isChecked() && !m_search->text().isEmpty() && !m_search->isReady();
    if (!waitForText)
        applyFilters();
}

void FindBar::applyFilters()
{
    m_filtersPending = false;
    TableFilterProxy *proxy = m_view ? m_view->filterProxy() : nullptr;
    AbstractTableModel *table = m_view ? m_view->tableModel() : nullptr;
    if (!proxy || !table)
        return;
    // The filter button alone hides nothing: with an empty text it counts as off.
    const bool byText = m_filter->isChecked() && !m_search->text().isEmpty();
    const bool changed = m_changedOnly->isChecked();
    const bool invalid = m_invalidOnly->isChecked();
    if (!byText && !changed && !invalid) {
        // An empty function lifts the filter.
        proxy->setRowFilter({});
    } else {
        const quint64 columns = columnMask();
        TableSearch *search = m_search;
        // The switches and the column mask are captured as they are now, so a later change needs
        // applyFilters() again. The row passed in is a table row, which is what columnsOf(),
        // isRowChanged() and isRowInvalid() take.
        proxy->setRowFilter([=](int row) {
            return (!byText || (search->columnsOf(row) & columns)) &&
                   (!changed || table->isRowChanged(row)) && (!invalid || table->isRowInvalid(row));
        });
    }
    proxy->apply();
}

// Returns false whenever the text search should take over: the text is not all digits, no such
// barcode exists, the cell is already current, or the view cannot go to it.
bool FindBar::jumpToBarcode()
{
    AbstractTableModel *table = m_view ? m_view->tableModel() : nullptr;
    const QString text = m_text->text();
    if (!table || !isDigits(text))
        return false;
    const QModelIndex cell = table->barcodeCell(text);
    if (!cell.isValid())
        return false;
    // Enter again on that cell finds on (a barcode that occurs twice).
    const QModelIndex current = m_view->currentIndex();
    const TableFilterProxy *proxy = m_view->filterProxy();
    if (current.isValid() && proxy && proxy->sourceRow(current.row()) == cell.row() &&
        current.column() == cell.column())
        return false;
    return m_view->goToTableCell(cell.row(), cell.column());
}

bool FindBar::findNext(bool backward)
{
    if (!m_view || !m_view->filterProxy() || m_search->text().isEmpty())
        return false;
    m_note.clear();
    m_recordNote.clear();
    // Before the search: a scanner's Enter comes straight after the digits,
    // and the barcode alone is found at once.
    if (!backward && jumpToBarcode()) {
        // The next scan types over this one.
        m_text->selectAll();
        showCount();
        return true;
    }
    // Enter may come while the search is still running, and the loop below needs its masks. Should
    // this set off searchFinished(), pending filters can change the rows, so the row count and the
    // current cell are read only afterwards.
    m_search->finish();
    const TableFilterProxy *proxy = m_view->filterProxy();
    const int rows = proxy->rowCount();
    const int columns = qMin(proxy->columnCount(), 64);
    const quint64 wanted = columnMask();
    const QModelIndex current = m_view->currentIndex();
    const int step = backward ? -1 : 1;
    // From the cell after (before) the current one round to it again: the
    // current row is visited first for the cells past the current one, last
    // for all of them. Without a current cell the search starts at an end.
    int row = current.isValid() ? current.row() : (backward ? 0 : rows - 1);
    const int startColumn = current.isValid() ? current.column() : (backward ? 0 : columns - 1);
    bool wrapped = false;
    // With 3 rows and the current cell in row 1, column 2, a forward search visits row 1 from
    // column 3, then rows 2 and 0, then row 1 from column 0. That is rows + 1 visits, hence the
    // "<=". The test of `rows` keeps an empty table, where `row` may be -1, out of the loop.
    for (int visited = 0; rows > 0 && visited <= rows; ++visited) {
        const quint64 mask = m_search->columnsOf(proxy->sourceRow(row)) & wanted;
        // Without a current cell this lies just outside the columns on the first visit, so that
        // row is passed over and the search moves on to the first row, or the last one when going
        // backward.
        const int first = visited == 0 ? startColumn + step : (backward ? columns - 1 : 0);
        for (int c = first; mask && c >= 0 && c < columns; c += step) {
            if (mask & (quint64(1) << c)) {
                m_view->goToTableCell(proxy->sourceRow(row), c);
                // A search without a current cell starts by stepping round the end, which is no
                // wrap the user should hear of.
                if (wrapped && current.isValid())
                    m_note = backward ? tr("Поиск продолжен с конца") : tr("Поиск продолжен с начала");
                showCount();
                return true;
            }
        }
        row += step;
        if (row < 0 || row >= rows) {
            row = backward ? rows - 1 : 0;
            wrapped = true;
        }
    }
    showCount();
    return false;
}

bool FindBar::goToRecord(qint64 number)
{
    AbstractTableModel *table = m_view ? m_view->tableModel() : nullptr;
    if (!table)
        return false;
    const QString wanted = QString::number(number);
    // Records are numbered from 1 in the table's order as a rule; the vertical
    // header is the authority.
    int found = -1;
    const int rows = table->rowCount();
    // Record 5 is looked for in row 4 first, and the whole header is read only if that row says
    // otherwise. The range test comes first, so the cast to int cannot overflow.
    if (number >= 1 && number <= rows &&
        table->headerData(int(number - 1), Qt::Vertical).toString() == wanted) {
        found = int(number - 1);
    } else {
        for (int row = 0; row < rows && found < 0; ++row) {
            if (table->headerData(row, Qt::Vertical).toString() == wanted)
                found = row;
        }
    }
    m_note.clear();
    m_recordNote.clear();
    if (found < 0) {
        m_recordNote = tr("Записи № %1 в таблице нет").arg(number);
    } else if (!m_view->goToTableCell(found, qMax(0, m_view->currentIndex().column()))) {
        m_recordNote = tr("Запись № %1 скрыта фильтром").arg(number);
        // The record exists but was not reached, so the caller must get false.
        found = -1;
    } else {
        // Only a successful jump moves the focus; after a failure the user can correct the number
        // at once.
        m_view->setFocus(Qt::OtherFocusReason);
    }
    showCount();
    return found >= 0;
}

void FindBar::closeBar()
{
    hide();
    m_note.clear();
    m_recordNote.clear();
    // Read before the buttons are released below, which would lose the answer.
    const bool filtered = m_filter->isChecked() || m_changedOnly->isChecked() || m_invalidOnly->isChecked();
    for (QToolButton *button : {m_filter, m_changedOnly, m_invalidOnly}) {
        // Unblocked, each button released would run filtersChanged() and filter the rows again;
        // one applyFilters() below serves all three.
        const QSignalBlocker blocker(button);
        button->setChecked(false);
    }
    if (filtered)
        applyFilters();
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_text && isEnterKey(key)) {
            findNext(key->modifiers() & Qt::ShiftModifier);
            // Enter is consumed whether or not anything was found, so it does not travel on to a
            // parent.
            return true;
        }
        if (watched == m_record && isEnterKey(key)) {
            bool ok = false;
            const qint64 number = m_record->text().toLongLong(&ok);
            // An empty field fails the conversion and does nothing.
            if (ok)
                goToRecord(number);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    // Keys come here when the focused field leaves them unhandled. Escape with a modifier is
    // passed on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeBar();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
