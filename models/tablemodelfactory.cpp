/*
 * Builds the set of table models for one of two device platforms.
 */
#include "models/tablemodelfactory.h"

#include "models/abstracttablemodel.h"
#include "models/p25/korvel25modelcommodities.h"
#include "models/p25/korvel25modelmeasurementunits.h"
#include "models/p25/korvel25modelsettings.h"
#include "models/p25/korvel25modelsuppliers.h"
#include "models/p25/korvel25modelusers.h"
#include "models/p50/korvel50modelcommodities.h"
#include "models/p50/korvel50modeldefaultcommodity.h"
#include "models/p50/korvel50modelagents.h"
#include "models/p50/korvel50modelmeasurementunits.h"
#include "models/p50/korvel50modelsuppliers.h"
#include "models/p50/korvel50modelusers.h"

// The models come back in the order they are created here, so moving a line changes their
// positions for every caller that goes by index. Each model gets `parent` in its constructor; the
// vector holds plain pointers and deletes nothing.
QVector<AbstractTableModel *> createTableModels(bool platform50, QObject *parent)
{
    Q_UNUSED(parent)
    QVector<AbstractTableModel *> models;
    if (platform50) {
        models << new Korvel50ModelCommodities(parent);
        models << new Korvel50ModelUsers(parent);
        models << new Korvel50ModelDefaultCommodity(parent);
        models << new Korvel50ModelSuppliers(parent);
        models << new Korvel50ModelMeasurementUnits(parent);
        models << new Korvel50ModelAgents(parent);
    } else {
        // Platform 2.5 has a settings table, while the default commodity and agents tables exist
        // only in the platform 5.0 branch.
        models << new Korvel25ModelCommodities(parent);
        models << new Korvel25ModelUsers(parent);
        models << new Korvel25ModelSettings(parent);
        models << new Korvel25ModelSuppliers(parent);
        models << new Korvel25ModelMeasurementUnits(parent);
    }
    return models;
}
