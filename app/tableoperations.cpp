#include "tableoperations.h"

#include "mainwindow.h"

TableOperations::TableOperations(MainWindow *window) : QObject(window), window(window) {}

void TableOperations::read(ReadMode mode) { Q_UNUSED(mode) }
void TableOperations::write() {}
void TableOperations::save() {}
void TableOperations::open() {}
void TableOperations::clear() {}
