/*
 * Brings the goods table of one connected cash register in line with a price list. The list file
 * becomes a sheet, the sheet and the options become a column mapping, and the sheet, the mapping
 * and the goods read from the device become a preview. That preview feeds the messages, the counts
 * and, outside a dry run, the edits that are then written. Device access and output go through the
 * Host callbacks. Trouble with single lines of the list does not stop the run; it only raises the
 * final code to Warnings.
 */
#include "cli/pricescommand.h"

#include "cli/clitext.h"
#include "core/prices/pricelistapply.h"
#include "core/prices/pricelistcomparison.h"
#include "core/prices/pricelistfile.h"
#include "core/prices/pricelistmapping.h"
#include "core/settings/settingsstore.h"
#include "core/table/abstracttablemodel.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// PricesCommand has no tr() of its own, so its methods use this one. The context string is part of
// the lookup key: changing it would lose the existing translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("PricesCommand", text);
}

// Exit codes, as CliCommand's.
enum { Success = 0, BadUsage = 2, Warnings = 3 };

// Lines of a group printed at most; the count says the rest.
constexpr int listed = 20;

} // namespace

PricesCommand::PricesCommand(const CliOptions &options, Host host)
    : m_options(options), m_host(std::move(host))
{
}

// A number within the sheet's width wins over a header. With 12 columns "5" is the fifth column,
// even if some header reads "5"; with 3 columns the same "5" is looked up as a header. The limit
// is the sheet's column count, not the header's size, so a column without a title can be named by
// its number.
int PricesCommand::columnOf(const QString &given, const QStringList &header, int columns,
                            const QString &option)
{
    bool number = false;
    const int n = given.toInt(&number);
    if (number && n >= 1 && n <= columns)
        return n - 1;
    // Both sides are normalized before they are compared, and the leftmost match wins. A text that
    // normalizes to nothing matches no column, so it cannot pick an untitled one.
    const QString wanted = PriceListMapping::normalized(given);
    for (int column = 0; column < header.size(); ++column) {
        if (!wanted.isEmpty() && PriceListMapping::normalized(header.at(column)) == wanted)
            return column;
    }
    m_host.fail(BadUsage,
                tr("В прайс-листе нет столбца «%1» (%2): укажите заголовок столбца или его номер от 1 "
                   "до %3.")
                    .arg(CliText::quoted(given), option)
                    .arg(columns));
    return -1;
}

// Builds the mapping in layers, each able to override the one before: the guess from the sheet,
// the remembered layout, then the options. It works on a local copy, and `out` is set only on
// success. Each failure has already been reported through the host when false is returned.
bool PricesCommand::mapping(const PriceListSheet &sheet, AbstractTableModel *goods, PriceListMapping *out)
{
    PriceListMapping m = PriceListMapping::guess(sheet, goods);
    const QStringList header = PriceListMapping::headerOf(sheet, m.headerRow);
    const int columns = sheet.columnCount();
    // What the window remembered for this layout of the list, then the options.
    m.recall(*SettingsStore::open(), header, columns, goods);
    const ViewDescription view = goods->viewDescription();
    // Any value other than "number" or "name" means a match by barcode.
    const QString match = m_options.match;
    const PriceListMapping::Key key = match == QLatin1String("number") ? PriceListMapping::Key::Number
                                      : match == QLatin1String("name") ? PriceListMapping::Key::Name
                                                                       : PriceListMapping::Key::Barcode;
    // The key column found so far is kept only if it was found for the kind of key now asked for.
    // Otherwise a column of, say, names would be searched for barcodes, so the headers are gone
    // through again from the left and the first fit is taken.
    if (m.key != key || m.keyColumn < 0) {
        m.key = key;
        m.keyColumn = -1;
        for (int column = 0; column < header.size() && m.keyColumn < 0; ++column) {
            bool number = false;
            const int goodsColumn = PriceListMapping::goodsColumnOf(header.at(column), goods, &number);
            // A number column is recognised by the flag goodsColumnOf sets, the other two kinds by
            // the goods column it returns.
            const bool fits = key == PriceListMapping::Key::Number    ? number
                              : key == PriceListMapping::Key::Barcode ? goodsColumn == goods->barcodeColumn()
                                                                      : goodsColumn == view.nameColumn;
            if (fits)
                m.keyColumn = column;
        }
    }
    if (m.keyColumn < 0) {
        m_host.fail(BadUsage,
                    tr("В прайс-листе не найден столбец «%1»: у него нет заголовка, по которому его "
                       "можно узнать.")
                        .arg(PriceListMapping::keyName(key)));
        return false;
    }
    // isNull() tells an option that was not given from one given as empty text; the latter still
    // goes to columnOf.
    if (!m_options.priceColumn.isNull()) {
        const int column = columnOf(m_options.priceColumn, header, columns, QStringLiteral("--price"));
        if (column < 0)
            return false;
        m.fields.insert(view.priceColumn, column);
    }
    // Names change only when asked for, whatever the window remembered.
    m.fields.remove(view.nameColumn);
    // This must follow the removal above, or the column just asked for would be dropped with the
    // remembered one. `fields` decides whether names are set; `nameColumn` only says where they
    // stand in the list.
    if (!m_options.nameColumn.isNull()) {
        const int column = columnOf(m_options.nameColumn, header, columns, QStringLiteral("--name"));
        if (column < 0)
            return false;
        m.fields.insert(view.nameColumn, column);
        m.nameColumn = column;
    }
    // The key's own field is found by it, not set from it.
    if (key == PriceListMapping::Key::Barcode)
        m.fields.remove(goods->barcodeColumn());
    // This holds even when --name was given: its column then stays in `nameColumn` but sets
    // nothing.
    if (key == PriceListMapping::Key::Name)
        m.fields.remove(view.nameColumn);
    // A markup of 0 and a rounding of 1 count as not given and leave the mapping's own values in
    // place.
    if (m_options.markup != 0)
        m.markupPercent = m_options.markup;
    if (m_options.roundKopecks != 1)
        m.roundKopecks = m_options.roundKopecks;
    // Checked after the removals above, since they can take away the last field and leave a key
    // with nothing to set.
    if (m.fields.isEmpty()) {
        m_host.fail(BadUsage, tr("В прайс-листе не найдено ни цены, ни других значений для товаров: укажите "
                                 "столбец цены (--price)."));
        return false;
    }
    QStringList taken;
    for (auto it = m.fields.cbegin(); it != m.fields.cend(); ++it)
        taken << tr("«%1» → «%2»")
                     .arg(CliText::quoted(PriceListMapping::columnTitle(header, it.value())),
                          goods->headerData(it.key(), Qt::Horizontal).toString());
    m_host.say(tr("Товары ищутся по столбцу «%1» (%2); значения: %3.")
                   .arg(CliText::quoted(PriceListMapping::columnTitle(header, m.keyColumn)),
                        PriceListMapping::keyName(key), taken.join(QStringLiteral(", "))));
    // Said only when a name column is known but unused, so that the user learns why the names in
    // the list had no effect.
    if (!m.fields.contains(view.nameColumn) && key != PriceListMapping::Key::Name && m.nameColumn >= 0)
        m_host.say(tr("Названия товаров не меняются: столбец «%1» берётся, только если указать --name.")
                       .arg(CliText::quoted(PriceListMapping::columnTitle(header, m.nameColumn))));
    *out = m;
    return true;
}

// Returns the host's code when a read or write fails, BadUsage when the table, the list or the
// mapping is refused, and otherwise Success or Warnings.
int PricesCommand::run(const QVector<AbstractTableModel *> &models)
{
    AbstractTableModel *goods = nullptr;
    // The loop does not stop at a match: if several tables qualified, the last would be used.
    for (AbstractTableModel *model : models) {
        if (model->isCommodityTable())
            goods = model;
    }
    if (!goods)
        return m_host.fail(BadUsage, tr("На ККТ нет таблицы товаров."));

    // The list is read and mapped before the device's goods: a list that
    // cannot be taken costs no read.
    const PriceListFile::Result file = PriceListFile::read(m_options.in);
    if (!file.ok)
        return m_host.fail(BadUsage, file.error);
    PriceListMapping map;
    // mapping() has already printed the reason, so only the code is returned here.
    if (!mapping(file.sheet, goods, &map))
        return BadUsage;

    if (const int code = m_host.read(goods))
        return code;
    const PriceListPreview preview = PriceListComparison::compute(goods, file.sheet, map, {m_options.addNew});

    bool warned = false;
    // Warnings that affect the exit code go through this lambda; calling m_host.warn directly
    // would leave `warned` unset and the run would end as Success.
    const auto warn = [&](const QString &text) {
        warned = true;
        m_host.warn(goods, text);
    };
    // With 25 bad lines, 20 are printed, the next message says 5 more, and the warning further
    // down gives the full 25.
    for (int i = 0; i < preview.bad.size() && i < listed; ++i) {
        const PriceListPreview::Bad &bad = preview.bad.at(i);
        m_host.say(tr("Строка %1, «%2»: «%3» — %4")
                       .arg(bad.line)
                       .arg(CliText::quoted(bad.column), CliText::quoted(bad.value), bad.reason));
    }
    if (preview.bad.size() > listed)
        m_host.say(tr("…и ещё %1 строк с ошибками.").arg(preview.bad.size() - listed));
    for (int i = 0; i < preview.repeats.size() && i < listed; ++i) {
        QStringList lines;
        for (int line : preview.repeats.at(i).lines)
            lines << QString::number(line);
        m_host.say(tr("«%1» повторяется с разными значениями (строки %2): не применено.")
                       .arg(CliText::quoted(preview.repeats.at(i).key), lines.join(QStringLiteral(", "))));
    }
    if (!preview.bad.isEmpty())
        warn(tr("строк прайс-листа с ошибками: %1 — они не применены.").arg(preview.bad.size()));
    if (!preview.repeats.isEmpty())
        warn(tr("ключей, повторённых с разными значениями: %1 — они не применены.")
                 .arg(preview.repeats.size()));
    if (preview.noRoom > 0)
        warn(tr("нет свободных мест для %1 новых товаров — они не добавлены.").arg(preview.noRoom));
    if (preview.incomplete > 0) {
        int shown = 0;
        // `unmatched` also holds goods that will be added and entries without a reason, so `shown`
        // counts the printed lines apart from the loop. With 27 incomplete and 20 shown, the
        // remainder reads 7.
        for (const PriceListPreview::Unmatched &u : preview.unmatched) {
            if (u.added || u.why.isEmpty() || shown >= listed)
                continue;
            ++shown;
            m_host.say(tr("Строка %1, «%2»: не добавлен — %3.")
                           .arg(u.line)
                           .arg(CliText::quoted(u.name.isEmpty() ? u.key : u.name), u.why));
        }
        if (preview.incomplete > shown)
            m_host.say(
                tr("…и ещё %1 строк, не добавленных без названия или цены.").arg(preview.incomplete - shown));
        warn(tr("новых товаров без названия или цены: %1 — они не добавлены (столбец названия: --name).")
                 .arg(preview.incomplete));
    }

    // Renamed goods are told apart, when the list sets names at all.
    const QString renamed =
        preview.nameColumn >= 0 ? tr(" (названий %1)").arg(preview.renamedRows()) : QString();
    // Each arg() fills the lowest-numbered marker still left, so the renamed part, passed last,
    // needs %9 although it stands right after %2. A new count has to keep the markers and the
    // calls in step.
    m_host.report(
        tr("Прайс-лист: строк %1; изменится товаров %2%9, добавится %3, без изменений %4, не найдено в ККТ "
           "%5, нет в прайс-листе %6, с ошибками %7, повторов %8")
            .arg(preview.fileRows)
            .arg(preview.changes.size())
            .arg(preview.additions.size())
            .arg(preview.same.size())
            .arg(preview.notFound())
            .arg(preview.unmentioned.size())
            .arg(preview.bad.size())
            .arg(preview.repeats.size())
            .arg(renamed));
    // Given before the dry-run exit, so a dry run hands over its counts too. They come from the
    // preview, not from what was written.
    m_host.counts(goods, preview.changes.size(), preview.same.size(), preview.additions.size());

    // Leaves before apply(), so a dry run does not even put edits into the goods table in memory.
    if (m_options.dryRun) {
        m_host.report(tr("Проверка (--dry-run): в ККТ ничего не записано."));
        return warned ? Warnings : Success;
    }
    // Refused edits only add a warning; the rows that did change are still written below.
    const QVector<BlockEdit::Refusal> refused = PriceListApply::apply(goods, preview);
    if (!refused.isEmpty())
        warn(BlockEdit::report(goods, refused));
    // A device already up to date gets no write at all.
    if (goods->changedRowCount() > 0) {
        // A failed write returns its own code, which takes precedence over Warnings.
        if (const int code = m_host.write(goods))
            return code;
    }
    return warned ? Warnings : Success;
}
