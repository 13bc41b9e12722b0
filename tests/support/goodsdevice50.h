#ifndef GOODSDEVICE50_H
#define GOODSDEVICE50_H

#include "core/p50/tablerequest.h"
#include "driver/driverhelpers.h"
#include "fakedriver.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVector>

// A goods record as the device answers the record request (17 values).
inline QVariantList deviceRecord(const QString &barcode = QStringLiteral("4600000000001"),
                                 double kopecks = 12345, uint flags = 0, bool hasName = true)
{
    return {barcode, kopecks, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0u, flags, hasName ? 1u : 0u, 2u, 11u, 1u, 3u, 9u};
}

// A platform 5.0 goods base as the table requests see it: records by number
// (from 1), names by record number, a record count that may differ from the
// records held. Every request is kept; failures are scripted.
struct GoodsDevice
{
    struct Request
    {
        int group;
        int command;
        QVariantList arguments;
    };

    QVector<QVariantList> records;
    QMap<int, QString> names;
    int reportedCount = -1; // -1: the number of records held
    uint capacity = 0;      // the records it takes, as the information request says; 0: none said

    // Record n's answer breaks off after `breakAfter` values (code 2).
    int breakRecord = 0;
    int breakAfter = 0;
    // Record requests that fail, by record number: error code.
    QMap<int, int> recordErrors;
    // Name reads that fail, by record number: error code.
    QMap<int, int> nameErrors;
    // Failures of whole requests, by command, taken first to last (code).
    QMap<int, QList<int>> commandErrors;

    QList<Request> requests;

    explicit GoodsDevice(FakeDriver &fake, int count = 0)
    {
        for (int n = 1; n <= count; ++n) {
            records << deviceRecord(QString::number(4600000000000LL + n), 100 * n);
            names.insert(n, QStringLiteral("Товар %1").arg(n));
        }
        fake.device = [this](FakeDriver &drv, const QString &call) {
            if (call == QLatin1String("begin_read_records"))
                return begin(drv);
            if (call == QLatin1String("read_next_record"))
                return next(drv);
            return 0;
        };
    }

    QList<Request> requestsOf(int command) const
    {
        QList<Request> result;
        for (const Request &r : requests) {
            if (r.command == command)
                result << r;
        }
        return result;
    }

    int fail(FakeDriver &drv, int code)
    {
        drv.setError(code, QStringLiteral("Ошибка %1").arg(code));
        return -1;
    }

    int begin(FakeDriver &drv)
    {
        int start = drv.paramLog.size() - 1;
        while (start > 0 && drv.paramLog.at(start).first != KDRV_PARAM_RECORD_SOURCE)
            --start;
        Request request{drv.params.value(KDRV_PARAM_RECORD_TABLE_GROUP).toInt(),
                        drv.params.value(KDRV_PARAM_RECORD_COMMAND).toInt(),
                        {}};
        for (int i = start; i < drv.paramLog.size(); ++i) {
            if (drv.paramLog.at(i).first == KDRV_PARAM_RECORD_ARGUMENT)
                request.arguments << drv.paramLog.at(i).second;
        }
        requests << request;
        pending.clear();
        position = 0;
        failAt = -1;

        QList<int> &errors = commandErrors[request.command];
        if (!errors.isEmpty())
            return fail(drv, errors.takeFirst());

        switch (request.command) {
        case TableRequest::Info:
            pending = {0u, capacity, 0u, uint(reportedCount >= 0 ? reportedCount : records.size())};
            break;
        case TableRequest::ReadGoods: {
            const int n = request.arguments.at(0).toInt();
            if (recordErrors.contains(n))
                return fail(drv, recordErrors.value(n));
            if (n < 1 || n > records.size())
                return fail(drv, KDRV_ERROR_NO_SUCH_RECORD);
            pending = records.at(n - 1);
            if (n == breakRecord)
                failAt = breakAfter;
            break;
        }
        case TableRequest::ReadText: {
            const int n = request.arguments.at(1).toInt();
            if (nameErrors.contains(n))
                return fail(drv, nameErrors.value(n));
            if (!names.contains(n))
                return fail(drv, KDRV_ERROR_NO_SUCH_RECORD);
            pending = {names.value(n)};
            break;
        }
        case TableRequest::WriteGoods: {
            const int n = request.arguments.at(0).toInt();
            QVariantList record = request.arguments.mid(1);
            record.insert(11, names.contains(n) ? 1u : 0u);
            while (records.size() < n)
                records << deviceRecord();
            records[n - 1] = record;
            break;
        }
        case TableRequest::WriteText:
            names.insert(request.arguments.at(1).toInt(), request.arguments.at(3).toString());
            break;
        default:
            break;
        }
        return 0;
    }

    int next(FakeDriver &drv)
    {
        if (position == failAt)
            return fail(drv, 2);
        // The current answer value; one stepped over unread is simply replaced.
        drv.answers[KDRV_PARAM_RECORD_VALUE] = {pending.value(position++)};
        return 0;
    }

private:
    QVariantList pending;
    int position = 0;
    int failAt = -1;
};

#endif // GOODSDEVICE50_H
