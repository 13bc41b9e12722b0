/*
 * Builds the table models for one of two platforms and returns them as raw pointers, each
 * constructed with the given parent. The order of the appends is the order the caller gets, so
 * inserting a model shifts the index of those after it.
 */
#include "core/table/tablemodelfactory.h"

#include "core/p25/korvel25modelcommodities.h"
#include "core/p25/korvel25modelmeasurementunits.h"
#include "core/p25/korvel25modelsettings.h"
#include "core/p25/korvel25modelsuppliers.h"
#include "core/p25/korvel25modelusers.h"
#include "core/p50/korvel50modelagents.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/p50/korvel50modeldefaultcommodity.h"
#include "core/p50/korvel50modelmeasurementunits.h"
#include "core/p50/korvel50modelsuppliers.h"
#include "core/p50/korvel50modelusers.h"
#include "core/table/abstracttablemodel.h"

QVector<AbstractTableModel *> createTableModels(bool platform50, QObject *parent)
{
    Q_UNUSED(parent)
    QVector<AbstractTableModel *> models;
    if (platform50) {
        models << new Korvel50ModelCommodities(parent);
        models << new Korvel50ModelUsers(parent);
        // Index 2 differs by platform: the default commodity here, the settings in the other
        // branch. Suppliers and measurement units sit at 3 and 4 in both.
        models << new Korvel50ModelDefaultCommodity(parent);
        models << new Korvel50ModelSuppliers(parent);
        models << new Korvel50ModelMeasurementUnits(parent);
        // Only this list has a sixth model, so index 5 is out of range for the other.
        models << new Korvel50ModelAgents(parent);
    } else {
        models << new Korvel25ModelCommodities(parent);
        models << new Korvel25ModelUsers(parent);
        models << new Korvel25ModelSettings(parent);
        models << new Korvel25ModelSuppliers(parent);
        models << new Korvel25ModelMeasurementUnits(parent);
    }
    return models;
}
