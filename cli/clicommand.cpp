/*
 * Runs one command of the command-line tool against a connected device and turns the outcome into
 * an exit code. Settings are loaded and applied, the device is opened, and the table models are
 * created for its platform, after which the chosen command reads, writes, compares or clears
 * through those models. Device and file work goes to a worker thread through runTask, while this
 * thread keeps an event loop going for messages, timers and Ctrl+C. Commands share the per-table
 * reports, the step counters, the warning flag and the first message, from which the optional JSON
 * result is built. Cancelling is cooperative through one shared flag, except while a table file is
 * being loaded, when the process ends at once.
 */
#include "cli/clicommand.h"
#include "core/csv/filenamepart.h"

#include "cli/cliinterrupt.h"
#include "cli/clitext.h"
#include "cli/pricescommand.h"
#include "cli/settingstext.h"
#include "core/device/deviceconnection.h"
#include "core/settings/sharedsettings.h"

#include "core/p25/commodity25record.h"
#include "core/p25/korvel25modelcommodities.h"
#include "core/p50/tablerequest.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/recordcapacity.h"
#include "core/table/tablemodelfactory.h"
#include "driver/driverhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent>

#include <cstdlib>
#include <unistd.h>

namespace {

// Text and newline go out in one buffer, flushed at once, so a program reading through a pipe gets
// each line as it is written and not when the process ends.
void writeLine(FILE *file, const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

} // namespace

CliCommand::CliCommand(const CliOptions &options, QObject *parent) : QObject(parent), options(options)
{
    // The bar is drawn only when stderr is a terminal; redirected output gets plain lines.
    // Progress stays on stderr in both cases, which leaves stdout to the reports and the JSON
    // result.
    const CliProgress::Mode mode = options.quiet            ? CliProgress::Mode::None
                                   : isatty(fileno(stderr)) ? CliProgress::Mode::Bar
                                                            : CliProgress::Mode::Lines;
    progress = std::make_unique<CliProgress>(stderr, mode);
}

CliCommand::~CliCommand()
{
    // createModels makes the models with a null parent, so no QObject tree deletes them; this
    // class owns them.
    qDeleteAll(models);
}

// Maps a model's class name to the name used for it on the command line and in the JSON result.
// The goods classes of both platforms share the key "goods", so one command line works on either
// device. A class missing from the list gives an empty key, which makes it impossible to pick by
// name: a new model class needs an entry here.
QString CliCommand::tableKey(const AbstractTableModel *model)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("Korvel50ModelCommodities"), QStringLiteral("goods")},
        {QStringLiteral("Korvel25ModelCommodities"), QStringLiteral("goods")},
        {QStringLiteral("Korvel50ModelUsers"), QStringLiteral("users")},
        {QStringLiteral("Korvel25ModelUsers"), QStringLiteral("users")},
        {QStringLiteral("Korvel50ModelDefaultCommodity"), QStringLiteral("default")},
        {QStringLiteral("Korvel25ModelSettings"), QStringLiteral("settings")},
        {QStringLiteral("Korvel50ModelSuppliers"), QStringLiteral("suppliers")},
        {QStringLiteral("Korvel25ModelSuppliers"), QStringLiteral("suppliers")},
        {QStringLiteral("Korvel50ModelMeasurementUnits"), QStringLiteral("units")},
        {QStringLiteral("Korvel25ModelMeasurementUnits"), QStringLiteral("units")},
        {QStringLiteral("Korvel50ModelAgents"), QStringLiteral("agents")}};
    return keys.value(QString::fromLatin1(model->metaObject()->className()));
}

// Each stage runs only while the code is still Success. The device is closed before the result is
// printed, so the printed time includes the closing and the result line comes after the last work
// on the device.
int CliCommand::run()
{
    clock.start();
    // The settings are taken before Ctrl+C is caught: a read of a pipe that
    // never ends is then stopped as any program's, with no device touched.
    QString json;
    int code = loadSettings(&json);
    // A table file that is no regular file is refused before the device is
    // touched (a pipe would block the open for ever).
    const QString notRegular = options.in.isEmpty() ? QString() : SettingsText::notRegularReason(options.in);
    if (code == Success && !notRegular.isEmpty())
        code = fail(
            BadUsage,
            tr("Не удалось открыть файл «%1»: %2.").arg(QDir::toNativeSeparators(options.in), notRegular));
    if (code == Success) {
        interrupt = new CliInterrupt(this);
        connect(interrupt, &CliInterrupt::interrupted, this, &CliCommand::onInterrupt);
        code = execute(json);
    }
    closeDevice();
    // An interrupt replaces even Success or a device failure, so a Ctrl+C that arrives just as the
    // last record is written still ends with the interrupt's code. BadUsage is kept because it
    // tells the caller that the request itself has to change. The pointer is null when the command
    // stopped before Ctrl+C was being caught.
    if (interrupt && interrupt->happened() && code != BadUsage)
        code = interrupt->exitCode();
    if (options.resultJson)
        printResult(code);
    return code;
}

// May be called more than once: the flag is cleared before closing, so a later call does nothing.
// Both the normal end in run() and the immediate exit in onInterrupt() come through here.
void CliCommand::closeDevice()
{
    if (!connected)
        return;
    connected = false;
    // Closing hands the device back; a failure there changes nothing done.
    DeviceConnection::closeQuietly();
}

// The steps depend on each other: settings choose the device, the opened device tells its
// platform, and the platform decides which models are made. Here and in the commands, "if (const
// int code = ...)" treats any non-zero value as a reason to stop, so Success has to stay zero.
int CliCommand::execute(const QString &json)
{
    if (const int code = applySettings(json))
        return code;
    if (const int code = connectDevice())
        return code;
    createModels();
    switch (options.command) {
    case CliOptions::Command::Info:
        return info();
    case CliOptions::Command::Read:
        return read();
    case CliOptions::Command::Write:
        return write();
    case CliOptions::Command::Sync:
        return sync();
    case CliOptions::Command::Clear:
        return clear();
    case CliOptions::Command::Prices:
        return prices();
    case CliOptions::Command::None:
    case CliOptions::Command::Help:
        break;
    }
    return BadUsage;
}

// ---- connection ----

int CliCommand::loadSettings(QString *json)
{
    // Settings from the command line are checked before use, while the stored ones are passed on
    // as they are. The output string is set only on success.
    if (!options.hasDriverSettings) {
        // What the window stored; nothing stored leaves the driver's own.
        *json = SharedSettings::driverSettings();
        return Success;
    }
    // Settings given but empty, unreadable or not an object would leave the
    // driver on its default device, not the one meant: nothing is touched.
    QByteArray text;
    QString error;
    if (!SettingsText::load(options.driverSettings, &text, &error) ||
        !SettingsText::check(text, nullptr, &error))
        return fail(BadUsage, error);
    *json = QString::fromUtf8(text).trimmed();
    return Success;
}

// A refusal is reported as BadUsage, since the settings given are at fault; having no driver
// counts as a device failure, which other settings would not cure.
int CliCommand::applySettings(const QString &json)
{
    QString error;
    switch (DeviceConnection::applySettings(json, DeviceConnection::Refusal::Fail, &error)) {
    case DeviceConnection::Applied::Yes:
        return Success;
    case DeviceConnection::Applied::Refused:
        return fail(BadUsage, error);
    case DeviceConnection::Applied::NoDriver:
        break;
    }
    return fail(DeviceFailed, error);
}

int CliCommand::connectDevice()
{
    auto found = std::make_shared<DeviceInfo>();
    // Set before the attempt and not after it, so that closeDevice() also runs when the open fails
    // or is cancelled halfway.
    connected = true;
    const OperationResult result =
        runTask([this, found] { return DeviceConnection::open(found.get(), &canceled); });
    // Looked at before the result, so an open that fails because it was cancelled is not reported
    // as a device failure. The worker fills its own DeviceInfo, and the member is assigned only
    // after a successful open, on this thread.
    if (canceled)
        return Interrupted;
    if (result.code != 0)
        return fail(DeviceFailed, result.message);
    device = *found;
    if (!options.quiet)
        say(tr("%1 №%2: подключено")
                .arg(CliText::printable(device.modelName), CliText::printable(device.serialNumber)));
    return Success;
}

void CliCommand::createModels()
{
    models = createTableModels(device.platform50, nullptr);
    // A quantity on the command line wins; zero or less falls back to the stored setting.
    const int quantity = options.quantity > 0 ? options.quantity : SharedSettings::goodsQuantity();
    for (AbstractTableModel *model : qAsConst(models)) {
        // As the window does: the quantity is a setting of the 5.0 goods read.
        if (device.platform50)
            model->setCommodityQuantity(quantity);
        // The step handler is connected directly and so runs in the thread that emits the signal,
        // usually the worker. That is why the counter is atomic. It is shared between the map and
        // the handler, and writeTables reads it as the number of records written.
        auto counter = std::make_shared<std::atomic_int>(0);
        steps.insert(model, counter);
        connect(
            model, &AbstractTableModel::step, this,
            [this, counter] {
                counter->fetch_add(1, std::memory_order_relaxed);
                progress->step();
            },
            Qt::DirectConnection);
        // What the window shows in boxes during a write.
        connect(
            model, &AbstractTableModel::showMessage, this,
            [this, model](const QString &, const QString &text) { sayFor(model, text); },
            Qt::QueuedConnection);
        // Queued, unlike the steps: the handler changes the refused map and the first message,
        // which belong to this object's thread. An error shown by a model does not by itself make
        // the task fail, so the flag is kept for writeTables to turn into an exit code.
        connect(
            model, &AbstractTableModel::showError, this,
            [this, model](const QString &text) {
                refused[model] = true;
                sayFor(model, text);
                if (firstMessage.isEmpty())
                    firstMessage = model->tableName() + QStringLiteral(": ") + text;
            },
            Qt::QueuedConnection);
    }
}

// With allButGoods the list of names does not take part in the choice, and with neither option
// every model is taken. Names that match no model of the connected device are reported and
// skipped, not treated as an error, so one command line can serve devices of both platforms.
QVector<AbstractTableModel *> CliCommand::selectedModels()
{
    QVector<AbstractTableModel *> selected;
    QStringList found;
    for (AbstractTableModel *model : qAsConst(models)) {
        const QString key = tableKey(model);
        bool take = true;
        if (options.allButGoods)
            take = !model->isCommodityTable();
        else if (!options.tables.isEmpty())
            take = options.tables.contains(key);
        if (take)
            selected << model;
        found << key;
    }
    for (const QString &name : qAsConst(options.tables)) {
        if (!found.contains(name))
            say(tr("Таблицы %1 нет на ККТ платформы %2: пропущена.")
                    .arg(name, device.platform50 ? QStringLiteral("5.0") : QStringLiteral("2.5")));
    }
    return selected;
}

// Narrows the selection to tables that have a section in a table file. A dropped table is
// mentioned only if the user narrowed the selection; with the default choice of everything, the
// message would be noise.
QVector<AbstractTableModel *> CliCommand::fileTables()
{
    QVector<AbstractTableModel *> tables;
    for (AbstractTableModel *model : selectedModels()) {
        if (model->hasFileSection())
            tables << model;
        else if (!options.tables.isEmpty() || options.allButGoods)
            say(tr("%1: таблицы нет в файлах таблиц, пропущена.").arg(model->tableName()));
    }
    return tables;
}

// ---- commands ----

int CliCommand::info()
{
    report(tr("Модель: %1 (код %2)").arg(CliText::printable(device.modelName)).arg(device.modelCode));
    report(tr("Заводской номер: %1").arg(CliText::printable(device.serialNumber)));
    report(tr("Платформа: %1").arg(device.platform50 ? QStringLiteral("5.0") : QStringLiteral("2.5")));
    if (device.platform50) {
        // Held by shared pointer because the worker fills it and this thread reads it after the
        // task. Index 0 belongs to the skipped answer, so the capacity, the goods count and the
        // record count are at 1, 2 and 3; value() gives zero for an answer that did not come.
        auto answers = std::make_shared<QVariantList>();
        const OperationResult result = runTask([answers] {
            return TableTasks::guarded([answers] {
                *answers =
                    TableRequest::run(driverInstance(), TableRequest::Tables, TableRequest::Info,
                                      {int(TableRequest::GoodsList)},
                                      {TableRequest::Skip, QMetaType::Int, QMetaType::Int, QMetaType::Int});
            });
        });
        if (result.code != 0)
            return fail(DeviceFailed, result.message);
        report(tr("Ёмкость базы товаров: %1").arg(answers->value(1).toLongLong()));
        report(tr("Товаров в базе: %1 (записей в таблице: %2)")
                   .arg(answers->value(2).toLongLong())
                   .arg(answers->value(3).toLongLong()));
        return Success;
    }
    Korvel25ModelCommodities *goods = nullptr;
    for (AbstractTableModel *model : qAsConst(models)) {
        if (auto *found = qobject_cast<Korvel25ModelCommodities *>(model))
            goods = found;
    }
    // The record length has to be asked from the device first: extendedRecord() below picks
    // between the two sizes by what was learned here.
    const OperationResult result =
        runTask([goods] { return TableTasks::guarded([goods] { goods->learnRecordSize(); }); });
    if (result.code != 0)
        return fail(DeviceFailed, result.message);
    report(
        tr("Длина записи товара: %1 байт")
            .arg(goods->extendedRecord() ? Commodity25Record::ExtendedSize : Commodity25Record::BasicSize));
    return Success;
}

int CliCommand::read()
{
    // Only tables with a section in the table file can be kept.
    const QVector<AbstractTableModel *> tables = fileTables();
    if (tables.isEmpty())
        return fail(BadUsage, tr("Ни одна из выбранных таблиц не сохраняется в файл."));
    const int readCode = readTables(tables);
    // An interrupted read goes on to the save below; any other failure returns without writing a
    // file, so an existing file at that path is not replaced by a partial read.
    if (readCode != Success && readCode != Interrupted)
        return readCode;
    // A read stopped by Ctrl+C keeps what it read, as the window's grids do:
    // the file holds it, and the user was told what is missing.
    QString path = options.out;
    if (path.contains(QLatin1String("{serial}"))) {
        // The device's text becomes part of a name, never a path of its own.
        const QString part = fileNamePart(device.serialNumber);
        if (part.isEmpty())
            return fail(DeviceFailed,
                        tr("Заводской номер ККТ «%1» не годится для имени файла: файл не сохранён.")
                            .arg(CliText::printable(device.serialNumber)));
        path.replace(QStringLiteral("{serial}"), part);
    }
    if (const int code = saveFile(tables, path))
        return code;
    if (readCode == Interrupted) {
        const QString text =
            tr("Чтение прервано: файл %1 сохранён неполным.").arg(QDir::toNativeSeparators(path));
        say(text);
        // Overwrites the first message where other places fill it only when empty: in the JSON
        // result, the fact that the file is incomplete matters more than an earlier warning.
        firstMessage = text;
        return Interrupted;
    }
    return warned ? Warnings : Success;
}

// Writes the file's contents without reading the device's tables first. Everything that can be
// refused is refused before writeTables: unusable lines in openFile, then rows past the device's
// capacity in checkCapacity.
int CliCommand::write()
{
    const QVector<AbstractTableModel *> inFile = fileTables();
    if (inFile.isEmpty())
        return fail(BadUsage, tr("Ни одна из выбранных таблиц не записывается из файла."));
    QVector<const AbstractTableModel *> found;
    if (const int code = openFile(inFile, TableTasks::OpenMode::Replace, &found))
        return code;
    // Every table with a section in the file; the open left the others alone.
    QVector<AbstractTableModel *> toWrite;
    // A section with a header and no rows leaves nothing to send, so its table is dropped. If that
    // leaves no table at all, the command fails rather than reporting success with nothing
    // written.
    for (AbstractTableModel *model : inFile) {
        if (found.contains(model) && model->rowCount() > 0)
            toWrite << model;
    }
    if (toWrite.isEmpty())
        return fail(BadUsage,
                    tr("В файле «%1» нет строк выбранных таблиц.").arg(QDir::toNativeSeparators(options.in)));
    if (const int code = checkCapacity(toWrite))
        return code;
    if (const int code = writeTables(toWrite))
        return code;
    return warned ? Warnings : Success;
}

// Reads the device, lays the file over what was read, and writes the tables that differ. Unlike
// read(), it stops on an interrupted read too, because comparing against half a table would make
// records already in the device look new.
int CliCommand::sync()
{
    const QVector<AbstractTableModel *> inFile = fileTables();
    if (inFile.isEmpty())
        return fail(BadUsage, tr("Ни одна из выбранных таблиц не записывается из файла."));
    if (const int code = readTables(inFile))
        return code;
    // Row counts have to be taken before the import, since they are the only way to tell added
    // rows from changed ones afterwards.
    QHash<const AbstractTableModel *, int> readRows;
    for (const AbstractTableModel *model : qAsConst(inFile))
        readRows.insert(model, model->rowCount());
    if (const int code = openFile(inFile, TableTasks::OpenMode::OverRead))
        return code;

    QVector<AbstractTableModel *> toWrite;
    for (AbstractTableModel *model : qAsConst(inFile)) {
        TableReport &entry = reportOf(model);
        // printResult leaves out negative counts, so setting these to zero makes them appear in
        // the JSON even when nothing differs.
        entry.added = entry.changed = entry.unchanged = 0;
        // The import keeps the rows read at the front, so position tells new from old. With 100
        // rows read and 103 after the import, a changed row at index 5 counts as changed, and
        // changed rows at 100 to 102 count as added. The unchanged test comes first, so an
        // untouched row is never counted as either.
        for (int row = 0, n = model->rowCount(); row < n; ++row) {
            if (!model->isRowChanged(row))
                ++entry.unchanged;
            else if (row >= readRows.value(model))
                ++entry.added;
            else
                ++entry.changed;
        }
        report(tr("%1: добавлено %2, изменено %3, без изменений %4")
                   .arg(model->tableName())
                   .arg(entry.added)
                   .arg(entry.changed)
                   .arg(entry.unchanged));
        if (entry.added + entry.changed > 0)
            toWrite << model;
    }
    // Checked before the dry run ends, so a dry run fails on rows beyond the capacity just as the
    // real write would.
    if (const int code = checkCapacity(toWrite))
        return code;
    if (options.dryRun) {
        report(tr("Проверка (--dry-run): в ККТ ничего не записано."));
        return warned ? Warnings : Success;
    }
    // A device already up to date gets no write at all.
    if (!toWrite.isEmpty()) {
        if (const int code = writeTables(toWrite))
            return code;
    }
    return warned ? Warnings : Success;
}

int CliCommand::clear()
{
    if (!device.platform50)
        return fail(BadUsage, tr("Очистка таблиц выполняется только на ККТ платформы 5.0."));
    const OperationResult result = runTask([] { return TableTasks::clearTask(); });
    if (result.code != 0)
        return fail(DeviceFailed,
                    tr("Очистка таблиц в ККТ не завершена.") + QStringLiteral("\n") + result.message);
    say(tr("Таблицы в ККТ очищены."));
    return Success;
}

int CliCommand::prices()
{
    // The price command works only through these callbacks, so its reads, writes, warnings and
    // counts end up in the same reports, flags and exit codes as the other commands. They capture
    // this object, which is fine because the PricesCommand is a temporary that is gone when the
    // call returns.
    PricesCommand::Host host;
    host.read = [this](AbstractTableModel *goods) { return readTables({goods}); };
    host.write = [this](AbstractTableModel *goods) { return writeTables({goods}); };
    host.report = [this](const QString &text) { report(text); };
    host.say = [this](const QString &text) { say(text); };
    host.warn = [this](const AbstractTableModel *goods, const QString &text) { warnFor(goods, text); };
    host.fail = [this](int code, const QString &text) { return fail(code, text); };
    host.counts = [this](const AbstractTableModel *goods, int changed, int unchanged, int added) {
        TableReport &entry = reportOf(goods);
        entry.changed = changed;
        entry.unchanged = unchanged;
        entry.added = added;
    };
    return PricesCommand(options, host).run(models);
}

// ---- the tasks ----

int CliCommand::readTables(const QVector<AbstractTableModel *> &tables)
{
    // Each table is a task of its own, so a cancel is noticed between tables and the tables not
    // reached can be named. The first device failure ends the loop, leaving the later tables
    // unread.
    for (int t = 0; t < tables.size(); ++t) {
        AbstractTableModel *model = tables.at(t);
        if (canceled) {
            QStringList unread;
            for (int i = t; i < tables.size(); ++i)
                unread << tr("«%1»").arg(tables.at(i)->tableName());
            say(tr("Чтение прервано. Не прочитаны: %1.").arg(unread.join(QStringLiteral(", "))));
            return Interrupted;
        }
        const auto announce = [this](const QVector<TableInfo> &info) {
            if (!info.isEmpty())
                progress->startTable(info.first().name, info.first().count);
        };
        auto done = std::make_shared<TaskProgress>();
        const OperationResult result = runTask([this, model, announce, done] {
            return TableTasks::readTask({model}, ReadMode::AllTables, &canceled, announce, done.get());
        });
        progress->finishTable(tr("прочитано %1").arg(CliProgress::recordCount(model->rowCount())));
        // Recorded before the result is checked, so a read that failed or was stopped still
        // reports the rows it got.
        reportOf(model).read = model->rowCount();
        if (result.code != 0) {
            sayFor(model, result.message);
            if (firstMessage.isEmpty())
                firstMessage = model->tableName() + QStringLiteral(": ") + result.message;
            return DeviceFailed;
        }
        // Started but not completed means the cancel came in the middle of this table, for example
        // 1 started and 0 completed. The loop then goes round once more: the check at its top
        // names the remaining tables, or, if this was the last one, the final return gives
        // Interrupted.
        if (done->started > done->completed) {
            sayFor(model, tr("Чтение прервано: прочитаны только записи до отмены (%1).")
                              .arg(CliProgress::recordCount(model->rowCount())));
            continue;
        }
        if (!model->readProblem().isEmpty())
            warnFor(model, model->readProblem() + QStringLiteral(" ") +
                               tr("В командной строке это параметр --quantity."));
        printPartial();
    }
    return canceled ? Interrupted : Success;
}

// Takes the file in three tasks: load and check it, find the values a spreadsheet rewrote, then
// import. The user's decisions fall between them, and a refusal at any point returns before the
// import. The parsed file is passed along by shared pointer, and the optional output receives the
// tables that have a section in it.
int CliCommand::openFile(const QVector<AbstractTableModel *> &tables, TableTasks::OpenMode mode,
                         QVector<const AbstractTableModel *> *found)
{
    const QString path = options.in;
    // Asked again although run() has already checked: in a sync the device is read in between, and
    // by now the path may lead to something else.
    const QString notRegular = SettingsText::notRegularReason(path);
    if (!notRegular.isEmpty())
        return fail(BadUsage,
                    tr("Не удалось открыть файл «%1»: %2.").arg(QDir::toNativeSeparators(path), notRegular));
    if (canceled)
        return Interrupted;
    auto file = std::make_shared<TableTasks::TableFile>();
    // Ctrl+C while the file is read ends the command at once: nothing has
    // reached the device yet.
    readingFile = true;
    OperationResult result =
        runTask([tables, path, file] { return TableTasks::loadTask(tables, path, file.get()); });
    // From here on Ctrl+C no longer ends the process at once but sets the cancel flag, which
    // writeTables checks before it sends anything.
    readingFile = false;
    if (result.code != 0)
        return fail(BadUsage, result.message);
    // Every line the tables cannot take is listed; none is left out silently.
    if (!file->badLines.isEmpty()) {
        for (const QString &line : qAsConst(file->badLines))
            say(line);
        if (!options.skipBadRows) {
            return fail(BadUsage,
                        tr("Файл «%1» не записан: в нём есть строки, которые таблицы не могут принять "
                           "(%2). Чтобы записать остальные, добавьте --skip-bad-rows.")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(file->badLines.size()));
        }
    }
    if (file->usableRows == 0)
        return fail(BadUsage, tr("В файле «%1» нет строк выбранных таблиц, которые можно записать.")
                                  .arg(QDir::toNativeSeparators(path)));
    if (found)
        *found = file->found;
    // Over what was read, a value a spreadsheet rewrote (a «+» or leading
    // zeros dropped, ...) keeps the device's unless asked otherwise; each is named.
    result = runTask([tables, file, mode] { return TableTasks::rewritesTask(tables, file.get(), mode); });
    if (result.code != 0)
        return fail(BadUsage, result.message);
    // Has to be set before importTask, which is given the same file object. If the device's values
    // are kept, the run counts as having warnings, because part of the file was deliberately not
    // applied; if the file's values are taken, the list is only information.
    file->takeRewrites = options.takeFileValues;
    if (!file->rewrites.isEmpty()) {
        say(TableTasks::rewritesText(file->rewrites, file->takeRewrites));
        if (!file->takeRewrites) {
            say(tr("Чтобы взять эти значения из файла, добавьте --take-file-values."));
            warned = true;
            if (firstMessage.isEmpty())
                firstMessage =
                    TableTasks::rewritesText(file->rewrites, false).section(QLatin1Char('\n'), 0, 0);
        }
    }
    result = runTask([tables, file, mode] { return TableTasks::importTask(tables, file.get(), mode); });
    if (result.code != 0)
        return fail(BadUsage, result.message);
    for (const AbstractTableModel *model : tables) {
        if (!model->importProblem().isEmpty())
            warnFor(model, model->importProblem());
    }
    return Success;
}

int CliCommand::writeTables(const QVector<AbstractTableModel *> &tables)
{
    if (canceled)
        return Interrupted;
    QHash<const AbstractTableModel *, int> totals;
    for (AbstractTableModel *model : tables) {
        // Totals are taken up front because a record that has been written stops counting as
        // changed, so a later count would be smaller. The counters are zeroed as well: reading
        // emits steps on the same signal, and in a sync those would otherwise be added to the
        // records written.
        totals.insert(model, model->writeStepCount());
        steps.value(model)->store(0);
    }
    const AbstractTableModel *current = nullptr;
    const auto finish = [this](const AbstractTableModel *model) {
        progress->finishTable(tr("записано %1").arg(CliProgress::recordCount(steps.value(model)->load())));
    };
    // Called as each table begins, so it also closes the progress of the table before it; the last
    // table has no successor and is closed after the task. The locals captured by reference stay
    // alive because runTask does not return before the task has ended.
    const auto starting = [this, &current, &totals, &finish](AbstractTableModel *model) {
        if (current)
            finish(current);
        current = model;
        progress->startTable(model->tableName(), totals.value(model));
    };
    TaskProgress done;
    // The counts so far go out now and then: a fleet whose child is killed
    // still knows what reached the device.
    writing = tables;
    // Fires inside the event loop that runTask spins, once a second, and only when a JSON result
    // was asked for.
    QTimer partial;
    connect(&partial, &QTimer::timeout, this, &CliCommand::printPartial);
    if (options.resultJson)
        partial.start(1000);
    const OperationResult result =
        runTask([tables, &done, &starting] { return TableTasks::writeTask(tables, &done, starting); });
    partial.stop();
    writing.clear();
    if (current)
        finish(current);
    // Only tables the task got to receive a written count. With three tables and two started, the
    // third has none in the JSON, which sets it apart from a table that was tried and got zero
    // records.
    for (int t = 0; t < done.started && t < tables.size(); ++t) {
        reportOf(tables.at(t)).written = steps.value(tables.at(t))->load();
        // Rows the table left out (past the device's capacity), named whole.
        if (const QString left = tables.at(t)->writeProblem(); !left.isEmpty()) {
            warned = true;
            say(left);
            if (firstMessage.isEmpty())
                firstMessage = left;
        }
    }
    if (result.code != 0) {
        // The table under way when the device failed names the failure.
        const AbstractTableModel *failed = done.started > 0 ? tables.at(done.started - 1) : nullptr;
        if (failed)
            sayFor(failed, result.message);
        else
            say(result.message);
        if (firstMessage.isEmpty())
            firstMessage =
                failed ? failed->tableName() + QStringLiteral(": ") + result.message : result.message;
        return DeviceFailed;
    }
    if (canceled) {
        // Each record the device took is no longer changed: what is left is
        // exactly what the device does not hold.
        QStringList unwritten;
        for (const AbstractTableModel *model : tables) {
            // Rows still marked as changed are those not sent, so written plus left gives the
            // total: 40 steps and 60 rows left read as 40 of 100. A table with nothing left is
            // complete and is not named.
            if (const int left = model->changedRowCount()) {
                const int done = steps.value(model)->load();
                unwritten
                    << tr("«%1» (записано %2 из %3)").arg(model->tableName()).arg(done).arg(done + left);
            }
        }
        say(tr("Запись прервана после текущей записи. Записаны не полностью: %1.")
                .arg(unwritten.join(QStringLiteral(", "))));
        return Interrupted;
    }
    // The task can end without an error code although a model reported one through showError.
    // Those queued signals were delivered before runTask returned, so the flags are up to date
    // here.
    for (const AbstractTableModel *model : tables) {
        if (refused.value(model))
            return DeviceFailed;
    }
    return Success;
}

// Stops the command before the write if any row lies past what the device can hold. The capacity
// is asked from the device on the worker thread, and every table is checked before failing, so the
// user sees the whole list at once.
int CliCommand::checkCapacity(const QVector<AbstractTableModel *> &tables)
{
    // With --skip-bad-rows the write leaves them out and names them then.
    if (options.skipBadRows)
        return Success;
    const OperationResult learned = runTask([tables] {
        return TableTasks::guarded([tables] {
            for (AbstractTableModel *model : tables)
                model->learnRecordCapacity();
        });
    });
    if (learned.code != 0)
        return fail(DeviceFailed, learned.message);
    bool beyond = false;
    for (const AbstractTableModel *model : tables) {
        const QString text = RecordCapacity::rowsBeyond(*model, tr("не записываются"));
        if (!text.isEmpty()) {
            say(text);
            beyond = true;
        }
    }
    if (!beyond)
        return Success;
    return fail(BadUsage, tr("Файл «%1» не записан: в нём есть строки за пределами ёмкости ККТ. Чтобы "
                             "записать остальные, добавьте --skip-bad-rows.")
                              .arg(QDir::toNativeSeparators(options.in)));
}

int CliCommand::saveFile(const QVector<AbstractTableModel *> &tables, const QString &path)
{
    const OperationResult result = runTask([tables, path] { return TableTasks::saveTask(tables, path); });
    // A file that cannot be written is reported as BadUsage, not as a device failure: the path is
    // what has to change. A problem noted by the export itself still leaves a saved file and only
    // sets the warning flag.
    if (result.code != 0)
        return fail(BadUsage, result.message);
    for (const AbstractTableModel *model : tables) {
        if (!model->exportProblem().isEmpty())
            warnFor(model, model->exportProblem());
    }
    say(tr("Сохранено: файл %1").arg(QDir::toNativeSeparators(path)));
    return Success;
}

// Runs the task on a pool thread and waits in a local event loop, so queued messages, timers and
// the interrupt handler keep working meanwhile. The signal is connected before the future is set,
// so that a very short task cannot finish unnoticed. Because it returns only after the task has
// ended, callers may let their lambdas refer to their own locals.
OperationResult CliCommand::runTask(std::function<OperationResult()> task)
{
    QFutureWatcher<OperationResult> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(task)));
    if (!watcher.isFinished())
        loop.exec();
    // Deliver what the task queued last (rows, messages).
    QCoreApplication::sendPostedEvents();
    return watcher.result();
}

void CliCommand::onInterrupt()
{
    if (readingFile) {
        // A file read has no record to end on and nothing reached the device:
        // a huge file must not hold the command (and the device) any longer.
        say(tr("Прервано во время чтения файла %1: в ККТ ничего не записано.")
                .arg(QDir::toNativeSeparators(options.in)));
        if (firstMessage.isEmpty())
            firstMessage = tr("Прервано во время чтения файла.");
        // Done by hand because _Exit() below runs no destructors and never returns to run(). The
        // worker may still be inside the file, and an ordinary exit could wait for it or tear down
        // objects it is using.
        closeDevice();
        const int code = interrupt->exitCode();
        if (options.resultJson)
            printResult(code);
        // _Exit() need not flush the C streams, so buffered output is pushed out first.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // As the window's cancel: a read stops before its next record, a write
    // after the record under way.
    canceled = true;
    // The list is still empty if Ctrl+C comes while the device is being opened; then only the flag
    // counts, which the open was given by address.
    for (AbstractTableModel *model : qAsConst(models)) {
        model->markReadCanceled();
        model->markWriteStopped();
    }
}

// ---- output ----

void CliCommand::say(const QString &text)
{
    // A message may quote the device (a driver's error text): its lines stay
    // lines, but nothing else in it reaches the terminal as a command.
    QStringList lines = text.split(QLatin1Char('\n'));
    // Cleaned line by line after the split, because cleaning the whole text could affect the line
    // breaks that are meant to stay.
    for (QString &line : lines)
        line = CliText::printable(line);
    writeLine(stderr, lines.join(QLatin1Char('\n')));
}

void CliCommand::sayFor(const AbstractTableModel *model, const QString &text)
{
    say(model->tableName() + QStringLiteral(": ") + text);
}

void CliCommand::warnFor(const AbstractTableModel *model, const QString &text)
{
    warned = true;
    sayFor(model, text);
    if (firstMessage.isEmpty())
        firstMessage = model->tableName() + QStringLiteral(": ") + text;
}

// Returns the code it was given, so a caller can report and return in one statement. An earlier
// message is kept, since the first one is usually the cause and later ones its consequences.
int CliCommand::fail(int code, const QString &text)
{
    say(text);
    if (firstMessage.isEmpty())
        firstMessage = text;
    return code;
}

void CliCommand::report(const QString &text)
{
    // With a JSON result, stdout must carry nothing but JSON lines, so the readable report moves
    // to stderr.
    writeLine(options.resultJson ? stderr : stdout, text);
}

// Finds or creates the report of a table; the JSON lists tables in the order they were first asked
// for. Use the reference at once: creating another table's report may move the list's storage and
// leave it dangling.
CliCommand::TableReport &CliCommand::reportOf(const AbstractTableModel *model)
{
    auto it = reportIndex.find(model);
    if (it == reportIndex.end()) {
        it = reportIndex.insert(model, reports.size());
        TableReport entry;
        entry.key = tableKey(model);
        reports.append(entry);
    }
    return reports[*it];
}

void CliCommand::printPartial()
{
    if (!options.resultJson)
        return;
    for (const AbstractTableModel *model : qAsConst(writing)) {
        const int written = steps.value(model)->load();
        // Tables of the current write that have no record written yet are left without a count, so
        // a partial line does not claim that they were begun.
        if (written > 0)
            reportOf(model).written = written;
    }
    printResult(-1);
}

// Prints the result as one compact line of JSON, so a reader can take the output line by line. A
// negative code marks an interim line, which has "partial" in place of "exitCode". Seconds are
// rounded to hundredths: 1236 ms gives 123.6, rounded to 124, printed as 1.24.
void CliCommand::printResult(int code)
{
    QJsonArray tables;
    for (const TableReport &entry : qAsConst(reports)) {
        QJsonObject table{{QStringLiteral("table"), entry.key}};
        const std::pair<const char *, int> counts[] = {{"read", entry.read},
                                                       {"written", entry.written},
                                                       {"added", entry.added},
                                                       {"changed", entry.changed},
                                                       {"unchanged", entry.unchanged}};
        for (const auto &count : counts) {
            // A negative count means the figure does not apply to this command, and its key is
            // left out; zero is a real result and is printed.
            if (count.second >= 0)
                table.insert(QLatin1String(count.first), count.second);
        }
        tables.append(table);
    }
    QJsonObject result{{QStringLiteral("serial"), device.serialNumber},
                       {QStringLiteral("model"), device.modelName},
                       {QStringLiteral("exitCode"), code},
                       {QStringLiteral("seconds"), qRound(clock.elapsed() / 10.0) / 100.0},
                       {QStringLiteral("message"), firstMessage},
                       {QStringLiteral("tables"), tables}};
    if (code < 0) {
        // Not the result: what was done so far, while the command goes on.
        result.remove(QStringLiteral("exitCode"));
        result.insert(QStringLiteral("partial"), true);
    }
    writeLine(stdout, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
}
