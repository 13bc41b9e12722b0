#ifndef CLIOPTIONS_H
#define CLIOPTIONS_H

#include <QString>
#include <QStringList>

// The command line as given: a command and its options, checked for what can
// be checked without the device.
struct CliOptions
{
    enum class Command { None, Help, Info, Read, Write, Sync, Clear, Prices };

    Command command = Command::None;
    // Table names as given to --tables (goods, suppliers, …); empty: all.
    QStringList tables;
    bool allButGoods = false;
    QString out;
    QString in;
    bool dryRun = false;
    bool skipBadRows = false;
    bool takeFileValues = false;
    bool yes = false;
    bool quiet = false;
    bool resultJson = false;
    // The text of --driver-settings (a leading @ names a file); empty: the
    // settings the window stored last.
    QString driverSettings;
    bool hasDriverSettings = false;
    int quantity = 0; // 0: the window's stored quantity
    // Fleet runs: --fleet FILE, -j N, --json.
    QString fleetFile;
    int jobs = 1;
    bool json = false;
    // prices: what finds the goods (barcode, number, name), the list's
    // columns given by header or number (empty: guessed), markup and rounding.
    QString match;
    QString priceColumn;
    QString nameColumn;
    double markup = 0;
    int roundKopecks = 1;
    bool addNew = false;
    // The arguments minus --fleet FILE, -j N and --json, for the fleet's children.
    QStringList childArguments;

    // Every table name --tables takes, in the order of the help.
    static const QStringList &tableNames();
    // Parses the arguments (without the program's name); false with a Russian
    // message in `error` for a usage the command cannot run.
    static bool parse(const QStringList &arguments, CliOptions *options, QString *error);
    // The help text (Russian).
    static QString usage();
};

#endif // CLIOPTIONS_H
