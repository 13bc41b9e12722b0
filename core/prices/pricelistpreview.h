#ifndef PRICELISTPREVIEW_H
#define PRICELISTPREVIEW_H

#include <QString>
#include <QVector>

// What a price list would do to the goods table, computed without changing
// anything (PriceListComparison), in the groups the user reviews before the
// list is applied (PriceListApply). Rows are the goods table's, from 0;
// lines are the file's, as the user sees them.
struct PriceListPreview
{
    struct Field
    {
        int column;      // the goods table's
        QString oldText; // as the table shows it now
        QString newText; // as it will show it
        QString input;   // what goes into the cell
    };
    // A goods record the list changes, or a new one at a free place.
    struct Change
    {
        int row;
        int line;
        QString key;
        QVector<Field> fields;
    };
    // A goods record the list holds as it is.
    struct Same
    {
        int row;
        int line;
        QString key;
    };
    // A list row whose key no goods record has.
    struct Unmatched
    {
        int line;
        QString key;
        QString name; // the list's, mapped or not
        QString price;
        bool added = false; // put at a free place (with «add new»)
        QString why;        // with «add new», when not added: why not
    };
    // A value that cannot go in.
    struct Bad
    {
        int line;
        QString column;
        QString value;
        QString reason;
    };
    // A key the list holds more than once with different values: none of
    // its rows is taken.
    struct Repeat
    {
        QString key;
        QVector<int> lines;
    };

    QVector<Change> changes;
    QVector<Same> same;
    QVector<Unmatched> unmatched;
    // With «add new»: the unmatched rows put at free places; `noRoom` of
    // them found none, `incomplete` lack the name or the price a new good
    // needs (each with its `why`).
    QVector<Change> additions;
    int noRoom = 0;
    int incomplete = 0;
    // The goods' name column when the list sets names (-1: it does not):
    // renaming a good is a change of its own kind, listed apart.
    int nameColumn = -1;
    // Goods records the list does not mention (free places aside).
    QVector<int> unmentioned;
    QVector<Bad> bad;
    QVector<Repeat> repeats;
    // The list's data rows looked at (the header and blank rows aside).
    int fileRows = 0;

    // Rows the goods table would change: changes and additions.
    int changedRows() const { return changes.size() + additions.size(); }
    // Whether a change sets the name; the changes that do.
    bool renames(const Change &change) const
    {
        for (const Field &field : change.fields) {
            if (field.column == nameColumn)
                return true;
        }
        return false;
    }
    int renamedRows() const
    {
        int n = 0;
        for (const Change &change : changes)
            n += renames(change) ? 1 : 0;
        return n;
    }
    // The unmatched rows that stay out.
    int notFound() const
    {
        int n = 0;
        for (const Unmatched &u : unmatched)
            n += u.added ? 0 : 1;
        return n;
    }
};

#endif // PRICELISTPREVIEW_H
