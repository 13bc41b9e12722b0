#include "core/tasks/tabletasks.h"

#include "core/csv/csvfile.h"
#include "core/csv/csvfilewriter.h"
#include "core/csv/csvsections.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/rowstore.h"
#include "driver/driverhelpers.h"
#include "driver/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

// A table file read by the table that takes its section from the bytes
// themselves (a goods base of a million rows); false leaves the file to
// readTableFile, which also tells why a file cannot be read. The file is
// read a window at a time, not mapped: a mapped file another program cuts
// short while it is read would end the process (SIGBUS) instead of an error.
bool streamTableFile(const QVector<AbstractTableModel *> &models, const QString &path,
                     TableTasks::TableFile *file)
{
    // Only a regular file: a pipe or a device is read once, by readTableFile.
    if (!QFileInfo(path).isFile())
        return false;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly) || source.size() <= 0 ||
        source.size() > std::numeric_limits<int>::max())
        return false;
    for (AbstractTableModel *model : models) {
        if (!model->hasFileSection())
            continue;
        std::unique_ptr<AbstractTableModel::StreamedFile> streamed = model->streamFile(source);
        if (streamed) {
            file->rows = std::move(streamed->rows);
            file->streamed = std::move(streamed);
            file->streamer = model;
            break;
        }
    }
    return file->streamer != nullptr;
}

QString tr(const char *text)
{
    return TableTasks::tr(text);
}

// A device record command of the clear and write operations (no answer read).
void recordCommand(Kdrv &drv, const DriverParams &params)
{
    setDriverParams(drv, params);
    driverBeginReadRecords(drv);
    driverEndReadRecords(drv);
}

// The first cell that cp1251 cannot hold, as a message naming the table, the
// row as the grid numbers it and the column, so the user can find and fix it.
QString unencodableCell(const QString &table, const QList<QStringList> &section)
{
    int row = 0;
    int column = 0;
    if (!findUnencodable(section, &row, &column))
        return QString();
    const QStringList &cells = section.at(row);
    const QString bad = unencodableCharacter(cells.at(column));
    // Row 0 is the section's title and row 1 its header. A data row carries
    // its grid row number in the Id column; rows left out of the file (empty
    // ones) make the data row's place in the section differ from it.
    const QStringList header = section.size() > 1 ? section.at(1) : QStringList();
    const QString columnName = column < header.size() ? header.at(column) : QString::number(column + 1);
    if (row < 2) {
        return tr("Файл не сохранён: в заголовке таблицы «%1» есть символ «%2», которого нет в кодировке "
                  "Windows-1251.")
            .arg(table, bad);
    }
    const int idColumn = header.indexOf(QStringLiteral("Id"));
    const QString gridRow =
        idColumn >= 0 && idColumn < cells.size() ? cells.at(idColumn) : QString::number(row - 1);
    return tr("Файл не сохранён: в таблице «%1», строка %2, столбец «%3» есть символ «%4», "
              "которого нет в кодировке Windows-1251.")
        .arg(table, gridRow, columnName, bad);
}

// One table's section of a file being saved, written as the table hands it
// over; a cell Windows-1251 cannot hold or a failed write ends the save.
class FileSection : public SectionSink
{
public:
    FileSection(CsvFileWriter &writer, const QString &table) : writer(writer), table(table) {}

    bool rows(const QList<QStringList> &rows) override
    {
        // A cell is named by the section's header, which came with the first rows.
        const QString problem = unencodableCell(table, head.isEmpty() ? rows : head + rows);
        if (!problem.isEmpty())
            throw std::runtime_error(problem.toStdString());
        if (head.isEmpty())
            head = rows.mid(0, 2);
        return write([&] { return writer.write(rows); }, !rows.isEmpty());
    }

    bool encoded(const QByteArray &bytes) override
    {
        return write([&] { return writer.write(bytes.constData(), bytes.size()); }, !bytes.isEmpty());
    }

    bool written() const { return any; }

private:
    template <typename Write> bool write(Write write, bool some)
    {
        if (!write())
            throw std::runtime_error(writer.errorMessage().toStdString());
        any = any || some;
        return true;
    }

    CsvFileWriter &writer;
    QString table;
    QList<QStringList> head;
    bool any = false;
};

// What a read that failed at table `failed` leaves in the editor: the rows
// of that table read before the failure, and the tables after it as they were.
QString partReadNote(const QVector<AbstractTableModel *> &selected, int failed)
{
    QString note = QStringLiteral("\n\n") +
                   tr("%1 прочитана не полностью: в редакторе только записи, прочитанные до сбоя.")
                       .arg(TableTasks::sentenceName(selected.at(failed)));
    QStringList unread;
    for (int i = failed + 1; i < selected.size(); ++i)
        unread << tr("«%1»").arg(selected.at(i)->tableName());
    if (!unread.isEmpty())
        note += QStringLiteral("\n\n") + tr("Не прочитаны (в редакторе остались прежние данные): %1.")
                                             .arg(unread.join(QStringLiteral(", ")));
    return note;
}

} // namespace

OperationResult TableTasks::guarded(const std::function<void()> &body)
{
    OperationResult result;
    try {
        body();
    } catch (const DriverException &e) {
        // A failure never reads as success, whatever code it carries.
        result.code = e.code() != 0 ? e.code() : 15;
        result.message = e.description();
    } catch (const std::exception &e) {
        result.code = 15;
        result.message = failureText(e);
    }
    return result;
}

QString TableTasks::sentenceName(const AbstractTableModel *model)
{
    const QString name = model->tableName();
    return name.startsWith(tr("Таблица")) ? tr("«%1»").arg(name) : tr("Таблица «%1»").arg(name);
}

bool TableTasks::takesPart(const AbstractTableModel *model, ReadMode mode)
{
    switch (mode) {
    case ReadMode::CommoditiesOnly:
        return model->isCommodityTable();
    case ReadMode::AllButCommodities:
        return !model->isCommodityTable();
    case ReadMode::AllTables:
        break;
    }
    return true;
}

OperationResult TableTasks::readTask(const QVector<AbstractTableModel *> &models, ReadMode mode,
                                     const std::atomic_bool *canceled,
                                     const std::function<void(const QVector<TableInfo> &)> &announce,
                                     TaskProgress *progress)
{
    const auto stopped = [canceled] { return canceled && *canceled; };
    // Cancels of an earlier read are cleared before the first exchange, never
    // later: a cancel arriving from now on reaches the table being read.
    for (AbstractTableModel *model : models)
        model->resetReadCancel();
    QStringList warnings;
    OperationResult result = guarded([&] {
        QVector<AbstractTableModel *> selected;
        for (AbstractTableModel *model : models) {
            if (takesPart(model, mode))
                selected << model;
        }
        if (announce) {
            // Counting may ask the device, so it happens here and not
            // before the dialog shows.
            QVector<TableInfo> tables;
            for (AbstractTableModel *model : qAsConst(selected)) {
                if (stopped())
                    return;
                const int count = model->readStepCount();
                tables.append({count < 0 ? TableInfo::Unknown : count, model->tableName()});
            }
            announce(tables);
        }
        for (int t = 0; t < selected.size(); ++t) {
            AbstractTableModel *model = selected.at(t);
            // A cancel ends the whole read: no table starts after it.
            if (stopped())
                break;
            if (progress)
                ++progress->started;
            try {
                model->readFromDevice();
            } catch (const DriverException &e) {
                throw DriverException(e.code(), e.description() + partReadNote(selected, t));
            } catch (const Exception &e) {
                throw Exception(e.message() + partReadNote(selected, t));
            }
            if (progress && !stopped())
                ++progress->completed;
            if (!model->readProblem().isEmpty())
                warnings << model->readProblem();
        }
    });
    if (result.code == 0)
        result.warnings = warnings;
    return result;
}

OperationResult TableTasks::writeTask(const QVector<AbstractTableModel *> &models, TaskProgress *progress,
                                      const std::function<void(AbstractTableModel *)> &starting)
{
    for (AbstractTableModel *model : models)
        model->resetWriteStop();
    QStringList warnings;
    OperationResult result = guarded([&] {
        // Every table knows what the device takes before the first command.
        for (AbstractTableModel *model : models)
            model->learnRecordCapacity();
        for (AbstractTableModel *model : models) {
            // A stop ends the whole write: no table starts after it. What
            // was written so far is still committed below.
            if (model->writeStopRequested())
                break;
            if (progress)
                ++progress->started;
            if (starting)
                starting(model);
            const bool done = model->writeToDevice();
            if (!model->writeProblem().isEmpty())
                warnings << model->writeProblem();
            if (done) {
                model->acceptChanges();
                if (progress)
                    ++progress->completed;
            }
        }
        Kdrv &drv = driverInstance();
        driverCommitSettings(drv);
        driverReadModelFlags(drv);
        if (driverParamBool(drv, KDRV_PARAM_MODEL_FLAG_50)) {
            recordCommand(drv, {{KDRV_PARAM_RECORD_SOURCE, 11},
                                {KDRV_PARAM_RECORD_REQUEST_KIND, 201},
                                {KDRV_PARAM_RECORD_TABLE_GROUP, 41},
                                {KDRV_PARAM_RECORD_COMMAND, 128}});
        }
    });
    if (result.code == 0)
        result.warnings = warnings;
    return result;
}

OperationResult TableTasks::saveTask(const QVector<AbstractTableModel *> &models, const QString &path)
{
    QStringList warnings;
    OperationResult result = guarded([&] {
        // The rows go to a temporary file that replaces the file only when
        // complete, so a failure at any point leaves the previous file as it was.
        CsvFileWriter writer(path);
        if (!writer.open())
            throw std::runtime_error(writer.errorMessage().toStdString());
        // Sections added to the file later follow the ones older files hold.
        QVector<AbstractTableModel *> ordered = models;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const AbstractTableModel *a, const AbstractTableModel *b) {
                             return a->fileSectionOrder() < b->fileSectionOrder();
                         });
        for (AbstractTableModel *model : qAsConst(ordered)) {
            FileSection section(writer, model->tableName());
            model->exportSection(section);
            if (!model->exportProblem().isEmpty())
                warnings << model->exportProblem();
            if (section.written() && !writer.write({QStringList()}))
                throw std::runtime_error(writer.errorMessage().toStdString());
        }
        if (!writer.commit())
            throw std::runtime_error(writer.errorMessage().toStdString());
    });
    if (result.code == 0)
        result.warnings = warnings;
    return result;
}

OperationResult TableTasks::loadTask(const QVector<AbstractTableModel *> &models, const QString &path,
                                     TableFile *file)
{
    return guarded([&] {
        // An unreadable file, or one without a table in it, must not empty the tables.
        if (!streamTableFile(models, path, file)) {
            QString error;
            if (!readTableFile(path, file->rows, &error))
                throw std::runtime_error(error.toStdString());
        }
        // A code means other things on the other platform: such a file is
        // never taken as it stands, nor does it empty the tables it lacks.
        QString platform;
        for (const AbstractTableModel *model : models) {
            if (platform.isEmpty())
                platform = model->platformName();
        }
        const QString filePlatform = tableFilePlatform(file->rows);
        if (!platform.isEmpty() && !filePlatform.isEmpty() && filePlatform != platform) {
            file->rows.clear();
            throw Exception(tr("Файл «%1» сохранён с ККТ платформы %2, а подключена ККТ платформы %3. "
                               "Коды в таблицах этих платформ значат разное, поэтому такой файл не "
                               "открывается. Таблицы не изменены.")
                                .arg(QDir::toNativeSeparators(path), filePlatform, platform));
        }
        QStringList texts;
        for (const AbstractTableModel *model : models) {
            if (!model->hasFileSection())
                continue;
            const AbstractTableModel::FileCheck check =
                model == file->streamer ? file->streamed->check : model->checkFile(file->rows);
            if (check.found)
                file->found << model;
            const QStringList &bad = check.badLines;
            file->usableRows += check.rows;
            for (const QString &line : bad)
                file->badLines << model->tableName() + QStringLiteral(": ") + line;
            if (!bad.isEmpty())
                texts << badLinesText(tr("«%1», строк: %2:").arg(model->tableName()).arg(bad.size()), bad);
        }
        file->badText = texts.join(QStringLiteral("\n\n"));
    });
}

OperationResult TableTasks::rewritesTask(const QVector<AbstractTableModel *> &models, TableFile *file,
                                         OpenMode mode)
{
    return guarded([&] {
        file->rewrites.clear();
        if (mode == OpenMode::Replace)
            return;
        for (const AbstractTableModel *model : models) {
            if (model->hasFileSection() && file->found.contains(model))
                file->rewrites +=
                    model->fileRewrites(file->rows, model == file->streamer ? file->streamed.get() : nullptr);
        }
    });
}

OperationResult TableTasks::importTask(const QVector<AbstractTableModel *> &models, TableFile *file,
                                       OpenMode mode)
{
    OperationResult result = guarded([&] {
        const QList<QStringList> &rows = file->rows;
        for (AbstractTableModel *model : models) {
            // A table whose section the file lacks stays as it is, also in
            // place of being emptied by a replace.
            if (!model->hasFileSection() || !file->found.contains(model))
                continue;
            const RowStore *store = model->rowStore();
            const bool overRead = mode == OpenMode::OverRead ||
                                  (mode == OpenMode::OverReadWhereKnown && store && store->hasSnapshot());
            const auto import = [&] {
                if (model == file->streamer)
                    model->importStreamed(*file->streamed);
                else
                    model->importRows(rows);
            };
            if (!overRead) {
                model->clearTable();
                import();
            } else {
                model->setImportOverRead(true);
                model->setTakeFileRewrites(file->takeRewrites);
                try {
                    import();
                } catch (...) {
                    model->setImportOverRead(false);
                    model->setTakeFileRewrites(false);
                    throw;
                }
                model->setImportOverRead(false);
                model->setTakeFileRewrites(false);
            }
        }
        // Freeing a million parsed rows takes a noticeable time that the
        // tables need not wait for: the rows they took are shared, not copied.
        QtConcurrent::run([rows = std::move(file->rows), streamed = std::move(file->streamed)]() mutable {
            rows.clear();
            streamed.reset();
        });
        file->streamer = nullptr;
    });
    if (result.code == 0) {
        for (AbstractTableModel *model : models) {
            const QString problem = model->importProblem();
            if (!problem.isEmpty())
                result.warnings << problem;
        }
    }
    return result;
}

OperationResult TableTasks::openTask(const QVector<AbstractTableModel *> &models, const QString &path,
                                     OpenMode mode, bool skipBadLines, bool takeRewrites)
{
    TableFile file;
    OperationResult result = loadTask(models, path, &file);
    if (result.code != 0)
        return result;
    if (!file.badLines.isEmpty() && !skipBadLines) {
        result.code = 15;
        result.message = tr("Файл «%1» не открыт: в нём есть строки, которые таблицы не могут принять.")
                             .arg(QDir::toNativeSeparators(path)) +
                         QStringLiteral("\n") + file.badLines.join(QLatin1Char('\n'));
        return result;
    }
    result = rewritesTask(models, &file, mode);
    if (result.code != 0)
        return result;
    file.takeRewrites = takeRewrites;
    const QVector<FileRewrite> rewrites = file.rewrites;
    result = importTask(models, &file, mode);
    if (result.code == 0 && !rewrites.isEmpty())
        result.warnings.prepend(rewritesText(rewrites, takeRewrites));
    return result;
}

QString TableTasks::rewritesText(const QVector<FileRewrite> &rewrites, bool taken)
{
    return tr("Значения, которые в файле изменены так, как их меняют электронные таблицы (пропал «+» или "
              "ведущие нули, число стало датой или записано с E, длинное число округлено), %1 (ячеек: %2):")
               .arg(taken ? tr("взяты из файла") : tr("оставлены как в ККТ"))
               .arg(rewrites.size()) +
           QStringLiteral("\n") + FileRewrite::listText(rewrites, rewrites.size());
}

OperationResult TableTasks::clearTask()
{
    return guarded([] {
        Kdrv &drv = driverInstance();
        driverReadModelFlags(drv);
        if (!driverParamBool(drv, KDRV_PARAM_MODEL_FLAG_50))
            return;
        recordCommand(drv, {{KDRV_PARAM_RECORD_SOURCE, 11},
                            {KDRV_PARAM_LONG_COMMAND_TIMEOUT, 30000},
                            {KDRV_PARAM_RECORD_REQUEST_KIND, 201},
                            {KDRV_PARAM_RECORD_TABLE_GROUP, 41},
                            {KDRV_PARAM_RECORD_COMMAND, 103},
                            {KDRV_PARAM_RECORD_ARGUMENT, 0}});
        recordCommand(drv, {{KDRV_PARAM_RECORD_SOURCE, 11},
                            {KDRV_PARAM_LONG_COMMAND_TIMEOUT, 30000},
                            {KDRV_PARAM_RECORD_REQUEST_KIND, 201},
                            {KDRV_PARAM_RECORD_TABLE_GROUP, 41},
                            {KDRV_PARAM_RECORD_COMMAND, 104}});
    });
}

OperationResult TableTasks::appendTask(AbstractTableModel *model)
{
    OperationResult result = guarded([model] { model->appendRow(); });
    if (result.code != 0) {
        result.message = tr("Строка в таблицу «%1» не добавлена.").arg(model->tableName()) +
                         QStringLiteral("\n\n") + result.message;
    }
    return result;
}
