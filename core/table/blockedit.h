#ifndef BLOCKEDIT_H
#define BLOCKEDIT_H

#include <QModelIndex>
#include <QString>
#include <QVector>

#include <functional>

class AbstractTableModel;
class CellTextInput;

// Edits of many cells of one table at once (a paste, a fill, a clear, a
// value put into every selected cell, the device's values put back), each
// kept as one step of the table's undo history. Every cell goes through the
// same rules as typing: the text is checked as the column's editor checks
// it, then the model's setData decides. A cell the model does not let the
// user edit is never changed. Rows and columns are the model's own.
class BlockEdit
{
public:
    // The editor rules of a cell (of a column, or of a row in a table of
    // one value per row); null for plain text.
    using InputFor = std::function<const CellTextInput *(const QModelIndex &index)>;

    struct Cell
    {
        int row;
        int column;
    };
    struct TextCell
    {
        int row;
        int column;
        QString text;
    };
    // A value that did not go in, and why.
    struct Refusal
    {
        int row;
        int column;
        QString value;
        QString why;
    };

    BlockEdit(AbstractTableModel *model, InputFor inputFor);

    // Puts texts into cells (a paste); a read-only cell refuses its text.
    QVector<Refusal> putTexts(const QString &stepName, const QVector<TextCell> &cells);
    // Empties the editable cells, as an empty text typed into each would.
    QVector<Refusal> clear(const QVector<Cell> &cells);
    // Gives each cell of `to` the value of the cell of `from` in its column
    // (a fill down, or the cell just typed into for every selected cell).
    QVector<Refusal> copyValues(const QString &stepName, const QVector<Cell> &from, const QVector<Cell> &to);
    // The device's values of the cells back (the table's snapshot).
    QVector<Refusal> revert(const QVector<Cell> &cells);
    // Runs one edit of `rows` as a step of the history.
    void record(const QString &stepName, QVector<int> rows, const std::function<void()> &change);

    // The text a cell shows as a spreadsheet takes it: a check box as
    // "Да" or "Нет".
    static QString cellText(const QModelIndex &index);
    static bool isEditable(const QModelIndex &index);
    // The refusals of an edit for a message box, in the table's own row
    // numbers and column titles.
    static QString report(const AbstractTableModel *model, const QVector<Refusal> &refusals);
    // The same for a list: its heading, and a line for every refusal.
    static QString reportHeading(const QVector<Refusal> &refusals);
    static QStringList reportLines(const AbstractTableModel *model, const QVector<Refusal> &refusals,
                                   int most = -1);

private:
    // Sets one cell, unless it already holds the value; false with `why` when refused.
    bool setCell(const QModelIndex &index, const QVariant &value, int role, QString &why);
    // What typing `text` into the cell would store, or why not.
    QString valueFromText(const QModelIndex &index, const QString &text, QVariant &value, int &role) const;

    AbstractTableModel *m_model;
    InputFor m_inputFor;
};

#endif // BLOCKEDIT_H
