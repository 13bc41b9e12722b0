#ifndef TABLEOPERATIONS_H
#define TABLEOPERATIONS_H

#include "operationresult.h"

#include <QObject>

class MainWindow;

// The five table commands of the main window: each runs its device or file
// work as one background task behind a modal progress dialog.
class TableOperations : public QObject
{
    Q_OBJECT

public:
    explicit TableOperations(MainWindow *window);

    void read(ReadMode mode);
    void write();
    void save();
    void open();
    void clear();

private:
    MainWindow *window;
};

#endif // TABLEOPERATIONS_H
