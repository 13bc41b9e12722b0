#ifndef FUZZTABLEIMPORT_H
#define FUZZTABLEIMPORT_H

#include "fuzzapplication.h"

#include <QByteArray>

// Reads bytes as the open command reads a table file (the CSV reader, then
// the spreadsheet padding dropped), then each table model of the platform
// clears itself, imports the rows and exports what it took, every cell shown
// once. A refused file is an Exception, as the open command expects; anything
// else (a crash, a sanitizer report, another exception) is a fault.
void importIntoTables(bool platform50, const QByteArray &bytes);

#endif // FUZZTABLEIMPORT_H
