#ifndef TABLEINFO_H
#define TABLEINFO_H

#include <QMetaType>
#include <QString>
#include <QVector>

// One table of a group progress dialog: the steps announced and its name.
struct TableInfo
{
    // Unknown: the table's length shows only when its read ends.
    static constexpr int Unknown = -1;
    int count = 0;
    QString name;
};

Q_DECLARE_METATYPE(TableInfo)

#endif // TABLEINFO_H
