#ifndef CELLEDITOR_H
#define CELLEDITOR_H

#include "core/table/textcheck.h"

#include <QMap>
#include <QString>

#include <functional>

// How the grid edits the cells of one column (or of one row, in a table of
// named values): the table describes it, the grid builds the editor from it,
// so the rules of typing live next to the rules of the table's files.
struct CellEditor
{
    enum Kind {
        Default,     // the grid's own editor
        Text,        // at most maxLength characters
        Masked,      // text through an input mask
        WholeNumber, // minimum..maximum
        Money,       // minimum..maximum with two decimals
        List         // one of items, by code
    };

    Kind kind = Default;
    int maxLength = 0;
    // Text: a regular expression every edit must match whole (empty: none).
    QString pattern;
    // Text: the column's own rule, the one its file import applies.
    TextCheck::Rule rule;
    // Text: typed without being shown (a password).
    bool hidden = false;
    // Text: the text as the table keeps it, where it keeps another form
    // (nullptr: as given), so that a value is compared as it will be held.
    QString (*stored)(const QString &text) = nullptr;
    // Masked: the input mask, and whether a text being typed may still become
    // a value (none: any text the mask lets through).
    QString mask;
    std::function<bool(const QString &typed)> typing;
    qint64 minimum = 0;
    qint64 maximum = 0;
    double lowest = 0;
    double highest = 0;
    QMap<qint64, QString> items;

    static CellEditor text(int maxLength, const QString &pattern = QString(), bool hidden = false);
    static CellEditor checkedText(int maxLength, const TextCheck::Rule &rule);
    static CellEditor masked(int maxLength, const QString &mask,
                             const std::function<bool(const QString &)> &typing = {});
    static CellEditor wholeNumber(qint64 minimum, qint64 maximum);
    static CellEditor money(double minimum, double maximum);
    static CellEditor list(const QMap<qint64, QString> &items);
};

#endif // CELLEDITOR_H
