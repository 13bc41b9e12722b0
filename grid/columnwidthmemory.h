#ifndef COLUMNWIDTHMEMORY_H
#define COLUMNWIDTHMEMORY_H

#include <QHash>
#include <QObject>
#include <QString>

class QTableView;

// The widths the user gives a grid's columns, kept in the settings store
// under a key per table. Only widths set by hand are kept (a drag or a
// double click on the header), once the mouse is let go; they are listed in
// the view's userSizedColumnsProperty, which the fitters leave alone.
class ColumnWidthMemory : public QObject
{
    Q_OBJECT

public:
    explicit ColumnWidthMemory(QTableView *view);

    // Applies the widths remembered under `key` and remembers the widths the
    // user sets from now on.
    void remember(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void save();

    QTableView *m_view;
    QString m_key;
    bool m_mouseDown = false;
    QHash<int, int> m_pending;
};

#endif // COLUMNWIDTHMEMORY_H
