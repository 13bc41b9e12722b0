#ifndef VIEWSETUP_H
#define VIEWSETUP_H

#include "core/table/celleditor.h"

class AbstractTableModel;
class QObject;
class QStyledItemDelegate;
class QTableView;

// Gives `view` the editors and column sizes `model` describes. The delegates
// belong to the view.
void setupView(QTableView *view, AbstractTableModel *model);

// The delegate that edits as `editor` describes; nullptr for Default.
QStyledItemDelegate *makeDelegate(const CellEditor &editor, QObject *parent);

#endif // VIEWSETUP_H
