#include "tableoperations.h"

#include "groupprogressdialog.h"
#include "mainwindow.h"
#include "messageboxes.h"
#include "filedialogs.h"
#include "progressdialog.h"
#include "tableinfo.h"
#include "ui_mainwindow.h"

#include "driver/driverhelpers.h"
#include "models/abstracttablemodel.h"
#include "models/csvfile.h"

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

// The first cell that cp1251 cannot hold, as a message naming table, row and column.
QString unencodableCell(const QString &table, const QList<QStringList> &section)
{
    int row = 0;
    int column = 0;
    if (!findUnencodable(section, &row, &column))
        return QString();
    const QString cell = section.at(row).at(column);
    QString bad;
    for (const QChar ch : cell) {
        if (findUnencodable({{QString(ch)}})) {
            bad = ch;
            break;
        }
    }
    // Row 0 is the section's title and row 1 its header: data rows count from 1.
    const QStringList header = section.size() > 1 ? section.at(1) : QStringList();
    const QString columnName = column < header.size() ? header.at(column) : QString::number(column + 1);
    return tr("Файл не сохранён: в таблице «%1», строка %2, столбец «%3» есть символ «%4», "
              "которого нет в кодировке Windows-1251.")
        .arg(table)
        .arg(row > 1 ? row - 1 : row + 1)
        .arg(columnName, bad);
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
                                     const std::function<void()> &afterDialog)
{
    connect(&window->watcher, SIGNAL(finished()), dialog, SLOT(finish()));
    window->watcher.setFuture(QtConcurrent::run(std::move(task)));
    dialog->exec();
    if (afterDialog)
        afterDialog();
    waitForTask();
    const OperationResult result = window->watcher.result();
    if (result.code != 0)
        MessageBoxes::critical(window, tr("Ошибка"), result.message);
    else if (!result.warnings.isEmpty())
        MessageBoxes::show(window, QMessageBox::Warning, tr("Внимание"), result.warnings.join(QStringLiteral("\n\n")));
    return result;
}

GroupProgressDialog *TableOperations::groupDialog(const QString &title, const QVector<AbstractTableModel *> &models,
                                                  const std::function<int(AbstractTableModel *)> &steps)
{
    auto *dialog = new GroupProgressDialog(title, window);
    QVector<TableInfo> tables;
    try {
        for (AbstractTableModel *model : models) {
            dialog->followSteps(model);
            tables.append({steps(model), model->tableName()});
        }
    } catch (const std::exception &e) {
        // Counting may ask the device; nothing starts when it fails.
        delete dialog;
        MessageBoxes::critical(window, tr("Ошибка"), QString::fromUtf8(e.what()));
        return nullptr;
    }
    dialog->setTables(tables);
    return dialog;
}

// ---- read ----

OperationResult TableOperations::readTask(const QVector<AbstractTableModel *> &models, ReadMode mode,
                                          const std::atomic_bool *canceled)
{
    return guarded([&] {
        for (AbstractTableModel *model : models) {
            // A cancel ends the whole read: no table starts after it.
            if (canceled && *canceled)
                break;
            if (takesPart(model, mode))
                model->readFromDevice();
        }
    });
}

void TableOperations::read(ReadMode mode)
{
    const QVector<AbstractTableModel *> models = window->models;
    QVector<AbstractTableModel *> selected;
    for (AbstractTableModel *model : models) {
        if (takesPart(model, mode))
            selected << model;
    }
    GroupProgressDialog *dialog =
        groupDialog(tr("Чтение таблиц"), selected, [](AbstractTableModel *model) { return model->readStepCount(); });
    if (!dialog)
        return;

    readCanceled = false;
    run(dialog, [models, mode, this] { return readTask(models, mode, &readCanceled); },
        [this, dialog, models] {
            // The dialog was kept to tell a cancel from the end of the task.
            if (dialog->isCancelRequested()) {
                readCanceled = true;
                for (AbstractTableModel *model : models)
                    model->markReadCanceled();
            }
            delete dialog;
        });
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
                      << connect(model, &AbstractTableModel::closeMessage, window, &MainWindow::exitMessageBox,
                                 Qt::QueuedConnection)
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
    const int changedBefore = changedRows(models);
    GroupProgressDialog *dialog =
        groupDialog(tr("Запись таблиц"), models, [](AbstractTableModel *model) { return model->writeStepCount(); });
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    MainWindow *mainWindow = window;
    if (run(dialog, [models, mainWindow] { return writeTask(models, mainWindow); }).code == 0)
        emit succeeded(tr("Записано строк: %L1").arg(changedBefore - changedRows(models)));
}

// ---- save ----

OperationResult TableOperations::saveTask(const QVector<AbstractTableModel *> &models, const QString &path)
{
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
            if (!section.isEmpty()) {
                file += section;
                file.append(QStringList());
            }
        }
        QString error;
        if (!writeCsvFile(path, file, false, &error)) {
            throw std::runtime_error(
                (error.isEmpty() ? tr("Не удалось сохранить файл %1.").arg(path) : error).toStdString());
        }
    });
    return result;
}

void TableOperations::save()
{
    const QString path =
        FileDialogs::getSaveFileName(window, tr("Выбрать файл для сохранения базы товаров"),
                                     tr("%1_товары.csv").arg(window->serialNumber), tr("Файл CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const QVector<AbstractTableModel *> models = window->models;
    // The read counts serve the save too.
    GroupProgressDialog *dialog = groupDialog(tr("Сохранение таблиц в файл"), models,
                                              [](AbstractTableModel *model) { return model->readStepCount(); });
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (run(dialog, [models, path] { return saveTask(models, path); }).code == 0)
        emit succeeded(tr("Сохранено: файл %1").arg(QDir::toNativeSeparators(path)));
}

// ---- open ----

OperationResult TableOperations::openTask(const QVector<AbstractTableModel *> &models, const QString &path)
{
    OperationResult result = guarded([&] {
        // An unreadable file must not empty the tables.
        QList<QStringList> rows;
        QString error;
        if (!tryReadCsvFile(path, rows, &error))
            throw std::runtime_error(error.toStdString());
        for (AbstractTableModel *model : models) {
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
                                                      QCoreApplication::applicationDirPath(),
                                                      tr("Файл CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const QVector<AbstractTableModel *> models = window->models;
    auto *dialog = new ProgressDialog(tr("Загрузка таблиц из файла"), tr("Идёт загрузка файла..."), 0, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (run(dialog, [models, path] { return openTask(models, path); }).code == 0) {
        // Every row taken from the file is a change to the device's tables.
        emit succeeded(tr("Открыто: файл %1, строк: %2")
                           .arg(QDir::toNativeSeparators(path), QLocale().toString(changedRows(models))));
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
    const auto confirm = MessageBoxes::show(
        nullptr, QMessageBox::Warning, tr("Внимание!"),
        tr("Вы действительно хотите очистить (заполнить значениями по умолчанию) таблицы в ККТ?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Qt::AutoText,
        {{QMessageBox::Yes, tr("Да")}, {QMessageBox::No, tr("Нет")}});
    if (confirm != QMessageBox::Yes)
        return;
    auto *dialog = new ProgressDialog(tr("Очистка базы товаров"), tr("Идёт очистка базы..."), 0, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const OperationResult result = run(dialog, [] { return clearTask(); });
    const auto reload = MessageBoxes::show(window, QMessageBox::Question, tr("Вопрос"),
                                           tr("База товаров в ККТ очищена. Перезагрузить базу в редактор?"),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (reload == QMessageBox::Yes) {
        window->readTables(ReadMode::AllTables);
    } else if (result.code == 0) {
        // The device now holds defaults: what the grids show must be written again.
        for (AbstractTableModel *model : qAsConst(window->models))
            model->forgetSnapshot();
    }
}
