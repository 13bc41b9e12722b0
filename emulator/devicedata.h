#ifndef DEVICEDATA_H
#define DEVICEDATA_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// Everything an emulated device keeps between sessions, for both platforms.

// One goods record. Both platforms share it; fields a platform lacks keep
// their defaults. The defaults are the record a cleared 5.0 device answers.
struct GoodsRecord
{
    QString name;
    QString barcode;  // decimal digits; empty when there is none
    qint64 price = 0; // kopecks
    int taxSystem = 0;
    int taxNumber = 1;
    int department = 1;
    int paymentSubject = 1;
    int paymentMethod = 4;
    int supplier = 0;
    int unit = 0;
    int marking = 0;
    int flags = 255; // 5.0: bit 7 not in use, bit 0 ask price; 2.5: 0xFF not in use
    int plannedStatus = 0;
    int quantityMeasure = 0;
    int fractionNumerator = 0;
    int fractionDenominator = 0;
    int agent = 0;
};

// Texts of a 5.0 list record keyed by their tag (units, suppliers, agents).
using TextRecord = QMap<int, QString>;

struct User50
{
    QString name;
    QString inn;
    QString password;
    int role = 0;
};

struct DefaultCommodity50
{
    int taxSystem = 1;
    int taxNumber = 1;
    int department = 1;
    int paymentSubject = 1;
    int paymentMethod = 4;
};

struct Platform50Data
{
    QVector<GoodsRecord> goods;
    QVector<User50> users;
    QVector<TextRecord> suppliers; // list 1
    QVector<TextRecord> units;     // list 2
    QVector<TextRecord> agents;    // list 3
    DefaultCommodity50 defaultCommodity;
};

struct User25
{
    QString password; // field 1: one to eight digits
    QString name;     // field 2
    QString inn;      // field 3
};

struct Supplier25
{
    QString inn;   // field 1
    QString name;  // field 2
    QString phone; // field 3
};

struct Platform25Data
{
    QVector<GoodsRecord> goods;    // table 1
    QMap<int, QVariant> settings;  // table 2 row 1: field -> qlonglong, QString or QByteArray
    QVector<User25> users;         // table 3
    QVector<Supplier25> suppliers; // table 23
    QStringList units;             // table 24
};

struct DeviceData
{
    Platform50Data p50;
    Platform25Data p25;
};

// Fixed sizes of the emulated tables.
namespace DeviceLimits {
constexpr int goodsCapacity = 10000;      // default; 5.0 takes the "goodsCapacity" setting
constexpr int maxGoodsCapacity = 1000000; // the largest goods base of a 5.0 device
constexpr int listRecords = 16;           // units, suppliers, agents (5.0); units, suppliers (2.5)
constexpr int users50 = 30;
constexpr int users25 = 30;
constexpr int settings25 = 155;
} // namespace DeviceLimits

// 5.0 text tags by list number (0 goods, 1 suppliers, 2 units, 3 agents).
namespace Tags {
constexpr int goodsName = 1030;
constexpr int unitName = 1197;
constexpr int supplierName = 1225;
constexpr int supplierInn = 1226;
constexpr int supplierPhone = 1171;
constexpr int transferOperatorPhone = 1075;
constexpr int agentOperation = 1044;
constexpr int agentPhone = 1073;
constexpr int acceptorPhone = 1074;
constexpr int transferOperatorName = 1026;
constexpr int transferOperatorAddress = 1005;
constexpr int transferOperatorInn = 1016;
} // namespace Tags

#endif // DEVICEDATA_H
