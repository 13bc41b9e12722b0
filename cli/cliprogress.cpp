/*
 * Draws the progress of one table at a time and writes its closing line. startTable() resets the
 * state, step() counts from the worker and now and then redraws, and finishTable() ends the table.
 * The drawing mutex guards the table's fields and the output, while the counter and the next
 * drawing time are atomic so that step() can usually return without the lock.
 */
#include "cli/cliprogress.h"

#include <QLocale>
#include <QMutexLocker>

namespace {

// A terminal gets at most this many drawings a second.
constexpr qint64 RedrawIntervalMs = 100;
constexpr int BarCells = 20;

QString secondsText(double seconds)
{
    // The command speaks Russian whatever the machine's locale is.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(seconds, 'f', 1);
}

} // namespace

CliProgress::CliProgress(FILE *out, Mode mode) : out(out), outputMode(mode)
{
    clock.start();
}

// The last digit picks the Russian word form, except for 11 to 14: 21 gives "запись" and 22
// "записи", but 11 and 112 give "записей".
QString CliProgress::recordCount(int n)
{
    const int lastTwo = n % 100;
    const int last = n % 10;
    const char *word = "записей";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = "запись";
        else if (last >= 2 && last <= 4)
            word = "записи";
    }
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

QString CliProgress::barText(const QString &tableName, int count, int total, double seconds)
{
    const qint64 rate = seconds > 0 ? qRound64(count / seconds) : 0;
    QString text = tableName + QLatin1Char(' ');
    if (total >= 0) {
        // With 50 of 200 this fills 50 * 20 / 200 = 5 cells. The 64-bit product cannot overflow,
        // qMin() keeps a count above the total within the bar, and a total of 0 shows a full bar
        // instead of dividing by zero.
        const int done = total > 0 ? int(qint64(qMin(count, total)) * BarCells / total) : BarCells;
        text += QLatin1Char('[') + QString(done, QLatin1Char('#')) +
                QString(BarCells - done, QLatin1Char('.')) + QStringLiteral("] %1/%2").arg(count).arg(total);
    } else {
        text += QString::number(count);
    }
    return text + QStringLiteral(" %1 зап./с").arg(rate);
}

QString CliProgress::lineText(const QString &tableName, int count, double seconds, const QString &summaryText)
{
    const QString what = summaryText.isEmpty() ? recordCount(count) : summaryText;
    return QStringLiteral("%1: %2 за %3 с").arg(tableName, what, secondsText(seconds));
}

void CliProgress::startTable(const QString &tableName, int tableTotal)
{
    QMutexLocker lock(&drawing);
    table = tableName;
    total = tableTotal;
    count.store(0);
    lastWidth = 0;
    tableStartMs = clock.elapsed();
    nextDrawMs.store(0);
    // Set after the other fields, so the table counts as running only once they are reset.
    active.store(true);
    if (outputMode == Mode::Bar)
        drawBar();
}

void CliProgress::step(int n)
{
    // Counts in every mode, since finishTable() prints the sum even where no bar is drawn.
    count.fetch_add(n, std::memory_order_relaxed);
    if (outputMode != Mode::Bar || clock.elapsed() < nextDrawMs.load(std::memory_order_relaxed))
        return;
    // A worker that finds another thread drawing leaves it to that one.
    if (!drawing.tryLock())
        return;
    // Checked again under the lock: finishTable() may have run meanwhile, and a bar drawn now
    // would follow the finished line.
    if (active.load())
        drawBar();
    drawing.unlock();
}

void CliProgress::finishTable(const QString &summaryText)
{
    QMutexLocker lock(&drawing);
    // A second call, or one without startTable(), prints nothing.
    if (!active.exchange(false))
        return;
    if (outputMode == Mode::None)
        return;
    const QString line =
        lineText(table, count.load(), (clock.elapsed() - tableStartMs) / 1000.0, summaryText);
    if (outputMode == Mode::Bar) {
        // The finished table's line takes the bar's place on the terminal.
        write(QLatin1Char('\r') + line + QString(qMax(0, lastWidth - line.size()), QLatin1Char(' ')) +
              QLatin1Char('\n'));
    } else {
        write(line + QLatin1Char('\n'));
    }
}

void CliProgress::drawBar()
{
    const qint64 now = clock.elapsed();
    nextDrawMs.store(now + RedrawIntervalMs, std::memory_order_relaxed);
    const QString bar =
        barText(table, count.load(std::memory_order_relaxed), total, (now - tableStartMs) / 1000.0);
    // Blanks erase what is left of a longer earlier drawing.
    write(QLatin1Char('\r') + bar + QString(qMax(0, lastWidth - bar.size()), QLatin1Char(' ')));
    // Keeps the length without the blanks, as they have already erased the rest.
    lastWidth = bar.size();
}

void CliProgress::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    // A bar has no line break, so without the flush it could wait in a buffer.
    std::fflush(out);
}
