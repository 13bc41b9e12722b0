#ifndef CSVSECTIONS_H
#define CSVSECTIONS_H

#include <QList>
#include <QString>
#include <QStringList>

// The table sections of the table file (see csvfile.h for its syntax): a title
// row ("Таблица товаров. 5.1"), a header row with the column names, the data
// rows, then an empty line or the end of the file.

// The titles of the sections the program writes or takes.
QStringList csvSectionTitles();

// Takes away what a spreadsheet adds when it saves the file again: every row
// padded with empty fields to the widest row of the file. A row of empty fields
// becomes an empty row (it ends a section, as an empty line does); the empty
// fields that end a title or header row are dropped; a data row longer than its
// header loses the empty fields past the header's width (a longer row with a
// value there stays as it is). A file as the program writes it stays as it is.
void dropSpreadsheetPadding(QList<QStringList> &rows);

// Whether a row of the file opens one of the sections of csvSectionTitles.
bool holdsSectionTitle(const QList<QStringList> &rows);

// Reads the table file to open: tryReadCsvFile, then dropSpreadsheetPadding.
// False, with a message naming the file, also when no section title is found
// (a file of something else, or in an encoding not read): rows are then empty.
bool readTableFile(const QString &path, QList<QStringList> &rows, QString *errorMessage = nullptr);

// The platform a table file was written for, told by its section titles and
// the columns of its goods section: "5.0", "2.5", or empty when nothing in it
// belongs to one platform only (a goods section of names, barcodes and prices).
QString tableFilePlatform(const QList<QStringList> &rows);

// The lines of a file a table cannot take, as one text under `heading`: the
// first ones in full (file line, column, value, why), then how many more.
QString badLinesText(const QString &heading, const QStringList &lines);
// The heading of the lines an import of section `section` left out.
QString leftOutHeading(const QString &section, int count);
// `text` without the lists of left-out lines (badLinesText under a
// leftOutHeading) in it: for a report after the user has seen them whole.
QString withoutLeftOutLines(const QString &text);

#endif // CSVSECTIONS_H
