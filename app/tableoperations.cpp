#include "tableoperations.h"

#include "filedialogs.h"
#include "groupprogressdialog.h"
#include "mainwindow.h"
#include "messageboxes.h"
#include "progressdialog.h"
#include "tableinfo.h"
#include "ui_mainwindow.h"

#include "driver/driverhelpers.h"
#include "driver/exception.h"
#include "models/abstracttablemodel.h"
#include "models/csvfile.h"
#include "models/csvsections.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QtConcurrent>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Turns whatever leaves a task's body into its result.
OperationResult guarded(const std::function<void()> &body)
{
    OperationResult result;
    try {
        body();
    } catch (const DriverException &e) {
        result.code = e.code();
        result.message = e.description();
    } catch (const std::exception &e) {
        result.code = 15;
        result.message = QString::fromUtf8(e.what());
    }
    return result;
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

// What a read that failed at table `failed` leaves in the editor: the rows
// of that table read before the failure, and the tables after it as they were.
QString partReadNote(const QVector<AbstractTableModel *> &selected, int failed)
{
    QString note = QStringLiteral("\n\n") +
                   tr("Таблица «%1» прочитана не полностью: в редакторе только записи, прочитанные до сбоя.")
                       .arg(selected.at(failed)->tableName());
    QStringList unread;
    for (int i = failed + 1; i < selected.size(); ++i)
        unread << tr("«%1»").arg(selected.at(i)->tableName());
    if (!unread.isEmpty())
        note += QStringLiteral("\n\n") + tr("Не прочитаны (в редакторе остались прежние данные): %1.")
                                             .arg(unread.join(QStringLiteral(", ")));
    return note;
}

int changedRows(const QVector<AbstractTableModel *> &models)
{
    int n = 0;
    for (const AbstractTableModel *model : models)
        n += model->changedRowCount();
    return n;
}

} // namespace

TableOperations::TableOperations(MainWindow *window) : QObject(window), window(window) {}

bool TableOperations::takesPart(const AbstractTableModel *model, ReadMode mode)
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

void TableOperations::waitForTask()
{
    // Waiting in an event loop keeps the worker's queued rows and messages
    // flowing; user input stays blocked until the task has ended.
    if (!window->watcher.isFinished()) {
        QEventLoop loop;
        connect(&window->watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        if (!window->watcher.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Deliver what the task queued last (rows published just before it ended).
    QCoreApplication::sendPostedEvents();
}

OperationResult TableOperations::run(QDialog *dialog, std::function<OperationResult()> task,
                                     const std::function<void()> &afterDialog, bool report)
{
    running = true;
    connect(&window->watcher, SIGNAL(finished()), dialog, SLOT(finish()));
    window->watcher.setFuture(QtConcurrent::run(std::move(task)));
    dialog->exec();
    if (afterDialog)
        afterDialog();
    waitForTask();
    running = false;
    const OperationResult result = window->watcher.result();
    if (!report)
        return result;
    if (result.code != 0)
        MessageBoxes::critical(window, tr("Ошибка"), result.message);
    else if (!result.warnings.isEmpty())
        MessageBoxes::show(window, QMessageBox::Warning, tr("Внимание"),
                           result.warnings.join(QStringLiteral("\n\n")));
    return result;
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

OperationResult TableOperations::readTask(const QVector<AbstractTableModel *> &models, ReadMode mode,
                                          const std::atomic_bool *canceled,
                                          const std::function<void(const QVector<TableInfo> &)> &announce,
                                          ReadProgress *progress)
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

void TableOperations::read(ReadMode mode)
{
    const QVector<AbstractTableModel *> models = window->models;
    QVector<AbstractTableModel *> selected;
    for (AbstractTableModel *model : models) {
        if (takesPart(model, mode))
            selected << model;
    }
    GroupProgressDialog *dialog = groupDialog(tr("Чтение таблиц"), selected);

    readCanceled = false;
    auto progress = std::make_shared<ReadProgress>();
    const OperationResult result = run(
        dialog,
        [models, mode, progress, this] {
            return readTask(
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
        reportCanceledRead(selected, *progress);
}

void TableOperations::reportCanceledRead(const QVector<AbstractTableModel *> &selected,
                                         const ReadProgress &progress)
{
    QStringList lines;
    if (progress.started > progress.completed) {
        lines << tr("Таблица «%1» прочитана не полностью: в редакторе только записи, прочитанные до отмены.")
                     .arg(selected.at(progress.started - 1)->tableName());
    }
    QStringList unread;
    for (int i = progress.started; i < selected.size(); ++i)
        unread << tr("«%1»").arg(selected.at(i)->tableName());
    if (!unread.isEmpty())
        lines << tr("Не прочитаны (в редакторе остались прежние данные): %1.")
                     .arg(unread.join(QStringLiteral(", ")));
    // A cancel after the last table had been read leaves nothing to say.
    if (lines.isEmpty())
        return;
    MessageBoxes::show(window, QMessageBox::Warning, tr("Чтение прервано"),
                       tr("Чтение таблиц прервано.") + QStringLiteral("\n\n") +
                           lines.join(QStringLiteral("\n\n")));
}

// ---- write ----

OperationResult TableOperations::writeTask(const QVector<AbstractTableModel *> &models, MainWindow *window)
{
    return guarded([&] {
        for (AbstractTableModel *model : models) {
            QList<QMetaObject::Connection> links;
            if (window) {
                links << connect(model, &AbstractTableModel::showMessage, window, &MainWindow::showMessageBox,
                                 Qt::QueuedConnection)
                      << connect(model, &AbstractTableModel::closeMessage, window,
                                 &MainWindow::exitMessageBox, Qt::QueuedConnection)
                      << connect(model, &AbstractTableModel::showError, window, &MainWindow::showErrorBox,
                                 Qt::QueuedConnection);
            }
            try {
                if (model->writeToDevice())
                    model->acceptChanges();
            } catch (...) {
                for (const auto &link : qAsConst(links))
                    disconnect(link);
                throw;
            }
            for (const auto &link : qAsConst(links))
                disconnect(link);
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
}

void TableOperations::write()
{
    const QVector<AbstractTableModel *> models = window->models;
    // A cell editor still open commits its value before anything is written.
    window->ui->twTables->setFocus();
    if (!window->confirmWrite())
        return;
    const int changedBefore = changedRows(models);
    // The changed rows are counted in the models, not on the device.
    GroupProgressDialog *dialog = groupDialog(
        tr("Запись таблиц"), models, [](AbstractTableModel *model) { return model->writeStepCount(); });
    dialog->setCancellable(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    MainWindow *mainWindow = window;
    if (run(dialog, [models, mainWindow] { return writeTask(models, mainWindow); }).code == 0)
        emit succeeded(tr("Записано строк: %L1").arg(changedBefore - changedRows(models)));
}

// ---- save ----

OperationResult TableOperations::saveTask(const QVector<AbstractTableModel *> &models, const QString &path)
{
    QStringList warnings;
    OperationResult result = guarded([&] {
        // The whole file is built first and written once, so a failure at
        // any point leaves the previous file as it was.
        QList<QStringList> file;
        for (AbstractTableModel *model : models) {
            QList<QStringList> section;
            model->exportRows(section);
            const QString problem = unencodableCell(model->tableName(), section);
            if (!problem.isEmpty())
                throw std::runtime_error(problem.toStdString());
            if (!model->exportProblem().isEmpty())
                warnings << model->exportProblem();
            if (!section.isEmpty()) {
                file += section;
                file.append(QStringList());
            }
        }
        QString error;
        if (!writeCsvFile(path, file, false, &error)) {
            throw std::runtime_error(
                (error.isEmpty() ? tr("Не удалось сохранить файл «%1».").arg(QDir::toNativeSeparators(path))
                                 : error)
                    .toStdString());
        }
    });
    if (result.code == 0)
        result.warnings = warnings;
    return result;
}

void TableOperations::save()
{
    const QString proposed =
        QDir(FileDialogs::startFolder()).filePath(tr("%1_товары.csv").arg(window->serialNumber));
    const QString path = FileDialogs::getSaveFileName(window, tr("Выбрать файл для сохранения базы товаров"),
                                                      proposed, tr("Файл CSV (*.csv)"));
    if (path.isEmpty())
        return;
    FileDialogs::rememberFolder(path);
    const QVector<AbstractTableModel *> models = window->models;
    // A save exports the rows at hand: no need to ask the device.
    GroupProgressDialog *dialog = groupDialog(tr("Сохранение таблиц в файл"), models,
                                              [](AbstractTableModel *model) { return model->rowCount(); });
    dialog->setCancellable(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (run(dialog, [models, path] { return saveTask(models, path); }).code == 0)
        emit succeeded(tr("Сохранено: файл %1").arg(QDir::toNativeSeparators(path)));
}

// ---- open ----

OperationResult TableOperations::openTask(const QVector<AbstractTableModel *> &models, const QString &path)
{
    OperationResult result = guarded([&] {
        // An unreadable file, or one without a table in it, must not empty the tables.
        QList<QStringList> rows;
        QString error;
        if (!readTableFile(path, rows, &error))
            throw std::runtime_error(error.toStdString());
        for (AbstractTableModel *model : models) {
            if (!model->hasFileSection())
                continue;
            model->clearTable();
            model->importRows(rows);
        }
        // Freeing a million parsed rows takes a noticeable time that the
        // tables need not wait for: the rows they took are shared, not copied.
        QtConcurrent::run([rows = std::move(rows)]() mutable { rows.clear(); });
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

void TableOperations::open()
{
    const QString path = FileDialogs::getOpenFileName(window, tr("Открыть файл базы товаров"),
                                                      FileDialogs::startFolder(), tr("Файл CSV (*.csv)"));
    if (path.isEmpty())
        return;
    FileDialogs::rememberFolder(path);
    const QVector<AbstractTableModel *> models = window->models;
    auto *dialog =
        new ProgressDialog(tr("Загрузка таблиц из файла"), tr("Идёт загрузка файла..."), 0, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (run(dialog, [models, path] { return openTask(models, path); }).code == 0) {
        // Every row taken from the file is a change to the device's tables;
        // the tables the file cannot hold kept their own rows.
        QVector<AbstractTableModel *> opened;
        for (AbstractTableModel *model : models) {
            if (model->hasFileSection())
                opened << model;
        }
        emit succeeded(tr("Открыто: файл %1, строк: %2")
                           .arg(QDir::toNativeSeparators(path), QLocale().toString(changedRows(opened))));
    }
}

// ---- clear ----

OperationResult TableOperations::clearTask()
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
    const OperationResult result = run(dialog, [] { return clearTask(); });
    const QString question =
        result.code == 0 ? tr("Таблицы в ККТ очищены. Перечитать таблицы из ККТ в редактор?")
                         : tr("Очистка таблиц в ККТ не завершена. Перечитать таблицы из ККТ в редактор?");
    const auto reload = MessageBoxes::show(
        window, QMessageBox::Question, tr("Вопрос"), question, QMessageBox::Yes | QMessageBox::No,
        QMessageBox::Yes, Qt::PlainText, {{QMessageBox::Yes, tr("Да")}, {QMessageBox::No, tr("Нет")}});
    if (reload == QMessageBox::Yes) {
        window->readTables(ReadMode::AllTables);
    } else if (result.code == 0) {
        // The device now holds defaults: what the grids show must be written again.
        for (AbstractTableModel *model : qAsConst(window->models))
            model->forgetSnapshot();
    }
}

// ---- append ----

OperationResult TableOperations::appendTask(AbstractTableModel *model)
{
    OperationResult result = guarded([model] { model->appendRow(); });
    if (result.code != 0) {
        result.message = tr("Строка в таблицу «%1» не добавлена.").arg(model->tableName()) +
                         QStringLiteral("\n\n") + result.message;
    }
    return result;
}

void TableOperations::append(AbstractTableModel *model)
{
    // One short exchange, but the link may be slow to fail: the window waits
    // behind a dialog rather than freezing.
    auto *dialog = new ProgressDialog(tr("Добавление строки"), tr("Чтение записи из ККТ…"), 0, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    run(dialog, [model] { return appendTask(model); });
}

// ---- connect ----

OperationResult TableOperations::connectTask(DeviceInfo *device, const std::atomic_bool *canceled)
{
    OperationResult result;
    // A cancel is honoured between exchanges; one under way runs to its end.
    const auto stopped = [canceled] { return canceled && *canceled; };
    try {
        Kdrv &drv = driverInstance();
        driverOpen(drv);
        if (stopped())
            return result;
        setDriverParam(drv, KDRV_PARAM_QUERY_KIND, 0);
        driverQueryData(drv);
        device->modelCode = driverParamInt(drv, KDRV_PARAM_MODEL_CODE);
        device->modelName = driverParamString(drv, KDRV_PARAM_MODEL_NAME);
        device->serialNumber = driverParamString(drv, KDRV_PARAM_SERIAL_NUMBER);
        const int code = device->modelCode;
        if (code != 72 && code != 82 && code != 84)
            throw Exception(tr("Работа с ККТ %1 не поддерживается").arg(device->modelName));
        if (stopped())
            return result;
        driverReadModelFlags(drv);
        device->platform50 = driverParamBool(drv, KDRV_PARAM_MODEL_FLAG_50);
    } catch (const DriverException &e) {
        result.code = e.code() != 0 ? e.code() : 15;
        result.message = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        result.code = 15;
        result.message = QString::fromUtf8(e.what());
    }
    return result;
}

bool TableOperations::connectDevice(DeviceInfo *device)
{
    auto *dialog = new ProgressDialog(tr("Подключение к ККТ"), tr("Подключение к ККТ…"), 0, window);
    dialog->setCancellable(true);
    connectCanceled = false;
    auto found = std::make_shared<DeviceInfo>();
    const OperationResult result = run(
        dialog, [found, this] { return connectTask(found.get(), &connectCanceled); },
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
