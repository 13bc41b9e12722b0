#include "fakedriver.h"
#include "filesizelimit.h"
#include "goodsdevice50.h"

#include "app/filerewritesdialog.h"
#include "app/mainwindow.h"
#include "app/tableoperations.h"
#include "core/settings/settingsstore.h"
#include "grid/filedialogs.h"
#include "grid/messageboxes.h"
#include "grid/tableview.h"
#include "windowparts.h"

#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/table/abstracttablemodel.h"
#include "core/table/tablemodelfactory.h"
#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "grid/delegates/buttondelegate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace {

// Shared, thread-safe log of what the operations asked of the test models.
struct CallLog
{
    QMutex mutex;
    QStringList entries;
    void add(const QString &entry)
    {
        QMutexLocker lock(&mutex);
        entries << entry;
    }
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(entries, {});
    }
};

// A table that records every call and behaves as scripted.
class ScriptedModel : public AbstractTableModel
{
public:
    ScriptedModel(const QString &name, CallLog &log, bool commodity = false)
        : name(name), log(log), commodity(commodity)
    {
    }

    QString name;
    CallLog &log;
    bool commodity;
    int readSteps = 2;
    int writeSteps = 1;
    bool writeResult = true;
    int writeErrorCode = 0; // a DriverException from writeToDevice
    bool countThrows = false;
    bool countUntilStopped = false;
    bool touchDriver = false; // counting, reading and writing ask the device
    bool readUntilStopped = false;
    bool writeUntilStopped = false;
    bool fileSection = true;
    // Rows the write leaves out (past the device's capacity), as it names them.
    QString leftOut;
    bool logCapacity = false;
    std::atomic_bool countStarted{false};
    QList<QStringList> section;
    QList<QStringList> imported;
    std::atomic_bool stopFlag{false};
    std::atomic_bool readStarted{false};
    std::atomic_bool writeStarted{false};

    int rowCount(const QModelIndex & = {}) const override { return 0; }
    int columnCount(const QModelIndex & = {}) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    QString tableName() const override { return name; }
    void clearTable() override { log.add(name + ".clearTable"); }
    bool hasFileSection() const override { return fileSection; }
    // Every file holds the section of a table that has one.
    FileCheck checkFile(const QList<QStringList> &) const override
    {
        FileCheck check;
        check.found = fileSection;
        return check;
    }
    void readFromDevice() override
    {
        log.add(name + ".readFromDevice");
        stopFlag = false;
        readStarted = true;
        if (touchDriver)
            driverReadNextRecord(driverInstance());
        if (readUntilStopped) {
            // Reads "records" until the user cancels (bounded, so a broken cancel fails instead of hanging).
            for (int i = 0; i < 2000 && !stopFlag; ++i) {
                emit step();
                QThread::msleep(5);
            }
            log.add(name + (stopFlag ? ".stopped" : ".ranOut"));
            return;
        }
        for (int i = 0; i < readSteps; ++i)
            emit step();
    }
    void importRows(const QList<QStringList> &rows) override
    {
        log.add(QStringLiteral("%1.importRows(%2)").arg(name).arg(rows.size()));
        imported = rows;
    }
    int readStepCount() override
    {
        log.add(name + ".readStepCount");
        countStarted = true;
        if (touchDriver)
            driverQueryData(driverInstance());
        if (countThrows)
            throw std::logic_error("method libkdrv_begin_read_records() not found");
        // A device slow to answer: the count lasts until the user cancels.
        for (int i = 0; countUntilStopped && i < 400 && !stopFlag; ++i)
            QThread::msleep(5);
        return readSteps;
    }
    void exportRows(QList<QStringList> &rows) override
    {
        log.add(name + ".exportRows");
        rows = section;
    }
    bool writeToDevice() override
    {
        log.add(name + ".writeToDevice");
        if (touchDriver)
            driverWriteSettingRaw(driverInstance());
        if (writeErrorCode)
            throw DriverException(writeErrorCode, QStringLiteral("Ошибка записи"));
        setWriteProblem(leftOut);
        if (!leftOut.isEmpty())
            return false;
        if (writeUntilStopped) {
            // Writes "records" until the user stops (bounded, so a broken stop fails instead of hanging).
            writeStarted = true;
            for (int i = 0; i < 2000 && !writeStopRequested(); ++i) {
                emit step();
                QThread::msleep(5);
            }
            log.add(name + (writeStopRequested() ? ".stopped" : ".ranOut"));
            return false;
        }
        return writeResult;
    }
    int writeStepCount() override { return writeSteps; }
    void learnRecordCapacity() override
    {
        if (logCapacity)
            log.add(name + ".learnRecordCapacity");
    }
    void acceptChanges() override { log.add(name + ".acceptChanges"); }
    bool isCommodityTable() const override { return commodity; }
    void markReadCanceled() override
    {
        log.add(name + ".markReadCanceled");
        stopFlag = true;
    }
    void forgetSnapshot() override { log.add(name + ".forgetSnapshot"); }
};

} // namespace

class TestTableOperations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readModes_data();
    void readModes();
    void cancelEndsTheWholeRead();
    void cancelWhileCounting();
    void countingFailureIsReported();
    void noDriverCallOnGuiThread_data();
    void noDriverCallOnGuiThread();
    void writeContinuesAfterFalseAndCommits();
    void writeStopsAtDriverError();
    void writeSends128OnlyOnPlatform50();
    void writeNamesRowsLeftOut();
    void cancelStopsTheWriteAfterTheRecord();
    void saveWritesSectionsInOrder();
    void saveProposesNoPathFromTheDevice_data();
    void saveProposesNoPathFromTheDevice();
    void saveFailuresLeaveTheOldFile_data();
    void saveFailuresLeaveTheOldFile();
    void openGivesEveryModelAllRows();
    void openKeepsTablesWithoutFileSection();
    void openUnreadableFileKeepsTables();
    void openFileWithoutTablesKeepsTables();
    void openSavedAgainLikeSaved_data();
    void openSavedAgainLikeSaved();
    void openShowsSpreadsheetRewrites_data();
    void openShowsSpreadsheetRewrites();
    void rewritesBoxFitsTheScreen();
    void rewritesListSaved();
    void dialogsStartInLastFolder();
    void dialogsStartInAFolderThatExists();
    void clearSendsResetCommands();
    void clearDeclinedReloadForgetsSnapshots();
    void clearAsksWithNoAsDefault();
    void plusReadsTheRecordOnTheWorker_data();
    void plusReadsTheRecordOnTheWorker();

private:
    // The operations over `count` scripted tables, their dialogs a hidden window's.
    void makeOperations(int count);
    // A main window connected to a device whose tables are `count` scripted ones.
    void makeWindow(int count);
    QVector<AbstractTableModel *> scriptedTables(int count, QObject *owner);
    // Presses Escape in the operation's dialog once `ready` holds; `seen`
    // gets the dialog's current-table line and its buttons at that moment.
    void escapeWhen(QTimer &poll, const std::function<bool()> &ready, QStringList *seen = nullptr);
    ScriptedModel *model(int i) { return static_cast<ScriptedModel *>(tables.at(i)); }

    QTemporaryDir dir;
    CallLog log;
    FakeDriver *fake = nullptr;
    std::unique_ptr<QWidget> parent; // of the operations and their tables
    TableOperations *operations = nullptr;
    std::unique_ptr<MainWindow> window;
    QVector<AbstractTableModel *> tables;
    QString serial; // of the device, for the file a save proposes
};

void TestTableOperations::init()
{
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
    fake = new FakeDriver;
    log.take();
    serial.clear();
}

void TestTableOperations::cleanup()
{
    window.reset();
    parent.reset();
    operations = nullptr;
    tables.clear();
    delete fake;
    fake = nullptr;
    MessageBoxes::stopScript();
    FileDialogs::stopScript();
    SettingsStore::useFile(QString());
}

QVector<AbstractTableModel *> TestTableOperations::scriptedTables(int count, QObject *owner)
{
    const QStringList names{"Товары", "Пользователи", "Поставщики"};
    QVector<AbstractTableModel *> made;
    for (int i = 0; i < count; ++i) {
        made << new ScriptedModel(names.at(i), log, i == 0);
        made.last()->setParent(owner);
    }
    return made;
}

void TestTableOperations::makeOperations(int count)
{
    parent = std::make_unique<QWidget>();
    operations = new TableOperations(parent.get());
    tables = scriptedTables(count, parent.get());
    operations->setModels(tables);
}

void TestTableOperations::makeWindow(int count)
{
    window = std::make_unique<MainWindow>();
    // The window checks the driver from its first turn of the event loop; let
    // that happen now, not inside the first operation while a worker uses it.
    QCoreApplication::processEvents();
    window->setTableFactory([this, count](bool, QObject *owner) {
        tables = scriptedTables(count, owner);
        return tables;
    });
    fake->params[KDRV_PARAM_MODEL_CODE] = 72;
    windowAction(*window, "actionConnect")->trigger();
    QCOMPARE(tables.size(), count);
    fake->clearCalls();
}

void TestTableOperations::readModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("reads");
    QTest::addRow("all") << int(ReadMode::AllTables)
                         << QStringList{"Товары.readFromDevice", "Пользователи.readFromDevice",
                                        "Поставщики.readFromDevice"};
    QTest::addRow("goods only") << int(ReadMode::CommoditiesOnly) << QStringList{"Товары.readFromDevice"};
    QTest::addRow("all but goods") << int(ReadMode::AllButCommodities)
                                   << QStringList{"Пользователи.readFromDevice", "Поставщики.readFromDevice"};
}

void TestTableOperations::readModes()
{
    QFETCH(int, mode);
    QFETCH(QStringList, reads);
    makeOperations(3);
    operations->read(static_cast<ReadMode>(mode));
    const QStringList calls = log.take();
    QStringList counted;
    for (const QString &read : reads)
        counted << QString(read).replace("readFromDevice", "readStepCount");
    QCOMPARE(calls, counted + reads);
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestTableOperations::escapeWhen(QTimer &poll, const std::function<bool()> &ready, QStringList *seen)
{
    connect(&poll, &QTimer::timeout, this, [&poll, ready, seen] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!ready() || !dialog || !dialog->isVisible())
            return;
        poll.stop();
        if (seen) {
            *seen << dialog->findChild<QLabel *>(QStringLiteral("lbValues"))->text();
            for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons())
                *seen << button->text();
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
    });
    poll.start(10);
}

void TestTableOperations::cancelEndsTheWholeRead()
{
    makeOperations(3);
    model(0)->readUntilStopped = true;
    // The user presses Escape in the progress dialog once the goods are being read.
    QTimer poll;
    escapeWhen(poll, [this] { return bool(model(0)->readStarted); });
    operations->read(ReadMode::AllTables);
    const QStringList calls = log.take();
    QVERIFY2(calls.contains("Товары.stopped"), qPrintable(calls.join(", ")));
    for (const QString name : {"Товары", "Пользователи", "Поставщики"})
        QVERIFY(calls.contains(name + QStringLiteral(".markReadCanceled")));
    // No table starts after the cancel.
    QVERIFY(!calls.contains("Пользователи.readFromDevice"));
    QVERIFY(!calls.contains("Поставщики.readFromDevice"));
    // Once the dialog has gone, the user learns what the editor now holds.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    const MessageBoxes::Shown box = MessageBoxes::shown().first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Чтение прервано"));
    QCOMPARE(box.text, QStringLiteral("Чтение таблиц прервано.\n\n"
                                      "Таблица «Товары» прочитана не полностью: в редакторе только записи, "
                                      "прочитанные до отмены.\n\n"
                                      "Не прочитаны (в редакторе остались прежние данные): «Пользователи», "
                                      "«Поставщики»."));
}

void TestTableOperations::cancelWhileCounting()
{
    // A device slow to say how long its tables are: the dialog is up at
    // once, says what it waits for, and can be cancelled before any read.
    makeOperations(3);
    model(1)->countUntilStopped = true;
    QTimer poll;
    QStringList seen;
    escapeWhen(
        poll, [this] { return bool(model(1)->countStarted); }, &seen);
    operations->read(ReadMode::AllButCommodities);
    QCOMPARE(seen, (QStringList{"Подсчёт записей…", "Отмена"}));
    const QStringList calls = log.take();
    QVERIFY2(!calls.join(",").contains("readFromDevice"), qPrintable(calls.join(", ")));
    QVERIFY(!calls.contains("Поставщики.readStepCount"));
    QVERIFY(calls.contains("Товары.markReadCanceled"));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(
        MessageBoxes::shown().first().text,
        QStringLiteral("Чтение таблиц прервано.\n\n"
                       "Не прочитаны (в редакторе остались прежние данные): «Пользователи», «Поставщики»."));
}

void TestTableOperations::countingFailureIsReported()
{
    makeOperations(2);
    model(1)->countThrows = true;
    operations->read(ReadMode::AllTables);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().text,
             QStringLiteral("method libkdrv_begin_read_records() not found"));
    QVERIFY(!log.take().contains("Товары.readFromDevice"));
}

void TestTableOperations::noDriverCallOnGuiThread_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("deviceCall"); // one the command certainly makes
    QTest::addRow("read") << "read"
                          << "read_next_record()";
    QTest::addRow("write") << "write"
                           << "write_device_setting_raw()";
    QTest::addRow("clear") << "clear"
                           << "begin_read_records()";
}

void TestTableOperations::noDriverCallOnGuiThread()
{
    QFETCH(QString, command);
    QFETCH(QString, deviceCall);
    // Through the window's own commands: nothing they do around the
    // operation asks the device either.
    makeWindow(2);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    for (int i = 0; i < 2; ++i)
        model(i)->touchDriver = true;
    if (command == "read") {
        windowAction(*window, "actionReadAll")->trigger();
    } else if (command == "write") {
        window->onWriteTriggered();
    } else {
        MessageBoxes::startScript({QMessageBox::Yes, QMessageBox::No});
        window->onClearTriggered();
    }
    QVERIFY(fake->calls.contains(deviceCall));
    if (command == "read")
        QVERIFY(fake->calls.contains("query_data()"));
    // The window stays responsive: every exchange ran on the worker.
    const QStringList onGui = fake->callsOn(QThread::currentThread());
    QVERIFY2(onGui.isEmpty(), qPrintable(onGui.join(", ")));
}

void TestTableOperations::writeContinuesAfterFalseAndCommits()
{
    makeOperations(3);
    model(1)->writeResult = false;
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    operations->write();
    QCOMPARE(log.take(),
             (QStringList{"Товары.writeToDevice", "Товары.acceptChanges", "Пользователи.writeToDevice",
                          "Поставщики.writeToDevice", "Поставщики.acceptChanges"}));
    QCOMPARE(fake->callsMatching({"commit", "read_model_flags", "set_param", "begin", "end"}),
             (QStringList{"commit_settings()", "read_model_flags()", "set_param_int(65668, 11)",
                          "set_param_int(65646, 201)", "set_param_int(65843, 41)",
                          "set_param_int(65666, 128)", "begin_read_records()", "end_read_records()"}));
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestTableOperations::writeStopsAtDriverError()
{
    makeOperations(3);
    model(1)->writeErrorCode = 42;
    operations->write();
    QCOMPARE(log.take(),
             (QStringList{"Товары.writeToDevice", "Товары.acceptChanges", "Пользователи.writeToDevice"}));
    QVERIFY(fake->callsMatching({"commit"}).isEmpty());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка"));
    // The failed table is named with how far its write got.
    QCOMPARE(MessageBoxes::shown().first().text,
             QStringLiteral("Ошибка записи\n\nТаблица «Пользователи» записана не полностью: записано строк — "
                            "0 из %1. Незаписанные строки остались отмеченными.")
                 .arg(model(1)->changedRowCount()));
    // The write leaves nothing connected to the model's messages.
    QVERIFY(!QObject::disconnect(model(1), &AbstractTableModel::showError, nullptr, nullptr));
}

void TestTableOperations::writeSends128OnlyOnPlatform50()
{
    makeOperations(1);
    model(0)->writeSteps = 0;
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = false;
    operations->write();
    QCOMPARE(fake->callsMatching({"commit", "begin"}), QStringList{"commit_settings()"});
}

// Rows a table leaves out of a write (past the device's capacity) are named
// in a box once the write is done; every table learns what the device takes
// before the first table is written, and the rest is written and committed.
void TestTableOperations::writeNamesRowsLeftOut()
{
    makeOperations(2);
    for (int i = 0; i < 2; ++i)
        model(i)->logCapacity = true;
    model(0)->leftOut =
        QStringLiteral("«Товары»: ККТ вмещает не более 300 записей, строки за этим пределом не "
                       "записаны (строк: 20; № 301–320).");
    operations->write();
    QCOMPARE(log.take(), (QStringList{"Товары.learnRecordCapacity", "Пользователи.learnRecordCapacity",
                                      "Товары.writeToDevice", "Пользователи.writeToDevice",
                                      "Пользователи.acceptChanges"}));
    QCOMPARE(fake->callsMatching({"commit"}), QStringList{"commit_settings()"});
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Внимание"));
    QCOMPARE(MessageBoxes::shown().first().text, model(0)->leftOut);
}

// "Отмена" in the write's dialog stops the write after the record under way:
// no table starts after it, the stopped one is not taken as written, what
// went to the device is committed, and a box says what is left to write.
void TestTableOperations::cancelStopsTheWriteAfterTheRecord()
{
    makeOperations(3);
    model(0)->writeUntilStopped = true;
    model(0)->writeSteps = 10000;
    // A name that says it is a table is not called a table twice.
    model(0)->name = QStringLiteral("Таблица товаров");
    QTimer poll;
    QStringList seen;
    escapeWhen(
        poll, [this] { return bool(model(0)->writeStarted); }, &seen);
    operations->write();
    QCOMPARE(seen.mid(1), QStringList{"Отмена"});
    QCOMPARE(log.take(), (QStringList{"Таблица товаров.writeToDevice", "Таблица товаров.stopped"}));
    QCOMPARE(fake->callsMatching({"commit"}), QStringList{"commit_settings()"});
    QCOMPARE(MessageBoxes::shown().size(), 1);
    const MessageBoxes::Shown box = MessageBoxes::shown().first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Запись прервана"));
    QCOMPARE(box.text,
             QStringLiteral("Запись таблиц прервана после текущей записи.\n\n"
                            "«Таблица товаров» записана не полностью: записано строк — 0 из %1, остальные "
                            "изменённые строки остались отмеченными, следующая запись запишет их.\n\n"
                            "Не записаны (изменения остались в редакторе): «Пользователи», "
                            "«Поставщики».")
                 .arg(model(0)->changedRowCount()));
}

void TestTableOperations::saveProposesNoPathFromTheDevice_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    QTest::newRow("a way up") << "../../etc/x"
                              << "______etc_x.csv";
    QTest::newRow("a line break") << "12\n34"
                                  << "12_34.csv";
    QTest::newRow("nothing left") << "../"
                                  << "таблицы.csv";
}

// The file name the save proposes holds the device's serial number only as
// a part of a name, in the folder the dialog starts in.
void TestTableOperations::saveProposesNoPathFromTheDevice()
{
    QFETCH(QString, serial);
    QFETCH(QString, name);
    makeOperations(1);
    serial = serial;
    FileDialogs::startScript({QString()});
    operations->save(serial);
    QCOMPARE(FileDialogs::lastProposal(), QDir(FileDialogs::startFolder()).filePath(name));
}

void TestTableOperations::saveWritesSectionsInOrder()
{
    makeOperations(3);
    serial = QStringLiteral("00106");
    model(0)->section = {{"Таблица товаров. 5.1"}, {"Id", "Название"}, {"1", "Хлеб; \"Бородинский\""}};
    model(2)->section = {{"Таблица поставщиков. 5.1"}, {"Id", "Наименование"}};
    const QString path = dir.filePath("save.csv");
    FileDialogs::startScript({path});
    operations->save(serial);
    QCOMPARE(QFileInfo(FileDialogs::lastProposal()).fileName(), QStringLiteral("00106.csv"));
    QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("Сохранить таблицы в файл"));
    QVERIFY(MessageBoxes::shown().isEmpty());
    QCOMPARE(readCsvFile(path), (QList<QStringList>{{"Таблица товаров. 5.1"},
                                                    {"Id", "Название"},
                                                    {"1", "Хлеб; \"Бородинский\""},
                                                    {},
                                                    {"Таблица поставщиков. 5.1"},
                                                    {"Id", "Наименование"},
                                                    {}}));
}

void TestTableOperations::saveFailuresLeaveTheOldFile_data()
{
    using Rows = QList<QStringList>;
    QTest::addColumn<QString>("target"); // what lies where the file goes
    QTest::addColumn<Rows>("section");   // of the second table
    QTest::addColumn<QString>("messagePart");
    const QStringList title{"Таблица поставщиков. 5.1"};
    const QStringList header{"Id", "Наименование"};
    const Rows plain{title, header, {"1", "Кофе"}};
    QTest::addRow("character outside cp1251") << "old file" << Rows{title, header, {"1", "Кофе ☕"}}
                                              << QStringLiteral("в таблице «Пользователи», строка 1, столбец "
                                                                "«Наименование» есть символ «☕»");
    // Rows 1 to 3 are empty and not in the section: its first data row is grid row 4.
    QTest::addRow("grid row, not section row")
        << "old file" << Rows{title, header, {"4", "Кофе ☕"}}
        << QStringLiteral("строка 4, столбец «Наименование» есть символ «☕»");
    QTest::addRow("section without Id") << "old file" << Rows{title, {"Наименование"}, {"Чай"}, {"Кофе ☕"}}
                                        << QStringLiteral("строка 2, столбец «Наименование»");
    QTest::addRow("character outside the BMP")
        << "old file" << Rows{title, header, {"2", "Кофе \U0001F600 ☕"}}
        << QStringLiteral("строка 2, столбец «Наименование» есть символ «\U0001F600»");
    QTest::addRow("folder is a file") << "under a file" << plain << QStringLiteral("не папка, а файл");
    QTest::addRow("folder in place of the file") << "folder" << plain << QStringLiteral("находится папка");
    Rows big{title, header};
    for (int i = 1; i <= 5000; ++i)
        big.append({QString::number(i), QStringLiteral("Поставщик номер %1").arg(i)});
    QTest::addRow("file size limit reached half-way")
        << "old file, size limit" << big << QStringLiteral("файл слишком большой");
}

// Whatever stops a save, the user learns why in Russian, and what was in the
// chosen place stays as it was. None of these relies on a permission, so they
// hold for root too.
void TestTableOperations::saveFailuresLeaveTheOldFile()
{
    using Rows = QList<QStringList>;
    QFETCH(QString, target);
    QFETCH(Rows, section);
    QFETCH(QString, messagePart);
    makeOperations(2);
    model(0)->section = {{"Таблица товаров. 5.1"}, {"Id"}, {"1"}};
    model(1)->section = section;
    QTemporaryDir folder;
    // The file that must stay byte for byte, and the path chosen to save to.
    QString kept = folder.filePath("save.csv");
    QString path = kept;
    if (target == "under a file") {
        path = kept + "/save.csv";
    } else if (target == "folder") {
        QVERIFY(QDir(folder.path()).mkpath("save.csv"));
        kept = folder.filePath("save.csv/inside.csv");
    }
    QFile old(kept);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    FileDialogs::startScript({path});
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (target.endsWith("size limit")) {
            limit = std::make_unique<FileSizeLimit>(16384);
            QVERIFY(limit->isActive());
        }
        operations->save(serial);
    }
    QCOMPARE(MessageBoxes::shown().size(), 1);
    const QString message = MessageBoxes::shown().first().text;
    QVERIFY2(message.contains(messagePart), qPrintable(message));
    // No system text in English: Latin letters only in the file's name (in «») and the code page's.
    QVERIFY2(!QString(message).remove("Windows-1251").contains(QRegularExpression("[A-Za-z]{2,}(?![^«]*»)")),
             qPrintable(message));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    old.close();
    QCOMPARE(QDir(QFileInfo(kept).path()).entryList(QDir::Files), QStringList{QFileInfo(kept).fileName()});
}

void TestTableOperations::openGivesEveryModelAllRows()
{
    makeOperations(2);
    const QString path = dir.filePath("open.csv");
    QVERIFY(writeCsvFile(path, {{"Таблица товаров. 5.1"}, {"Id"}, {"1"}, {}}, false));
    FileDialogs::startScript({path});
    operations->open();
    QCOMPARE(log.take(), (QStringList{"Товары.clearTable", "Товары.importRows(4)", "Пользователи.clearTable",
                                      "Пользователи.importRows(4)"}));
    QVERIFY(MessageBoxes::shown().isEmpty());
}

// A table that no file holds (users, settings) is neither emptied nor
// offered the file: its rows and the user's unwritten edits stay.
void TestTableOperations::openKeepsTablesWithoutFileSection()
{
    makeOperations(2);
    model(1)->fileSection = false;
    const QString path = dir.filePath("open.csv");
    QVERIFY(writeCsvFile(path, {{"Таблица товаров. 5.1"}, {"Id"}, {"1"}, {}}, false));
    FileDialogs::startScript({path});
    operations->open();
    QCOMPARE(log.take(), (QStringList{"Товары.clearTable", "Товары.importRows(4)"}));
}

void TestTableOperations::openUnreadableFileKeepsTables()
{
    makeOperations(2);
    FileDialogs::startScript({dir.filePath("missing.csv")});
    operations->open();
    QVERIFY(log.take().isEmpty());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains("missing.csv"));
}

// A file that holds no table of the program (another table, or one in an
// encoding not read) says so and leaves every table as it was.
void TestTableOperations::openFileWithoutTablesKeepsTables()
{
    makeOperations(2);
    const QString path = dir.filePath("other.csv");
    QVERIFY(writeCsvFile(path, {{"Артикул", "Цена"}, {"1", "2"}}, false));
    FileDialogs::startScript({path});
    operations->open();
    QVERIFY(log.take().isEmpty());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка"));
    QVERIFY2(MessageBoxes::shown().first().text.contains(QStringLiteral("не найдено ни одной таблицы")),
             qPrintable(MessageBoxes::shown().first().text));
}

void TestTableOperations::openSavedAgainLikeSaved_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addRow("saved again by a spreadsheet") << "csv-spreadsheet50.csv";
    QTest::addRow("re-encoded as UTF-8") << "csv-utf8.csv";
}

// A saved 5.0 file, saved again by a spreadsheet (every row padded to the widest
// section) or an editor (UTF-8), opens into the real tables with no warning and
// the same rows as the file itself.
void TestTableOperations::openSavedAgainLikeSaved()
{
    QFETCH(QString, fixture);
    QObject savedOwner;
    const QVector<AbstractTableModel *> saved = createTableModels(true, &savedOwner);
    OperationResult result = TableTasks::openTask(saved, QStringLiteral(TEST_DATA_DIR "/csv-saved50.csv"));
    QCOMPARE(result.code, 0);
    QCOMPARE(result.warnings, QStringList());
    QObject againOwner;
    const QVector<AbstractTableModel *> again = createTableModels(true, &againOwner);
    result = TableTasks::openTask(again, QStringLiteral(TEST_DATA_DIR "/") + fixture);
    QCOMPARE(result.message, QString());
    QCOMPARE(result.warnings, QStringList());
    int rows = 0;
    for (int m = 0; m < saved.size(); ++m) {
        const AbstractTableModel *before = saved.at(m);
        const AbstractTableModel *after = again.at(m);
        QCOMPARE(after->rowCount(), before->rowCount());
        rows += before->rowCount();
        for (int r = 0; r < before->rowCount(); ++r) {
            for (int c = 0; c < before->columnCount(); ++c)
                QCOMPARE(after->index(r, c).data(Qt::EditRole), before->index(r, c).data(Qt::EditRole));
        }
    }
    QVERIFY(rows >= 10); // goods, suppliers, units and agents all went in
    QVERIFY(fake->calls.isEmpty());
}

void TestTableOperations::openShowsSpreadsheetRewrites_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("name"); // of record 2 afterwards
    QTest::addColumn<int>("changed");
    QTest::addRow("device's values kept") << int(FileRewritesDialog::KeepDevice) << "007" << 1;
    QTest::addRow("file's values taken") << int(FileRewritesDialog::TakeFile) << "7" << 2;
    QTest::addRow("canceled") << int(FileRewritesDialog::Cancel) << "007" << 0;
}

// A backup a spreadsheet saved again (a name «007» now «7») opened over a
// read: the cell is listed before anything changes, with the device's value
// kept by default, the file's taken on request, or nothing opened.
void TestTableOperations::openShowsSpreadsheetRewrites()
{
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(int, changed);
    parent = std::make_unique<QWidget>();
    operations = new TableOperations(parent.get());
    auto *goods = new Korvel50ModelCommodities(parent.get());
    goods->setCommodityQuantity(Korvel50ModelCommodities::maxRecords);
    tables = {goods};
    operations->setModels(tables);
    GoodsDevice device(*fake, 3);
    device.names[2] = QStringLiteral("007");
    operations->read(ReadMode::AllTables);
    QCOMPARE(goods->rowCount(), 3);

    // The backup, with record 2's name as a spreadsheet saves it and one real change.
    const QString path = dir.filePath("rewritten.csv");
    QCOMPARE(TableTasks::saveTask(tables, path).code, 0);
    QList<QStringList> saved = readCsvFile(path);
    QCOMPARE(saved.value(3).value(1), QStringLiteral("007"));
    saved[3][1] = QStringLiteral("7");
    saved[4][3] = QStringLiteral("1");
    QVERIFY(writeCsvFile(path, saved, false));

    QStringList listed;
    FileRewritesDialog::setTestHandler([&](FileRewritesDialog &dialog) {
        for (int i = 0; i < dialog.list()->topLevelItemCount(); ++i) {
            QStringList texts;
            for (int c = 0; c < dialog.list()->columnCount(); ++c)
                texts << dialog.list()->topLevelItem(i)->text(c);
            listed << texts.join(QLatin1Char('|'));
        }
        QVERIFY(dialog.keepButton()->isDefault());
        QCOMPARE(dialog.keepButton()->text(), QStringLiteral("Оставить значения ККТ"));
        QCOMPARE(dialog.takeButton()->text(), QStringLiteral("Взять из файла"));
        if (choice == FileRewritesDialog::KeepDevice)
            QTest::keyClick(&dialog, Qt::Key_Return);
        else if (choice == FileRewritesDialog::TakeFile)
            dialog.takeButton()->click();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    const auto unhook = qScopeGuard([] { FileRewritesDialog::setTestHandler({}); });
    FileDialogs::startScript({path});
    operations->open();

    QCOMPARE(listed, QStringList{QStringLiteral("Таблица товаров|2|Название|007|7")});
    QCOMPARE(goods->index(1, Korvel50ModelCommodities::Name).data().toString(), name);
    QCOMPARE(goods->changedRowCount(), changed);
    QCOMPARE(goods->isRowChanged(2), changed > 0);
    QVERIFY(MessageBoxes::shown().isEmpty());
}

// However many cells there are, the box is no taller than the screen and its list scrolls.
void TestTableOperations::rewritesBoxFitsTheScreen()
{
    QVector<FileRewrite> rewrites;
    for (int n = 1; n <= 3000; ++n)
        rewrites.append({QStringLiteral("Агенты"), n, QStringLiteral("Телефон"),
                         QStringLiteral("+7903%1").arg(n), QStringLiteral("7903%1").arg(n)});
    QWidget owner;
    owner.resize(1366, 768);
    owner.show();
    int height = 0;
    int screenHeight = 0;
    bool scrolls = false;
    FileRewritesDialog::setTestHandler([&](FileRewritesDialog &dialog) {
        QCoreApplication::processEvents();
        height = dialog.frameGeometry().height();
        screenHeight = dialog.screen()->availableGeometry().height();
        scrolls = dialog.list()->verticalScrollBar()->maximum() > 0;
        QCOMPARE(dialog.list()->topLevelItemCount(), 3000);
        dialog.keepButton()->click();
    });
    const auto unhook = qScopeGuard([] { FileRewritesDialog::setTestHandler({}); });
    QCOMPARE(FileRewritesDialog::ask(&owner, rewrites), FileRewritesDialog::KeepDevice);
    QVERIFY(height > 0);
    QVERIFY2(height <= screenHeight, qPrintable(QStringLiteral("%1 > %2").arg(height).arg(screenHeight)));
    QVERIFY(scrolls);
}

// «Сохранить список…» writes every cell the box lists to a text file.
void TestTableOperations::rewritesListSaved()
{
    QVector<FileRewrite> rewrites;
    for (int n = 1; n <= 30; ++n)
        rewrites.append({QStringLiteral("Агенты"), n, QStringLiteral("Телефон"),
                         QStringLiteral("+7903%1").arg(n), QStringLiteral("7903%1").arg(n)});
    const QString path = dir.filePath(QStringLiteral("замены.txt"));
    FileDialogs::startScript({path});
    FileRewritesDialog::setTestHandler([](FileRewritesDialog &dialog) {
        dialog.saveButton()->click();
        dialog.keepButton()->click();
    });
    const auto unhook = qScopeGuard([] { FileRewritesDialog::setTestHandler({}); });
    QCOMPARE(FileRewritesDialog::ask(nullptr, rewrites), FileRewritesDialog::KeepDevice);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    for (const FileRewrite &rewrite : qAsConst(rewrites))
        QVERIFY2(saved.contains(rewrite.text()), qPrintable(rewrite.text()));
}

// Save and open start where the user last saved or opened a file; at first,
// and when that folder is gone, in the documents folder (see below).
void TestTableOperations::dialogsStartInLastFolder()
{
    SettingsStore::useFile(dir.filePath("folders.ini"));
    QFile::remove(dir.filePath("folders.ini"));
    makeOperations(1);
    serial = QStringLiteral("00106");
    model(0)->section = {{"Таблица товаров. 5.1"}, {"Id"}, {"1"}};
    const QString documents = FileDialogs::startFolder();

    QTemporaryDir first;
    FileDialogs::startScript({first.filePath("a.csv")});
    operations->save(serial);
    QCOMPARE(FileDialogs::lastProposal(), QDir(documents).filePath("00106.csv"));
    FileDialogs::startScript({first.filePath("a.csv")});
    operations->open();
    QCOMPARE(FileDialogs::lastProposal(), first.path());

    // Opening from elsewhere moves the start of both.
    QTemporaryDir second;
    QVERIFY(QFile::copy(first.filePath("a.csv"), second.filePath("b.csv")));
    FileDialogs::startScript({second.filePath("b.csv")});
    operations->open();
    FileDialogs::startScript({});
    operations->save(serial);
    QCOMPARE(FileDialogs::lastProposal(), QDir(second.path()).filePath("00106.csv"));
    // A cancelled dialog changes nothing.
    FileDialogs::startScript({});
    operations->open();
    QCOMPARE(FileDialogs::lastProposal(), second.path());

    second.remove();
    FileDialogs::startScript({});
    operations->open();
    QCOMPARE(FileDialogs::lastProposal(), documents);
    QVERIFY(MessageBoxes::shown().isEmpty());
}

// The first folder is the documents folder, or the home folder of an
// account that has none (a file proposed in a missing folder is no save).
void TestTableOperations::dialogsStartInAFolderThatExists()
{
    SettingsStore::useFile(dir.filePath("folders.ini"));
    QFile::remove(dir.filePath("folders.ini"));
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    });
    QTemporaryDir account;
    qputenv("HOME", QFile::encodeName(account.path()));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(FileDialogs::startFolder(), account.path());
    QVERIFY(QDir(account.path()).mkdir(QStringLiteral("Documents")));
    QCOMPARE(FileDialogs::startFolder(), account.filePath(QStringLiteral("Documents")));
}

void TestTableOperations::clearSendsResetCommands()
{
    makeOperations(1);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    MessageBoxes::startScript({QMessageBox::Yes, QMessageBox::Yes});
    operations->clear();
    QCOMPARE(
        fake->callsMatching({"set_param", "begin", "end"}).mid(0, 16),
        (QStringList{"set_param_int(65668, 11)", "set_param_int(65556, 30000)", "set_param_int(65646, 201)",
                     "set_param_int(65843, 41)", "set_param_int(65666, 103)", "set_param_int(65557, 0)",
                     "begin_read_records()", "end_read_records()", "set_param_int(65668, 11)",
                     "set_param_int(65556, 30000)", "set_param_int(65646, 201)", "set_param_int(65843, 41)",
                     "set_param_int(65666, 104)", "begin_read_records()", "end_read_records()"})
            .mid(0, 16));
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Внимание!"));
    QCOMPARE(MessageBoxes::shown().at(1).title, QStringLiteral("Вопрос"));
    // Yes to the reload reads every table.
    QVERIFY(log.take().contains("Товары.readFromDevice"));
}

void TestTableOperations::clearDeclinedReloadForgetsSnapshots()
{
    makeOperations(2);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    MessageBoxes::startScript({QMessageBox::Yes, QMessageBox::No});
    operations->clear();
    QCOMPARE(log.take(), (QStringList{"Товары.forgetSnapshot", "Пользователи.forgetSnapshot"}));

    // A failed clear keeps what the tables know, and still asks.
    fake->failAt("begin_read_records", 5, "Нет связи", 1);
    MessageBoxes::startScript({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No});
    operations->clear();
    {
        const QStringList rest = log.take();
        QVERIFY2(rest.isEmpty(), qPrintable(rest.join(",")));
    }
    QCOMPARE(MessageBoxes::shown().size(), 3);
    QCOMPARE(MessageBoxes::shown().at(1).text, QStringLiteral("Нет связи"));

    // Declining the confirmation does nothing at all.
    fake->clearCalls();
    MessageBoxes::startScript({QMessageBox::No});
    operations->clear();
    QVERIFY(fake->calls.isEmpty());
}

void TestTableOperations::clearAsksWithNoAsDefault()
{
    // Enter in the confirmation takes its default: that must not reset the device.
    makeOperations(1);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    MessageBoxes::startScript();
    operations->clear();
    QVERIFY2(fake->calls.isEmpty(), qPrintable(fake->calls.join(", ")));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // The box says what goes and what stays.
    const QString text = MessageBoxes::shown().first().text;
    for (const QString part : {"база товаров", "единицы измерения", "поставщики", "платёжные агенты",
                               "товар по умолчанию", "Пользователи (кассиры и администраторы) останутся"})
        QVERIFY2(text.contains(part), qPrintable(part));
    QVERIFY(log.take().isEmpty());
}

void TestTableOperations::plusReadsTheRecordOnTheWorker_data()
{
    QTest::addColumn<int>("table");          // in the platform 5.0 window
    QTest::addColumn<int>("held");           // records on the device; the editor holds 2
    QTest::addColumn<int>("failingCommand"); // 0: none
    QTest::addColumn<QString>("text");       // the new row's first cell
    const int goods = 0;
    const int units = 4;
    QTest::newRow("goods: next record") << goods << 3 << 0 << "Товар 3";
    QTest::newRow("goods: no such record") << goods << 2 << 0 << "";
    QTest::newRow("goods: link failure") << goods << 3 << int(TableRequest::ReadGoods) << "";
    QTest::newRow("units: next record") << units << 3 << 0 << "Товар 3";
    QTest::newRow("units: no such record") << units << 2 << 0 << "";
    QTest::newRow("units: link failure") << units << 3 << int(TableRequest::ReadText) << "";
}

// The plus button under a table reads the device's next record behind a
// dialog on the worker. A record the device lacks gives the table's empty
// row, known to the device (nothing to write); a failure adds no row and is
// reported.
void TestTableOperations::plusReadsTheRecordOnTheWorker()
{
    QFETCH(int, table);
    QFETCH(int, held);
    QFETCH(int, failingCommand);
    QFETCH(QString, text);
    window = std::make_unique<MainWindow>();
    QCoreApplication::processEvents();
    fake->params[KDRV_PARAM_MODEL_CODE] = 72;
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    windowAction(*window, "actionConnect")->trigger();
    GoodsDevice device(*fake, held);
    device.reportedCount = 2;
    AbstractTableModel *model = windowModel(*window, table);
    QVERIFY(model);
    model->readFromDevice();
    QCOMPARE(model->rowCount(), 2);

    windowTabs(*window)->setCurrentIndex(table);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *buttons = qobject_cast<ButtonDelegate *>(window->tableView(table)->itemDelegate());
    QVERIFY(buttons && buttons->plusButton()->isVisible());
    if (failingCommand != 0)
        device.commandErrors[failingCommand] = {5};
    fake->clearCalls();
    QTest::mouseClick(buttons->plusButton(), Qt::LeftButton);

    QVERIFY(fake->calls.contains("begin_read_records()"));
    const QStringList onGui = fake->callsOn(QThread::currentThread());
    QVERIFY2(onGui.isEmpty(), qPrintable(onGui.join(", ")));
    if (failingCommand != 0) {
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка"));
        // The device's own words follow (a goods record adds its number).
        const QString text = MessageBoxes::shown().first().text;
        QVERIFY2(
            text.startsWith(
                QStringLiteral("Строка в таблицу «%1» не добавлена.\n\nОшибка 5").arg(model->tableName())),
            qPrintable(text));
        return;
    }
    QVERIFY(MessageBoxes::shown().isEmpty());
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(2, 0).data().toString(), text);
    QCOMPARE(model->changedRowCount(), 0);
}

QTEST_MAIN(TestTableOperations)
#include "tst_tableoperations.moc"
