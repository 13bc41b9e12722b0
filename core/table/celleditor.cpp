/*
 * Builds the description of a column's editor: each function starts from the defaults, sets the
 * kind and fills in the fields that go with it, leaving the others untouched.
 */
#include "core/table/celleditor.h"

CellEditor CellEditor::text(int maxLength, const QString &pattern, bool hidden)
{
    CellEditor editor;
    editor.kind = Text;
    editor.maxLength = maxLength;
    editor.pattern = pattern;
    editor.hidden = hidden;
    return editor;
}

CellEditor CellEditor::checkedText(int maxLength, const TextCheck::Rule &rule)
{
    // Starts as a plain text editor, shown as typed and with no pattern, so the rule is its only
    // check besides the length.
    CellEditor editor = text(maxLength);
    editor.rule = rule;
    return editor;
}

CellEditor CellEditor::masked(int maxLength, const QString &mask,
                              const std::function<bool(const QString &)> &typing)
{
    CellEditor editor;
    editor.kind = Masked;
    editor.maxLength = maxLength;
    editor.mask = mask;
    editor.typing = typing;
    return editor;
}

CellEditor CellEditor::wholeNumber(qint64 minimum, qint64 maximum)
{
    CellEditor editor;
    editor.kind = WholeNumber;
    editor.minimum = minimum;
    editor.maximum = maximum;
    return editor;
}

CellEditor CellEditor::money(double minimum, double maximum)
{
    CellEditor editor;
    editor.kind = Money;
    // Money has bounds of its own in double; the whole-number minimum and maximum stay 0.
    editor.lowest = minimum;
    editor.highest = maximum;
    return editor;
}

CellEditor CellEditor::list(const QMap<qint64, QString> &items)
{
    CellEditor editor;
    editor.kind = List;
    editor.items = items;
    return editor;
}
