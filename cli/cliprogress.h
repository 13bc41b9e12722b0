#ifndef CLIPROGRESS_H
#define CLIPROGRESS_H

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdio>

// The command line's progress on stderr while a table is read or written: a
// redrawn bar on a terminal, one line per finished table in a log, or nothing.
// startTable() and finishTable() are called by the command's own thread;
// step() by the worker for every record, so it only counts and redraws when
// enough time has passed since the last drawing.
class CliProgress
{
public:
    enum class Mode { None, Bar, Lines };

    CliProgress(FILE *out, Mode mode);
    CliProgress(const CliProgress &) = delete;
    CliProgress &operator=(const CliProgress &) = delete;

    // `total` is -1 when the number of records is not known in advance.
    void startTable(const QString &tableName, int total);
    void step(int n = 1);
    // Ends the table: "<table>: <summaryText> за 2,1 с", the summary being
    // "N записей" when not given. On a terminal this line replaces the bar.
    void finishTable(const QString &summaryText = {});

    Mode mode() const { return outputMode; }

    // "1 запись", "3 записи", "25 записей".
    static QString recordCount(int n);
    // The pieces of the output, public for their tests.
    static QString barText(const QString &tableName, int count, int total, double seconds);
    static QString lineText(const QString &tableName, int count, double seconds, const QString &summaryText);

private:
    void drawBar(); // with `drawing` held
    void write(const QString &text);

    FILE *const out;
    const Mode outputMode;
    QMutex drawing; // one drawing at a time; step() skips when busy
    QString table;
    int total = -1;
    std::atomic<int> count{0};
    QElapsedTimer clock; // started once, read by any thread
    qint64 tableStartMs = 0;
    std::atomic<qint64> nextDrawMs{0};
    int lastWidth = 0;
    std::atomic<bool> active{false};
};

#endif // CLIPROGRESS_H
