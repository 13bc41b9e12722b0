#ifndef WRITESUMMARYDIALOG_H
#define WRITESUMMARYDIALOG_H

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class WriteSummary;

// The look before every write: how many rows go to each table, the invalid
// rows and why, the repeated barcodes, the rows emptied, and each row sent
// with its changes. The user writes, cancels, or picks an entry: that
// cancels the write and shows its row, so it can be fixed before writing again.
class WriteSummaryDialog : public QDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        enum Kind { Cancel, Write, ShowRow };
        Kind kind = Cancel;
        // With ShowRow: the entry's table (index into the models), row and column.
        int table = -1;
        int row = -1;
        int column = 0;
    };

    explicit WriteSummaryDialog(const WriteSummary &summary, QWidget *parent = nullptr);

    Choice choice() const { return chosen; }

    // Shows the summary and answers the user's choice. While message boxes are
    // scripted (tests) a summary with warnings or rows emptied goes through
    // them as text, answered with Save (write) or anything else (cancel), and
    // any other is answered Write, unless a test handler is set.
    static Choice ask(QWidget *parent, const WriteSummary &summary);
    // Test hook: while set, ask() shows the dialog without a modal loop and
    // hands it to `act`, which works it as a user would; a dialog it leaves
    // open cancels. An empty function removes the hook.
    static void setTestHandler(std::function<void(WriteSummaryDialog &)> act);

    // The summary as plain text: counts, then every listed entry.
    static QString text(const WriteSummary &summary);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill(const WriteSummary &summary);
    void activate(QTreeWidgetItem *item);

    QLabel *countsLabel;
    QLabel *adviceLabel;
    QTreeWidget *entries;
    QLabel *detailLabel;
    QPushButton *writeButton;
    QPushButton *cancelButton;
    Choice chosen;
};

#endif // WRITESUMMARYDIALOG_H
