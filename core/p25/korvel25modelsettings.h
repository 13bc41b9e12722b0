#ifndef KORVEL25MODELSETTINGS_H
#define KORVEL25MODELSETTINGS_H

#include "core/table/abstracttablemodel.h"
#include "core/table/valuerowstore.h"

#include <QMap>
#include <QVariant>
#include <QVector>

struct SettingDefinition25;

// The device settings of a platform 2.5 device (table 2, row 1: setting n is
// field n), one grid row per setting with a single value column that appears
// after the first read. Values are read and written one setting at a time;
// a write sends only the settings that differ from what was read.
//
// After a read that was canceled or failed part-way only the first settings
// hold a value: the other rows show an empty grey cell that cannot be edited
// and is never written. So do the settings a file opened with nothing read
// does not give.
//
// The file section "Таблица настроек. 1.1" holds one row per setting a write
// may send ("Id" the setting's number, its name for the reader, "Значение"
// as edited): never a secret (the access password, the PIN), a reserved or
// a disabled setting. An open takes each value through the setting's own
// converter (an address, a date, a number of 32 bits, a text of the editor's
// length); a secret in a file is passed over.
class Korvel25ModelSettings : public AbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ValueColumn = 0 };

    explicit Korvel25ModelSettings(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    QString tableName() const override;
    void readFromDevice() override;
    ViewDescription viewDescription() const override;
    int readStepCount() override;
    bool writeToDevice() override;
    int writeStepCount() override;
    bool isRowChanged(int row) const override { return isChanged(row); }
    RowStore *rowStore() override { return &store; }
    void acceptChanges() override;
    void exportRows(QList<QStringList> &csv) override;
    void importRows(const QList<QStringList> &file) override;
    FileCheck checkFile(const QList<QStringList> &file) const override;
    bool hasFileSection() const override { return true; }
    int fileSectionOrder() const override { return 1; }
    QString platformName() const override { return QStringLiteral("2.5"); }

    // A setting of the file section: never a secret, nor one a write never sends.
    static bool inFile(const SettingDefinition25 &definition);

private:
    struct FileValues
    {
        bool found = false;
        QMap<int, QVariant> values; // by row, secrets left out
        QStringList badLines;
        QString problem;
    };
    FileValues fromFile(const QList<QStringList> &file) const;
    // The value a file's text gives the setting, or an invalid one with `why`.
    QVariant fileValue(const SettingDefinition25 &definition, const QString &text, QString *why) const;

    bool isHeld(int row) const { return row >= 0 && row < values.size() && values.at(row).isValid(); }
    bool isChanged(int row) const;
    int cellState(int row) const;
    QVariant displayValue(int row) const;
    // The value as the setting holds it, or an invalid variant when refused.
    QVariant accepted(const SettingDefinition25 &definition, const QVariant &value) const;
    void publish(const QVector<QVariant> &read, bool complete);

    const QVector<SettingDefinition25> &definitions;
    // Values of the first settings (entry i is setting i + 1; an invalid one
    // is not held) and the device's (shorter, or invalid where unknown);
    // changed only on the model's own thread.
    QVector<QVariant> values;
    QVector<QVariant> snapshot;
    // The value column shows: after a whole read or an open.
    bool valuesShown = false;
    ValueRowStore<QVector<QVariant>> store{this, values, snapshot, [this] { return !snapshot.isEmpty(); }};
};

#endif // KORVEL25MODELSETTINGS_H
