/*
 * Turns one text of a list into what a goods cell takes, or into the reason it cannot go in. Check
 * box columns are decided first, then the kind of the column's editor picks the path, and the
 * first rule that fails gives the reason. Money runs from text through parseNumber, the markup and
 * rounding in whole kopecks, and the range test to a text with a decimal point. Texts without a
 * number or a list behind them end in checkText. Nothing is changed here, so one object serves any
 * number of cells.
 */
#include "core/prices/pricecellcheck.h"

#include "core/table/abstracttablemodel.h"
#include "core/table/controlcharacters.h"
#include "core/table/localenumber.h"
#include "core/table/textcheck.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PriceCellCheck", text);
}

// The ordinary space, the no-break space, the narrow no-break space and the thin space.
bool isGroupSpace(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QChar(0x00A0) || ch == QChar(0x202F) || ch == QChar(0x2009);
}

// The boolean a check box column takes, or -1.
int checkValue(const QString &text)
{
    // Case folding lets «ДА», «Да» and «да» match the same entry.
    const QString t = text.trimmed().toCaseFolded();
    for (const char *yes : {"да", "1", "true", "+", "yes", "истина"}) {
        if (t == QString::fromUtf8(yes))
            return 1;
    }
    for (const char *no : {"нет", "0", "false", "-", "no", "ложь"}) {
        if (t == QString::fromUtf8(no))
            return 0;
    }
    return -1;
}

} // namespace

PriceCellCheck::PriceCellCheck(const AbstractTableModel *goods, const ViewDescription &view) : m_view(view)
{
    // The flags are read from row 0 and stand for the whole column. In an empty table no column
    // counts as a check box, and its editor's kind decides instead.
    for (int column = 0, n = goods->columnCount(); column < n; ++column)
        m_checkable.append(goods->rowCount() > 0 &&
                           (goods->flags(goods->index(0, column)) & Qt::ItemIsUserCheckable));
}

bool PriceCellCheck::parseNumber(const QString &text, double *value)
{
    QString t = text.trimmed();
    // A currency after the number.
    for (const char *currency : {"₽", "руб.", "руб", "р.", "р", "rub"}) {
        const QString suffix = QString::fromUtf8(currency);
        if (t.endsWith(suffix, Qt::CaseInsensitive)) {
            t.chop(suffix.size());
            t = t.trimmed();
            // One currency at most comes off: «12 руб.» becomes «12», while «5 руб. ₽» keeps its
            // «руб.» and is refused at the letter.
            break;
        }
    }
    QString compact;
    compact.reserve(t.size());
    bool separator = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        // ASCII digits alone are taken; QChar::isDigit would let in the digits of other scripts.
        if (ch.unicode() >= '0' && ch.unicode() <= '9') {
            compact += ch;
        } else if (isGroupSpace(ch) && !separator && i > 0 && i + 1 < t.size()) {
            continue; // groups the whole part: «1 234»
        } else if ((ch == QLatin1Char(',') || ch == QLatin1Char('.')) && !separator) {
            // The first comma or point is the decimal one, so «1,234» reads as 1.234, and
            // «1.234,50» is refused at its comma instead of being guessed.
            separator = true;
            compact += QLatin1Char('.');
        } else if (ch == QLatin1Char('-') && i == 0) {
            compact += ch;
        } else {
            return false;
        }
    }
    // Nothing is left when the text was blank or a bare currency.
    if (compact.isEmpty() || compact == QLatin1String(".") || compact == QLatin1String("-"))
        return false;
    bool ok = false;
    *value = compact.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// For example 19.99 with a markup of 10 and a step of 100: 2198.9 kopecks are 21.989 steps, which
// round to 22, so the result is 2200, or 22.00 rubles.
qint64 PriceCellCheck::adjustedKopecks(double rubles, double markupPercent, int roundKopecks)
{
    const double kopecks = rubles * 100 * (1 + markupPercent / 100);
    // The bound keeps the cast to qint64 below within range, since casting a larger double is
    // undefined. The -1 is also what -0.01 rubles gives, so a caller has to take a negative result
    // as out of range.
    if (!std::isfinite(kopecks) || std::fabs(kopecks) > 1e17)
        return -1;
    // A step of zero or less means whole kopecks and keeps the division below defined.
    const qint64 step = roundKopecks > 0 ? roundKopecks : 1;
    // Half a kopeck of binary noise (19.99 * 100 = 1998.9999…) is no fraction.
    const double steps = std::floor(kopecks / double(step) + 0.5 + 1e-9);
    return qint64(steps) * step;
}

QString PriceCellCheck::rublesText(qint64 kopecks)
{
    // The sign is set apart because -5 / 100 is 0 in whole numbers and would lose the minus: -5
    // gives «-0.05», 123456 gives «1234.56».
    const QString sign = kopecks < 0 ? QStringLiteral("-") : QString();
    const qint64 k = kopecks < 0 ? -kopecks : kopecks;
    return sign + QStringLiteral("%1.%2").arg(k / 100).arg(k % 100, 2, 10, QLatin1Char('0'));
}

PriceCellCheck::Value PriceCellCheck::checkText(const CellEditor &editor, const QString &text) const
{
    Value v;
    // Comes before the column's own rule, so that the reason names the character, which cannot be
    // seen in the text.
    if (hasControlCharacter(text)) {
        v.why = tr("в тексте есть управляющие символы: %1")
                    .arg(TextCheck::characterName(TextCheck::controlCharacter(text)));
        return v;
    }
    // The rule answers with a reason, empty when the text suits it.
    if (editor.rule) {
        v.why = editor.rule(text);
        // A spreadsheet showed the number with an exponent, and the file kept
        // only what it showed: the digits are gone.
        static const QRegularExpression exponent(QStringLiteral("^\\d+([.,]\\d+)?[eE][+]?\\d+$"));
        // Only replaces a reason the rule has given: a code that arrives as «4,60704E+12» gets
        // this advice, while a text the rule accepts is not questioned.
        if (!v.why.isEmpty() && exponent.match(text).hasMatch())
            v.why = tr("число записано с порядком, цифры потеряны; сохраните этот столбец в таблице "
                       "как текст и выгрузите прайс-лист снова");
        if (!v.why.isEmpty())
            return v;
    }
    // A limit of zero or less means no limit. The length is in UTF-16 units.
    if (editor.maxLength > 0 && text.size() > editor.maxLength) {
        v.why = TextCheck::tooLong(editor.maxLength, int(text.size()));
        return v;
    }
    // An empty text is not held to the pattern.
    if (!editor.pattern.isEmpty() && !text.isEmpty()) {
        // Anchored, so the whole text must match; otherwise a single allowed character anywhere
        // would be enough.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(editor.pattern));
        if (!pattern.match(text).hasMatch()) {
            v.why = tr("недопустимые символы");
            return v;
        }
    }
    // As the table will keep it: a value it holds already is no change.
    v.input = v.shown = editor.stored ? editor.stored(text) : text;
    return v;
}

PriceCellCheck::Value PriceCellCheck::check(int column, const QString &text, double markupPercent,
                                            int roundKopecks) const
{
    Value v;
    // A check box column takes yes or no, as a paste does.
    if (m_checkable.value(column)) {
        // The words are compared after trimming and folding; an empty text is neither yes nor no
        // and is refused.
        const int yes = checkValue(text);
        if (yes < 0) {
            v.why = tr("ожидается «Да» или «Нет»");
            return v;
        }
        v.input = v.shown = yes ? tr("Да") : tr("Нет");
        return v;
    }
    // Stands in for a column that has no editor of its own.
    static const CellEditor plain;
    const CellEditor &editor =
        column >= 0 && column < m_view.editors.size() ? m_view.editors.at(column) : plain;
    switch (editor.kind) {
    case CellEditor::Money: {
        double rubles = 0;
        if (!parseNumber(text, &rubles)) {
            v.why = tr("не число");
            return v;
        }
        // The markup and the rounding step are for the price column alone; other money columns are
        // only rounded to the kopeck.
        const qint64 kopecks = column == m_view.priceColumn
                                   ? adjustedKopecks(rubles, markupPercent, roundKopecks)
                                   : adjustedKopecks(rubles, 0, 1);
        // The limits are in rubles and are tested after the markup, so a list price below the
        // lowest may pass once it is raised.
        const double result = double(kopecks) / 100;
        if (kopecks < 0 || result < editor.lowest || result > editor.highest) {
            v.why = tr("цена должна быть от %1 до %2")
                        .arg(LocaleNumber::price(editor.lowest), LocaleNumber::price(editor.highest));
            return v;
        }
        // The input keeps a point in every locale, and the shown text follows the user's.
        v.input = rublesText(kopecks);
        v.shown = LocaleNumber::price(result);
        return v;
    }
    case CellEditor::WholeNumber: {
        bool ok = false;
        // No grouping or fraction is read here: «1 234» and «5.0» are refused.
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (!ok || n < editor.minimum || n > editor.maximum) {
            v.why = tr("ожидается целое число от %1 до %2").arg(editor.minimum).arg(editor.maximum);
            return v;
        }
        v.input = v.shown = QString::number(n);
        return v;
    }
    case CellEditor::List: {
        const QString wanted = text.trimmed();
        // Names go before codes, so an item named «2» wins over the item whose code is 2.
        for (auto it = editor.items.cbegin(); it != editor.items.cend(); ++it) {
            if (it.value().compare(wanted, Qt::CaseInsensitive) == 0) {
                v.input = QString::number(it.key());
                v.shown = it.value();
                return v;
            }
        }
        // No name fits, so the text may be the item's code; the cell takes the code in both cases.
        bool ok = false;
        const qint64 code = wanted.toLongLong(&ok);
        if (ok && editor.items.contains(code)) {
            v.input = QString::number(code);
            v.shown = editor.items.value(code);
            return v;
        }
        v.why = tr("такого значения нет в списке");
        return v;
    }
    case CellEditor::Text:
        return checkText(editor, text);
    case CellEditor::Masked:
    case CellEditor::Default:
        break;
    }
    // These kinds are checked with the plain editor, not the column's, so the column's rule,
    // length and pattern are not consulted. Control characters are still refused.
    return checkText(plain, text);
}
