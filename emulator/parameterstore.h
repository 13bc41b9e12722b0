#ifndef PARAMETERSTORE_H
#define PARAMETERSTORE_H

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>

// One typed value of the parameter store.
struct ParamValue
{
    enum Type { Bool, Int, Double, String, Bytes, DateTime };
    Type type = Int;
    QVariant value;

    static ParamValue fromBool(bool v) { return {Bool, v}; }
    static ParamValue fromInt(uint32_t v) { return {Int, static_cast<uint>(v)}; }
    static ParamValue fromDouble(double v) { return {Double, v}; }
    static ParamValue fromString(const QString &v) { return {String, v}; }
    static ParamValue fromBytes(const QByteArray &v) { return {Bytes, v}; }
    static ParamValue fromDateTime(qint64 v) { return {DateTime, v}; }
};

// The driver's parameters keyed by id. Getters convert between the types where
// the conversion is lossless (an integer read as text gives its digits, digits
// read as an integer give the number) and throw DeviceError otherwise.
// The record-argument id keeps every value set since the last command code.
class ParameterStore
{
public:
    void set(uint32_t id, const ParamValue &value);
    bool contains(uint32_t id) const;
    void remove(uint32_t id);

    bool getBool(uint32_t id) const;
    uint32_t getInt(uint32_t id) const;
    double getDouble(uint32_t id) const;
    QString getString(uint32_t id) const;
    QByteArray getBytes(uint32_t id) const;
    qint64 getDateTime(uint32_t id) const;
    ParamValue get(uint32_t id) const;

    // Arguments of the next record command, in the order they were set.
    QVector<ParamValue> takeArguments();

private:
    ParamValue lookup(uint32_t id) const;

    mutable QMutex mutex;
    QHash<uint32_t, ParamValue> values;
    QVector<ParamValue> arguments;
};

// Conversions shared by the store and the command argument checks.
bool paramToUInt(const ParamValue &value, uint32_t *out);
bool paramToString(const ParamValue &value, QString *out);
bool paramToDouble(const ParamValue &value, double *out);

#endif // PARAMETERSTORE_H
