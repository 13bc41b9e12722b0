#ifndef CELLTEXTINPUT_H
#define CELLTEXTINPUT_H

#include <QModelIndex>
#include <QString>
#include <QVariant>

// What an editor would store for a text typed into it, for values that come
// without an editor (a paste, a cleared cell): the delegates that check what
// is typed implement it with the same rules as their editors.
class CellTextInput
{
public:
    virtual ~CellTextInput() = default;
    // Sets `value` to what the editor of `index` would store for `text` and
    // answers an empty text, or answers why the editor would not take it.
    // An empty text asks for the cell's empty value.
    virtual QString valueFromText(const QString &text, const QModelIndex &index, QVariant &value) const = 0;
};

#endif // CELLTEXTINPUT_H
