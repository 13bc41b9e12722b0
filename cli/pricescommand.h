#ifndef PRICESCOMMAND_H
#define PRICESCOMMAND_H

#include "cli/clioptions.h"

#include <QString>
#include <QVector>

#include <functional>

class AbstractTableModel;
struct PriceListMapping;
struct PriceListSheet;

// The prices command on one connected device: reads the goods, compares
// them with the price list, prints the preview's counts, puts the changes
// in as edits and writes only the records that now differ (none with
// --dry-run). The device work goes through the command that runs it.
class PricesCommand
{
public:
    // What the running command lends: its read and write of a table (0 or
    // an exit code), its output, and the counts of its result line.
    struct Host
    {
        std::function<int(AbstractTableModel *goods)> read;
        std::function<int(AbstractTableModel *goods)> write;
        std::function<void(const QString &text)> report; // the preview's counts
        std::function<void(const QString &text)> say;    // a line on stderr
        std::function<void(const AbstractTableModel *goods, const QString &text)> warn;
        std::function<int(int code, const QString &text)> fail;
        std::function<void(const AbstractTableModel *goods, int changed, int unchanged, int added)> counts;
    };

    PricesCommand(const CliOptions &options, Host host);

    // The exit code (CliCommand's).
    int run(const QVector<AbstractTableModel *> &models);

private:
    // The list's column a --price or --name names (its header, or its number
    // from 1); -1 with a message when none does.
    int columnOf(const QString &given, const QStringList &header, int columns, const QString &option);
    // The mapping of the options over the guessed (or remembered) one; false
    // (after saying why) when the key's column cannot be found.
    bool mapping(const PriceListSheet &sheet, AbstractTableModel *goods, PriceListMapping *mapping);

    CliOptions m_options;
    Host m_host;
};

#endif // PRICESCOMMAND_H
