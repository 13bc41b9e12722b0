#include "app/tableoperations.h"

#include "app/filerewritesdialog.h"
#include "grid/filedialogs.h"
#include "grid/groupprogressdialog.h"
#include "grid/listbox.h"
#include "grid/messageboxes.h"
#include "grid/progressdialog.h"

#include "core/csv/csvsections.h"
#include "core/csv/filenamepart.h"
#include "core/device/deviceconnection.h"
#include "core/table/abstracttablemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QtConcurrent>

namespace {

int changedRows(const QVector<AbstractTableModel *> &models)
{
    int n = 0;
    for (const AbstractTableModel *model : models)
        n += model->changedRowCount();
    return n;
}

} // namespace

TableOperations::TableOperations(QWidget *window) : QObject(window), window(window)
{
    connect(&watcher, &QFutureWatcherBase::finished, this, &TableOperations::taskFinished);
}

void TableOperations::setModels(const QVector<AbstractTableModel *> &models)
{
    tableModels = models;
}

void TableOperations::waitForTask()
{
    // Waiting in an event loop keeps the worker's queued rows and messages
    // flowing; user input stays blocked until the task has ended.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Deliver what the task queued last (rows published just before it ended).
    QCoreApplication::sendPostedEvents();
}

OperationResult TableOperations::run(QDialog *dialog, std::function<OperationResult()> task,
                                     const std::function<void()> &afterDialog, bool report)
{
    running = true;
    connect(&watcher, SIGNAL(finished()), dialog, SLOT(finish()));
    watcher.setFuture(QtConcurrent::run(std::move(task)));
    dialog->exec();
    if (afterDialog)
        afterDialog();
    waitForTask();
    running = false;
    const OperationResult result = watcher.result();
    if (!report)
        return result;
    reportResult(result);
    return result;
}

void TableOperations::reportResult(const OperationResult &result, const QStringList &shownLines)
{
    if (result.code != 0) {
        ListBox::askText(window, QMessageBox::Critical, tr("Ошибка"), result.message);
        return;
    }
    QStringList warnings;
    for (const QString &warning : result.warnings) {
        // Lines the user has just seen in a list are not listed again.
        const QString left = shownLines.isEmpty() ? warning : withoutLeftOutLines(warning);
        if (!left.isEmpty())
            warnings << left;
    }
    if (!warnings.isEmpty())
        ListBox::askText(window, QMessageBox::Warning, tr("Внимание"), warnings.join(QStringLiteral("\n\n")));
}

GroupProgressDialog *TableOperations::groupDialog(const QString &title,
                                                  const QVector<AbstractTableModel *> &models,
                                                  const std::function<int(AbstractTableModel *)> &steps)
{
    auto *dialog = new GroupProgressDialog(title, window);
    QVector<TableInfo> tables;
    for (AbstractTableModel *model : models) {
        dialog->followSteps(model);
        if (steps)
            tables.append({steps(model), model->tableName()});
    }
    if (steps) {
        dialog->setTables(tables);
    } else {
        dialog->setText(tr("Подсчёт записей…"));
        countedDialog = dialog;
    }
    return dialog;
}

void TableOperations::announce(const QVector<TableInfo> &tables)
{
    // Runs on the worker: the dialog is reached on its own thread, and only
    // while it is still there.
    QMetaObject::invokeMethod(
        this,
        [this, tables] {
            if (countedDialog)
                countedDialog->setTables(tables);
        },
        Qt::QueuedConnection);
}

// ---- read ----

void TableOperations::read(ReadMode mode)
{
    const QVector<AbstractTableModel *> models = tableModels;
    QVector<AbstractTableModel *> selected;
    for (AbstractTableModel *model : models) {
        if (TableTasks::takesPart(model, mode))
            selected << model;
    }
    GroupProgressDialog *dialog = groupDialog(tr("Чтение таблиц"), selected);

    readCanceled = false;
    auto progress = std::make_shared<TaskProgress>();
    const OperationResult result = run(
        dialog,
        [models, mode, progress, this] {
            return TableTasks::readTask(
                models, mode, &readCanceled, [this](const QVector<TableInfo> &tables) { announce(tables); },
                progress.get());
        },
        [this, dialog, models] {
            // The dialog was kept to tell a cancel from the end of the task.
            if (dialog->isCancelRequested()) {
                readCanceled = true;
                for (AbstractTableModel *model : models)
                    model->markReadCanceled();
            }
            delete dialog;
        });
    if (readCanceled && result.code == 0)
        reportStopped(tr("Чтение прервано"), tr("Чтение таблиц прервано."),
                      tr("%1 прочитана не полностью: в редакторе только записи, прочитанные до отмены."),
                      tr("Не прочитаны (в редакторе остались прежние данные): %1."), selected, *progress);
}

void TableOperations::reportStopped(const QString &title, const QString &lead, const QString &partText,
                                    const QString &notReachedText,
                                    const QVector<AbstractTableModel *> &tables, const TaskProgress &progress,
                                    const std::function<bool(AbstractTableModel *)> &counts)
{
    QStringList lines;
    if (progress.started > progress.completed)
        lines << partText.arg(TableTasks::sentenceName(tables.at(progress.started - 1)));
    QStringList notReached;
    for (int i = progress.started; i < tables.size(); ++i) {
        if (!counts || counts(tables.at(i)))
            notReached << tr("«%1»").arg(tables.at(i)->tableName());
    }
    if (!notReached.isEmpty())
        lines << notReachedText.arg(notReached.join(QStringLiteral(", ")));
    // A stop after the last table was done leaves nothing to say.
    if (lines.isEmpty())
        return;
    MessageBoxes::show(window, QMessageBox::Warning, title,
                       lead + QStringLiteral("\n\n") + lines.join(QStringLiteral("\n\n")));
}

// ---- write ----

void TableOperations::write()
{
    const QVector<AbstractTableModel *> models = tableModels;
    QVector<int> changedBefore;
    for (const AbstractTableModel *model : models)
        changedBefore.append(model->changedRowCount());
    // The changed rows are counted in the models, not on the device.
    GroupProgressDialog *dialog = groupDialog(
        tr("Запись таблиц"), models, [](AbstractTableModel *model) { return model->writeStepCount(); });
    // "Отмена" stops the write after the record under way: a record is
    // written whole or not at all, and what was written is committed.
    bool stopped = false;
    auto progress = std::make_shared<TaskProgress>();
    const OperationResult result = run(
        dialog, [models, progress] { return TableTasks::writeTask(models, progress.get()); },
        [dialog, models, &stopped] {
            stopped = dialog->isCancelRequested();
            if (stopped) {
                for (AbstractTableModel *model : models)
                    model->markWriteStopped();
            }
            delete dialog;
        },
        false);
    // Each record the device took left its row's marks: the rows still
    // marked are exactly the ones the device does not hold.
    int written = 0;
    for (int i = 0; i < models.size(); ++i)
        written += changedBefore.at(i) - models.at(i)->changedRowCount();
    const int last = progress->started - 1;
    const QString lastCounts =
        last >= 0 ? tr("записано строк — %1 из %2")
                        .arg(QLocale().toString(changedBefore.at(last) - models.at(last)->changedRowCount()),
                             QLocale().toString(changedBefore.at(last)))
                  : QString();
    if (result.code != 0) {
        QString text = result.message;
        if (last >= 0 && progress->completed <= last) {
            text += QStringLiteral("\n\n") +
                    tr("%1 записана не полностью: %2. Незаписанные строки остались отмеченными.")
                        .arg(TableTasks::sentenceName(models.at(last)), lastCounts);
        }
        ListBox::askText(window, QMessageBox::Critical, tr("Ошибка"), text);
        return;
    }
    reportResult(result);
    if (stopped) {
        emit succeeded(tr("Запись прервана, записано строк: %L1").arg(written));
        reportStopped(tr("Запись прервана"), tr("Запись таблиц прервана после текущей записи."),
                      tr("%1 записана не полностью: %2, остальные изменённые строки остались "
                         "отмеченными, следующая запись запишет их.")
                          .arg(QStringLiteral("%1"), lastCounts),
                      tr("Не записаны (изменения остались в редакторе): %1."), models, *progress,
                      [](AbstractTableModel *model) { return model->writeStepCount() > 0; });
        return;
    }
    emit succeeded(tr("Записано строк: %L1").arg(written));
}

// ---- save ----

void TableOperations::save(const QString &serialNumber)
{
    // The device's serial number names the file, never a folder of its own.
    const QString serial = fileNamePart(serialNumber);
    const QString proposed =
        QDir(FileDialogs::startFolder())
            .filePath(serial.isEmpty() ? tr("таблицы.csv") : QStringLiteral("%1.csv").arg(serial));
    // The file holds every table but the users, not the goods alone.
    const QString path = FileDialogs::getSaveFileName(window, tr("Сохранить таблицы в файл"), proposed,
                                                      tr("Файл CSV (*.csv)"));
    if (path.isEmpty())
        return;
    FileDialogs::rememberFolder(path);
    const QVector<AbstractTableModel *> models = tableModels;
    // A save exports the rows at hand: no need to ask the device.
    GroupProgressDialog *dialog = groupDialog(tr("Сохранение таблиц в файл"), models,
                                              [](AbstractTableModel *model) { return model->rowCount(); });
    dialog->setCancellable(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (run(dialog, [models, path] { return TableTasks::saveTask(models, path); }).code == 0)
        emit succeeded(tr("Сохранено: файл %1").arg(QDir::toNativeSeparators(path)));
}

// ---- open ----

void TableOperations::open()
{
    const QString path = FileDialogs::getOpenFileName(window, tr("Открыть файл с таблицами"),
                                                      FileDialogs::startFolder(), tr("Файл CSV (*.csv)"));
    if (path.isEmpty())
        return;
    FileDialogs::rememberFolder(path);
    const QVector<AbstractTableModel *> models = tableModels;
    const auto dialog = [this] {
        auto *progress =
            new ProgressDialog(tr("Загрузка таблиц из файла"), tr("Идёт загрузка файла..."), 0, window);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        return progress;
    };
    // Nothing in the grid changes before the user has seen every line the
    // tables cannot take and chosen to open the rest.
    auto file = std::make_shared<TableTasks::TableFile>();
    const auto mode = TableTasks::OpenMode::OverReadWhereKnown;
    const auto load = [models, path, file, mode] {
        OperationResult result = TableTasks::loadTask(models, path, file.get());
        return result.code == 0 ? TableTasks::rewritesTask(models, file.get(), mode) : result;
    };
    if (run(dialog(), load).code != 0)
        return;
    if (!file->badLines.isEmpty()) {
        // Every line, once: the import's own word on them is not shown again.
        const auto answer = ListBox::ask(
            window, QMessageBox::Warning, tr("Строки с ошибками"),
            tr("В файле «%1» есть строки, которые таблицы не могут принять (%2):")
                .arg(QDir::toNativeSeparators(path), QLocale().toString(file->badLines.size())),
            file->badLines, tr("Открыть остальное без этих строк? «Отмена» оставит таблицы как есть."),
            QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel,
            {{QMessageBox::Open, tr("Открыть остальное")}, {QMessageBox::Cancel, tr("Отмена")}});
        if (answer != QMessageBox::Open)
            return;
    }
    // Values a spreadsheet rewrote are shown before anything changes.
    if (!file->rewrites.isEmpty()) {
        const FileRewritesDialog::Choice choice = FileRewritesDialog::ask(window, file->rewrites);
        if (choice == FileRewritesDialog::Cancel)
            return;
        file->takeRewrites = choice == FileRewritesDialog::TakeFile;
    }
    const auto task = [models, file, mode] { return TableTasks::importTask(models, file.get(), mode); };
    const OperationResult imported = run(dialog(), task, {}, false);
    reportResult(imported, file->badLines);
    if (imported.code == 0) {
        // A row taken from the file is a change where it differs from what
        // the device holds; the tables the file cannot hold kept their own rows.
        QVector<AbstractTableModel *> opened;
        for (AbstractTableModel *model : models) {
            if (file->found.contains(model))
                opened << model;
        }
        emit succeeded(tr("Открыто: файл %1, изменённых строк: %2")
                           .arg(QDir::toNativeSeparators(path), QLocale().toString(changedRows(opened))));
    }
}

// ---- clear ----

void TableOperations::clear()
{
    // The device resets the goods base (command 103) and the lists with the
    // default commodity (104); its users stay. A stray Enter must not do it.
    const auto confirm = MessageBoxes::show(
        nullptr, QMessageBox::Warning, tr("Внимание!"),
        tr("Очистить таблицы в ККТ (заполнить значениями по умолчанию)?") + QStringLiteral("\n\n") +
            tr("Будут очищены база товаров, единицы измерения, поставщики, платёжные агенты и товар по "
               "умолчанию. Пользователи (кассиры и администраторы) останутся без изменений."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::PlainText,
        {{QMessageBox::Yes, tr("Да")}, {QMessageBox::No, tr("Нет")}});
    if (confirm != QMessageBox::Yes)
        return;
    // Not cancellable: stopping between the two commands would leave the
    // device half reset.
    auto *dialog =
        new ProgressDialog(tr("Очистка таблиц в ККТ"), tr("Идёт очистка таблиц в ККТ…"), 0, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const OperationResult result = run(dialog, [] { return TableTasks::clearTask(); });
    const QString question =
        result.code == 0 ? tr("Таблицы в ККТ очищены. Перечитать таблицы из ККТ в редактор?")
                         : tr("Очистка таблиц в ККТ не завершена. Перечитать таблицы из ККТ в редактор?");
    const auto reload = MessageBoxes::show(
        window, QMessageBox::Question, tr("Вопрос"), question, QMessageBox::Yes | QMessageBox::No,
        QMessageBox::Yes, Qt::PlainText, {{QMessageBox::Yes, tr("Да")}, {QMessageBox::No, tr("Нет")}});
    if (reload == QMessageBox::Yes) {
        read(ReadMode::AllTables);
    } else if (result.code == 0) {
        // The device now holds defaults: what the grids show must be written again.
        for (AbstractTableModel *model : qAsConst(tableModels))
            model->forgetSnapshot();
    }
}

// ---- append ----

void TableOperations::append(AbstractTableModel *model)
{
    // One short exchange, but the link may be slow to fail: the window waits
    // behind a dialog rather than freezing.
    auto *dialog = new ProgressDialog(tr("Добавление строки"), tr("Чтение записи из ККТ…"), 0, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    run(dialog, [model] { return TableTasks::appendTask(model); });
}

// ---- connect ----

bool TableOperations::connectDevice(DeviceInfo *device)
{
    auto *dialog = new ProgressDialog(tr("Подключение к ККТ"), tr("Подключение к ККТ…"), 0, window);
    dialog->setCancellable(true);
    connectCanceled = false;
    auto found = std::make_shared<DeviceInfo>();
    const OperationResult result = run(
        dialog, [found, this] { return DeviceConnection::open(found.get(), &connectCanceled); },
        [this, dialog] {
            if (dialog->isCancelRequested())
                connectCanceled = true;
            delete dialog;
        },
        false);
    // What failed after the user gave up is of no interest to them.
    if (connectCanceled)
        return false;
    if (result.code != 0) {
        MessageBoxes::critical(window, tr("Ошибка"), result.message);
        return false;
    }
    *device = *found;
    return true;
}
