#ifndef GRIDCOLUMN_H
#define GRIDCOLUMN_H

#include "core/table/celleditor.h"
#include "core/table/compacttext.h"
#include "core/table/viewdescription.h"

#include <QCoreApplication>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <limits>

// One grid column of a table whose rows are structs: its title, where its
// value lives in a row, and how the grid shows, edits and checks it. A model
// keeps one per column and indexes into them by column, so that data(),
// setData(), flags(), headerData() and the editors read one description of
// the column instead of a switch per role.
//
// data() runs for every cell shown of a table of up to a million rows: the
// usual kinds reach the row through a member pointer and the rest through
// plain function pointers, with no std::function call per cell.
template <typename Row> struct GridColumn
{
    using CodeList = QMap<qint64, QString>;

    enum Kind {
        Text,   // a QString or CompactText field, shown and edited as it is
        Number, // a qint64 field or one of the row's numbers, shown and edited as the number
        Code,   // the same shown as its text in `codes`, edited by its code
        Check,  // a bool field: a check box
        Custom  // through `custom`
    };

    const char *title = nullptr; // the header, translated in the model's context
    Kind kind = Custom;
    // Text: one of the two.
    QString Row::*text = nullptr;
    CompactText Row::*compact = nullptr;
    // Number, Code: a qint64 field, or number `slot` of the row's unsigned
    // 32-bit numbers (Row::number, Row::setNumber), which refuses what it
    // cannot hold.
    qint64 Row::*number = nullptr;
    int slot = -1;
    quint32 (Row::*slotValue)(int) const = nullptr;
    void (Row::*setSlot)(int, quint32) = nullptr;
    bool Row::*flag = nullptr;       // Check
    const CodeList *codes = nullptr; // Code: the text of each code
    CellEditor editor;
    int width = 0; // pixels; 0 leaves the column to the view's sizing

    // Text: whether the column takes a text at all, refusing it without a
    // word (nullptr: any text); why it refuses one, for the user (empty: it
    // does not; `line` is the row's number); and the text as the row keeps
    // it (nullptr: as given).
    bool (*allowed)(const QString &text) = nullptr;
    QString (*refusal)(const QString &text, int line) = nullptr;
    QString (*stored)(const QString &text) = nullptr;

    // A Custom column's way to the row: the value shown, the value edited,
    // and taking an edited value (false: refused).
    struct Access
    {
        QVariant (*shown)(const Row &row);
        QVariant (*value)(const Row &row);
        bool (*take)(Row &row, const QVariant &value);
    };
    Access custom = {nullptr, nullptr, nullptr};

    // Whether two rows hold the same value in the column (nullptr: the
    // field compared as it is; a Custom column must give it).
    bool (*same)(const Row &a, const Row &b) = nullptr;
    // The row's rule for the column, marked on the cell where it fails
    // (nullptr: none).
    bool (*valid)(const Row &row) = nullptr;

    static GridColumn of(const char *title, Kind kind, const CellEditor &editor = CellEditor())
    {
        GridColumn column;
        column.title = title;
        column.kind = kind;
        column.editor = editor;
        return column;
    }

    static GridColumn textColumn(const char *title, QString Row::*field, const CellEditor &editor)
    {
        GridColumn column = of(title, Text, editor);
        column.text = field;
        return column;
    }

    static GridColumn textColumn(const char *title, CompactText Row::*field, const CellEditor &editor)
    {
        GridColumn column = of(title, Text, editor);
        column.compact = field;
        return column;
    }

    static GridColumn numberColumn(const char *title, qint64 Row::*field, const CellEditor &editor)
    {
        GridColumn column = of(title, Number, editor);
        column.number = field;
        return column;
    }

    static GridColumn numberColumn(const char *title, int slot, const CellEditor &editor)
    {
        GridColumn column = of(title, Number, editor);
        column.useSlot(slot);
        return column;
    }

    // Edited in a list of the codes' texts.
    static GridColumn codeColumn(const char *title, qint64 Row::*field, const CodeList &codes)
    {
        GridColumn column = of(title, Code, CellEditor::list(codes));
        column.number = field;
        column.codes = &codes;
        return column;
    }

    static GridColumn codeColumn(const char *title, int slot, const CodeList &codes)
    {
        GridColumn column = of(title, Code, CellEditor::list(codes));
        column.useSlot(slot);
        column.codes = &codes;
        return column;
    }

    // A Number or Code column's value in the row.
    qint64 numberIn(const Row &row) const { return number ? row.*number : qint64((row.*slotValue)(slot)); }

    static GridColumn checkColumn(const char *title, bool Row::*field)
    {
        GridColumn column = of(title, Check);
        column.flag = field;
        return column;
    }

    static GridColumn customColumn(const char *title, const Access &access,
                                   bool (*same)(const Row &, const Row &), const CellEditor &editor)
    {
        GridColumn column = of(title, Custom, editor);
        column.custom = access;
        column.same = same;
        return column;
    }

    // The cell's DisplayRole, EditRole and CheckStateRole; no value for the
    // other roles. `unknown` is shown for a code the column's list lacks.
    QVariant data(const Row &row, int role, const QString &unknown) const
    {
        if (role == Qt::CheckStateRole) {
            if (kind != Check)
                return QVariant();
            return row.*flag ? Qt::Checked : Qt::Unchecked;
        }
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        switch (kind) {
        case Text:
            return text ? row.*text : (row.*compact).toString();
        case Number:
            return numberIn(row);
        case Code:
            if (role == Qt::DisplayRole) {
                const auto it = codes->constFind(numberIn(row));
                return it != codes->constEnd() ? *it : unknown;
            }
            return numberIn(row);
        case Check:
            return QVariant();
        case Custom:
            return role == Qt::DisplayRole ? custom.shown(row) : custom.value(row);
        }
        return QVariant();
    }

    // The role an edit of the column comes in.
    int editRole() const { return kind == Check ? Qt::CheckStateRole : Qt::EditRole; }
    Qt::ItemFlag editFlag() const { return kind == Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable; }

    // Takes an edit into the row. False when the column refuses it (the row
    // is left as it was), with `why` the text for the user where there is one.
    bool set(Row &row, const QVariant &edited, int role, int line, QString &why) const
    {
        if (role != editRole())
            return false;
        switch (kind) {
        case Text: {
            const QString typed = edited.toString();
            if (allowed && !allowed(typed))
                return false;
            if (refusal) {
                why = refusal(typed, line);
                if (!why.isEmpty())
                    return false;
            }
            if (text)
                row.*text = stored ? stored(typed) : typed;
            else
                row.*compact = stored ? stored(typed) : typed;
            return true;
        }
        case Number:
        case Code: {
            bool ok = false;
            const qint64 code = edited.toLongLong(&ok);
            if (!ok)
                return false;
            if (number) {
                row.*number = code;
                return true;
            }
            // A value the field cannot hold is refused, never cut.
            if (code < 0 || code > qint64(std::numeric_limits<quint32>::max()))
                return false;
            (row.*setSlot)(slot, quint32(code));
            return true;
        }
        case Check:
            row.*flag = edited.toInt() == Qt::Checked;
            return true;
        case Custom:
            return custom.take(row, edited);
        }
        return false;
    }

    bool sameIn(const Row &a, const Row &b) const
    {
        if (same)
            return same(a, b);
        switch (kind) {
        case Text:
            return text ? a.*text == b.*text : a.*compact == b.*compact;
        case Number:
        case Code:
            return numberIn(a) == numberIn(b);
        case Check:
            return a.*flag == b.*flag;
        case Custom:
            break;
        }
        return true;
    }

    bool validIn(const Row &row) const { return !valid || valid(row); }

    // The header of `model`'s grid: rows numbered from 1, the columns' titles
    // translated in the model's context.
    static QVariant header(const QVector<GridColumn> &columns, const QObject *model, int section,
                           Qt::Orientation orientation, int role)
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (orientation == Qt::Vertical)
            return QString::number(section + 1);
        if (section < 0 || section >= columns.size())
            return QVariant();
        return QCoreApplication::translate(model->metaObject()->className(), columns.at(section).title);
    }

    // The editors of the columns, and their widths where any column has one.
    static ViewDescription view(const QVector<GridColumn> &columns)
    {
        ViewDescription view;
        bool widths = false;
        for (const GridColumn &column : columns) {
            view.editors.append(column.editor);
            view.editors.last().stored = column.stored;
            view.widths.append(column.width);
            widths = widths || column.width != 0;
        }
        if (!widths)
            view.widths.clear();
        return view;
    }

private:
    void useSlot(int which)
    {
        slot = which;
        slotValue = &Row::number;
        setSlot = &Row::setNumber;
    }
};

#endif // GRIDCOLUMN_H
