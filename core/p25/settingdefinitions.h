#ifndef SETTINGDEFINITIONS_H
#define SETTINGDEFINITIONS_H

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

#include "core/table/celleditor.h"

// What the settings table knows of one setting of a platform 2.5 device.
struct SettingDefinition25
{
    // Translated; "Зарезервировано" for a reserved setting.
    QString name;
    // 65759 on the direct path: 1 or 2 integer, 3 or 4 text; 0 only for
    // settings read and written by their converters.
    int valueKind = 0;
    // Code -> text of a list setting, shown in code order; empty otherwise.
    QMap<qint64, QString> options;
    // How the grid edits the row's value (Default: the grid's own editor).
    CellEditor editor;
    // Greyed and read-only; never written.
    bool reserved = false;
    // Shown disabled: neither selectable nor editable.
    bool disabled = false;
    // A secret (password, PIN): shown masked, typed without being shown.
    bool secret = false;
    // Four numbers of 0..255 separated by dots.
    bool ipv4 = false;
    // A date as ddMMyy ("000000" for none).
    bool date = false;
    // The text editor's limit of length (0: none of its own).
    int maxLength = 0;
    // Converters; when empty the value is read or written directly.
    std::function<QVariant(int n)> readValue;
    std::function<void(int n, const QVariant &value)> writeValue;

    // Held as text (text settings and every converted one), otherwise as a
    // 64-bit integer.
    bool isText() const { return valueKind == 3 || valueKind == 4 || readValue; }
};

// The 155 settings in setting order: setting n is entry n - 1. Built on
// first use; constant afterwards.
const QVector<SettingDefinition25> &settingDefinitions25();

#endif // SETTINGDEFINITIONS_H
