#ifndef GRIDEDITS_H
#define GRIDEDITS_H

#include <QCoreApplication>
#include <QModelIndex>
#include <QString>
#include <QVector>

#include "core/table/blockedit.h"

class TableView;

// The grid's edits of many cells: the clipboard (copied as spreadsheets
// take it, pasted at the current cell), clearing, filling down and the
// device's values back, on the selection of one TableView; refusals are
// listed in one box after each edit.
class GridEdits
{
    Q_DECLARE_TR_FUNCTIONS(GridEdits)

public:
    explicit GridEdits(TableView *view) : m_view(view) {}

    void copy();
    void paste();
    void clear();
    void fillDown();
    void revert();

    // The selected cells in view order (rows, then columns).
    QVector<QModelIndex> selectedCells() const;
    QVector<BlockEdit::Cell> sourceCells(const QVector<QModelIndex> &cells) const;
    BlockEdit blockEdit() const;
    void showRefusals(const QString &title, const QVector<BlockEdit::Refusal> &refusals,
                      const QString &extra = QString());

private:
    // A cell's text on the clipboard.
    QString clipboardText(const QModelIndex &index) const;
    // The text cells a paste took otherwise than pasted, as the device
    // holds them (a 2.5 name's «» as "), for the user to hear of; empty
    // when every text went in as it was.
    QString rewrittenCells(const QVector<BlockEdit::TextCell> &cells,
                           const QVector<BlockEdit::Refusal> &refusals) const;

    TableView *m_view;
};

#endif // GRIDEDITS_H
