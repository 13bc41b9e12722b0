#ifndef SECTIONSINK_H
#define SECTIONSINK_H

#include <QByteArray>
#include <QList>
#include <QStringList>

// Where a table puts its section of a table file a part at a time (see
// AbstractTableModel::exportSection): rows of cells, or rows already encoded
// as the file holds them. Either answers false to stop the export.
class SectionSink
{
public:
    virtual ~SectionSink() = default;
    virtual bool rows(const QList<QStringList> &rows) = 0;
    virtual bool encoded(const QByteArray &bytes) = 0;
};

#endif // SECTIONSINK_H
