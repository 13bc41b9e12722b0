#ifndef CLIPRICEOPTIONS_H
#define CLIPRICEOPTIONS_H

#include <QString>

struct CliOptions;

// The options of the prices command (--match, --price, --name, --markup,
// --round, --add-new), parsed and checked apart from the other commands'.
class CliPriceOptions
{
public:
    // The option is one of the command's that take a value.
    static bool takesValue(const QString &name);
    // Takes the option when it is one of the prices command's: true, with a
    // Russian message in `error` when its value is wrong; false for any other option.
    static bool parse(const QString &name, const QString &value, CliOptions *options, QString *error);
    // False with a message when the options do not fit together.
    static bool check(const CliOptions &options, QString *error);
    // The command's lines of the help.
    static QString usage();
    // The kopecks --round takes ("0.01", "0.10", "1.00"); 0 for another text.
    static int roundKopecks(const QString &text);
};

#endif // CLIPRICEOPTIONS_H
