#ifndef VALUEROWSTORE_H
#define VALUEROWSTORE_H

#include "core/table/abstracttablemodel.h"
#include "core/table/edithistory.h"
#include "core/table/rowstore.h"

#include <functional>
#include <utility>

// Row states of a table whose row is one value (a setting, a field of the
// default commodity): `current` as shown and edited, `known` as the device
// holds it, the two as long as each other while `held` answers true. The
// table's length is not the user's to change here. `unload` puts the table
// back as it is before anything was read or opened; without it every value
// becomes an empty one.
template <typename Values> class ValueRowStore : public RowStore
{
public:
    ValueRowStore(AbstractTableModel *model, Values &current, Values &known, std::function<bool()> held,
                  std::function<void()> unload = {})
        : model(model), current(current), known(known), held(std::move(held)), unload(std::move(unload))
    {
    }

    std::shared_ptr<State> saveRows(const QVector<int> &rows) const override
    {
        auto state = std::make_shared<ValuesState>();
        state->requested = rows;
        for (int row : rows) {
            if (row >= 0 && row < int(current.size()))
                state->entries.append({row, current[row]});
        }
        return state;
    }

    void restoreRows(const State &state) override
    {
        for (const Entry &entry : static_cast<const ValuesState &>(state).entries) {
            if (entry.row >= int(current.size()) || current[entry.row] == entry.value)
                continue;
            current[entry.row] = entry.value;
            emit model->dataChanged(model->index(entry.row, 0),
                                    model->index(entry.row, model->columnCount() - 1));
        }
    }

    bool matches(const State &state) const override
    {
        for (const Entry &entry : static_cast<const ValuesState &>(state).entries) {
            if (entry.row >= int(current.size()) || !(current[entry.row] == entry.value))
                return false;
        }
        return true;
    }

    bool hasSnapshot() const override { return held(); }

    QVariant snapshotData(const QModelIndex &index, int role) const override
    {
        const int row = index.row();
        if (!held() || row < 0 || row >= int(known.size()) || row >= int(current.size()))
            return QVariant();
        // The model shows only the current values: let it show the device's for a moment.
        std::swap(current[row], known[row]);
        const QVariant value = model->data(index, role);
        std::swap(current[row], known[row]);
        return value;
    }

    // A row is its value: put back, it is the device's whole.
    void settleRow(int row) override { Q_UNUSED(row) }

    void revertToSnapshot() override
    {
        model->applyReset([this] {
            model->editHistory()->clear();
            const bool knownHeld = held();
            if (!knownHeld && unload) {
                unload();
                return;
            }
            for (int row = 0; row < int(current.size()); ++row)
                current[row] = knownHeld && row < int(known.size()) ? known[row] : Value{};
        });
    }

private:
    using Value = std::decay_t<decltype(std::declval<Values &>()[0])>;
    struct Entry
    {
        int row;
        Value value;
    };
    class ValuesState : public State
    {
    public:
        QVector<Entry> entries;
        QVector<int> requested;
        qint64 bytes() const override
        {
            return sizeof(*this) + entries.capacity() * qint64(sizeof(Entry)) +
                   requested.capacity() * qint64(sizeof(int));
        }
        QVector<int> rows() const override { return requested; }
    };

    AbstractTableModel *model;
    Values &current;
    Values &known;
    std::function<bool()> held;
    std::function<void()> unload;
};

#endif // VALUEROWSTORE_H
