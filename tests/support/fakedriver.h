#ifndef FAKEDRIVER_H
#define FAKEDRIVER_H

#include "driver/kdrv.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QVariant>

#include <functional>

// A scripted stand-in for the driver wrapper. While it exists it is what
// driverInstance() answers. It records every call with its arguments in order
// ("open()", "set_param_int(65668, 11)", "get_param_str(65558)", ...),
// keeps the parameters set, answers getters from queued answers or the
// last value set, and fails calls on cue.
class FakeDriver : public Korvel::Kdrv::Kdrv
{
public:
    FakeDriver();
    ~FakeDriver() override;

    // Everything called so far, in order, and the thread each call came from.
    QStringList calls;
    QList<QThread *> callThreads;
    // Only the calls whose name starts with one of the prefixes.
    QStringList callsMatching(const QStringList &prefixes) const;
    // The calls made on `thread`, in order.
    QStringList callsOn(QThread *thread) const;
    void clearCalls()
    {
        calls.clear();
        callThreads.clear();
    }

    // Last value set per parameter id, and every set in order.
    QMap<uint32_t, QVariant> params;
    QList<QPair<uint32_t, QVariant>> paramLog;

    // Answers for the getters of one id, taken first to last; when none is
    // queued a getter answers the last value set for the id (or a default).
    // A getter failing on cue takes no answer and leaves its value alone.
    void queueAnswer(uint32_t id, const QVariant &value) { answers[id].append(value); }
    QMap<uint32_t, QList<QVariant>> answers;

    // Makes the n-th call (from 1, counting from now) named `call` fail with
    // a negative result and the given error. Several failures of one call
    // queue up: each counts from the call after the previous one fired.
    void failAt(const QString &call, int code, const QString &description, int occurrence = 1);
    // Called on every device operation (open, close, query_data,
    // read_model_flags, read/write_device_setting_raw, commit_settings,
    // begin/read_next/end_read_records, apply_single_settings) after it was
    // recorded; a negative result fails the call with the error set by
    // setError. Use it to answer table requests like a device would.
    std::function<int(FakeDriver &, const QString &call)> device;
    void setError(int code, const QString &description);

    // Library-level values.
    QByteArray version = "fake 1.0";
    QString settingsJson;
    int propertiesResult = 0;
    bool opened = false;

    QByteArray get_version_string() override;
    int set_settings(const QString &json) override;
    int get_settings(QString &json) override;
    int set_single_setting(const QString &key, const QString &value) override;
    int get_single_setting(const QString &key, QString &value) override;
    int is_opened() override;
    int error_code() override;
    QString error_description() override;
    int reset_error() override;

    int set_param_bool(uint32_t id, bool value) override;
    int set_param_int(uint32_t id, uint32_t value) override;
    int set_param_double(uint32_t id, double value) override;
    int set_param_str(uint32_t id, const QString &value) override;
    int set_param_bytearray(uint32_t id, const QByteArray &value) override;

    int get_param_bool(uint32_t id, bool &value) override;
    int get_param_int(uint32_t id, uint32_t &value) override;
    int get_param_double(uint32_t id, double &value) override;
    int get_param_str(uint32_t id, QString &value) override;
    int get_param_bytearray(uint32_t id, QByteArray &value) override;

    int show_properties(int parentKind, void *parent) override;

    int apply_single_settings() override;
    int open() override;
    int close() override;
    int query_data() override;
    int read_device_setting_raw() override;
    int write_device_setting_raw() override;
    int commit_settings() override;
    int read_model_flags() override;
    int begin_read_records() override;
    int read_next_record() override;
    int end_read_records() override;

private:
    struct Failure
    {
        QString call;
        int remaining;
        int code;
        QString description;
    };
    int record(const QString &call, const QString &arguments = QString());
    int deviceCall(const QString &call);
    int setParam(const QString &call, uint32_t id, const QVariant &value, const QString &shown);
    QVariant answer(uint32_t id);
    template <typename T, typename Convert>
    int getParam(const QString &call, uint32_t id, T &value, Convert convert);

    // Two threads calling at once is a fault the tests look for, not a crash.
    QMutex mutex;
    QList<Failure> failures;
    int lastCode = 0;
    QString lastDescription;
};

#endif // FAKEDRIVER_H
