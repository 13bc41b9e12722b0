#ifndef FINDBAR_H
#define FINDBAR_H

#include <QPointer>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class TableSearch;
class TableView;

// The find bar above the grid of one table. Text typed there finds the
// cells whose displayed text contains it, ignoring case, in every column or
// in one: Enter (F3) goes to the next, Shift+Enter (Shift+F3) to the one
// before, wrapping round. Digits and Enter, as a scanner sends a barcode,
// go straight to the row with that barcode. "Фильтр" shows only the rows
// that match; "Только изменённые" and "Только с ошибками" show only such
// rows. A filter takes effect when it is switched or its text changes, not
// on every edit: an edited row stays in sight until then. Closing the bar
// (Escape) lifts the filters; the sort stays. The record field goes to a
// record number (the vertical header). A bar too narrow for one row puts
// the filters and the record field in a second row.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(TableView *view, QWidget *parent = nullptr);

    // Shows the bar with its text selected for typing over.
    void openFind();
    // Shows the bar with the record field ready for a number.
    void openGoTo();
    // Goes to the next (or, `backward`, the previous) matching cell from the
    // current one; false when none matches.
    bool findNext(bool backward = false);
    // Goes to record `number`; false (saying why in the bar) when the table
    // has none such or it is not shown.
    bool goToRecord(qint64 number);
    // The filters and the sort are applied again to the rows as they are now
    // (after a read, an open or a clear).
    void reapply();

    QLineEdit *textEdit() const { return m_text; }
    QComboBox *columnBox() const { return m_column; }
    QToolButton *filterButton() const { return m_filter; }
    QToolButton *changedOnlyButton() const { return m_changedOnly; }
    QToolButton *invalidOnlyButton() const { return m_invalidOnly; }
    QLineEdit *recordEdit() const { return m_record; }
    // What the bar says of the last find (match count, not found, wrapped).
    QString statusText() const;
    TableSearch *search() const { return m_search; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool twoRows);
    int oneRowWidth() const;
    void closeBar();
    void textEdited();
    void searchFinished();
    void filtersChanged();
    void applyFilters();
    bool jumpToBarcode();
    quint64 columnMask() const;
    void showCount();

    QPointer<TableView> m_view;
    TableSearch *m_search;
    QLineEdit *m_text;
    QComboBox *m_column;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_status;
    QToolButton *m_filter;
    QToolButton *m_changedOnly;
    QToolButton *m_invalidOnly;
    QLabel *m_recordLabel;
    QLineEdit *m_record;
    QToolButton *m_close;
    QHBoxLayout *m_firstRow;
    QHBoxLayout *m_secondRow;
    bool m_twoRows = false;
    // What became of the record last asked for; shown alone.
    QString m_recordNote;
    // The filters changed and wait for the search of the text.
    bool m_filtersPending = false;
    QString m_note;
};

#endif // FINDBAR_H
