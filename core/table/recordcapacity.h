#ifndef RECORDCAPACITY_H
#define RECORDCAPACITY_H

#include <QString>

#include <atomic>

class AbstractTableModel;

// The number of records a device table takes, as the device reports it. A
// row past it is a place the device does not have: a changed row there is
// invalid and no write sends it. Set on any thread, read on any.
class RecordCapacity
{
public:
    // The value before the device was asked.
    static constexpr int Unknown = -1;

    // Unknown, 0 when the device reported no usable capacity, or the capacity.
    int value() const { return m_value.load(); }
    bool known() const { return value() != Unknown; }
    // Row `row` (from 0) lies past the capacity.
    bool excludes(int row) const
    {
        const int capacity = value();
        return capacity > 0 && row >= capacity;
    }
    // Takes what the device reported (from outside: a value below 1 is
    // none) and has `model`'s views show its rows' marks anew when it
    // differs from the value held.
    void take(qint64 reported, AbstractTableModel *model);

    // Why a changed row past `capacity` is invalid.
    static QString rowProblem(int capacity);
    // The changed rows of `model` past its recordCapacity, as one sentence
    // that ends with `outcome` («не записываются», «не записаны»); empty
    // when there are none.
    static QString rowsBeyond(const AbstractTableModel &model, const QString &outcome);

private:
    std::atomic_int m_value{Unknown};
};

#endif // RECORDCAPACITY_H
