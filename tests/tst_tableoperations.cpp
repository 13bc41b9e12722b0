#include "fakedriver.h"

#include "filedialogs.h"
#include "mainwindow.h"
#include "messageboxes.h"
#include "settingsstore.h"
#include "tableoperations.h"

#include "driver/driverexception.h"
#include "driver/driverhelpers.h"
#include "models/abstracttablemodel.h"
#include "models/csvfile.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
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
    std::atomic_bool countStarted{false};
    QList<QStringList> section;
    std::atomic_bool stopFlag{false};
    std::atomic_bool readStarted{false};

    int rowCount(const QModelIndex & = {}) const override { return 0; }
    int columnCount(const QModelIndex & = {}) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    QString tableName() const override { return name; }
    void clearTable() override { log.add(name + ".clearTable"); }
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
    }
    void setupView(QTableView *) override {}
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
        return writeResult;
    }
    int writeStepCount() override { return writeSteps; }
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
    void saveWritesSectionsInOrder();
    void saveFailuresLeaveTheOldFile_data();
    void saveFailuresLeaveTheOldFile();
    void openGivesEveryModelAllRows();
    void openUnreadableFileKeepsTables();
    void clearSendsResetCommands();
    void clearDeclinedReloadForgetsSnapshots();
    void clearAsksWithNoAsDefault();

private:
    MainWindow *makeWindow(int models);
    // Presses Escape in the operation's dialog once `ready` holds; `seen`
    // gets the dialog's current-table line and its buttons at that moment.
    void escapeWhen(QTimer &poll, const std::function<bool()> &ready, QStringList *seen = nullptr);
    ScriptedModel *model(int i) { return static_cast<ScriptedModel *>(window->models.at(i)); }

    QTemporaryDir dir;
    CallLog log;
    FakeDriver *fake = nullptr;
    MainWindow *window = nullptr;
};

void TestTableOperations::init()
{
    SettingsStore::useFile(dir.filePath("settings.ini"));
    MessageBoxes::startScript();
    fake = new FakeDriver;
    log.take();
}

void TestTableOperations::cleanup()
{
    delete window;
    window = nullptr;
    delete fake;
    fake = nullptr;
    MessageBoxes::stopScript();
    FileDialogs::stopScript();
    SettingsStore::useFile(QString());
}

MainWindow *TestTableOperations::makeWindow(int count)
{
    window = new MainWindow;
    // The window checks the driver from its first turn of the event loop; let
    // that happen now, not inside the first operation while a worker uses it.
    QCoreApplication::processEvents();
    const QStringList names{"Товары", "Пользователи", "Поставщики"};
    for (int i = 0; i < count; ++i)
        window->models << new ScriptedModel(names.at(i), log, i == 0);
    fake->clearCalls();
    return window;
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
    makeWindow(3);
    window->readTables(static_cast<ReadMode>(mode));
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
    makeWindow(3);
    model(0)->readUntilStopped = true;
    // The user presses Escape in the progress dialog once the goods are being read.
    QTimer poll;
    escapeWhen(poll, [this] { return bool(model(0)->readStarted); });
    window->readTables(ReadMode::AllTables);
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
    makeWindow(3);
    model(1)->countUntilStopped = true;
    QTimer poll;
    QStringList seen;
    escapeWhen(
        poll, [this] { return bool(model(1)->countStarted); }, &seen);
    window->readTables(ReadMode::AllButCommodities);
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
    makeWindow(2);
    model(1)->countThrows = true;
    window->readTables(ReadMode::AllTables);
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
    makeWindow(2);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    for (int i = 0; i < 2; ++i)
        model(i)->touchDriver = true;
    if (command == "read") {
        window->readTables(ReadMode::AllTables);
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
    makeWindow(3);
    model(1)->writeResult = false;
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    window->onWriteTriggered();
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
    makeWindow(3);
    model(1)->writeErrorCode = 42;
    window->onWriteTriggered();
    QCOMPARE(log.take(),
             (QStringList{"Товары.writeToDevice", "Товары.acceptChanges", "Пользователи.writeToDevice"}));
    QVERIFY(fake->callsMatching({"commit"}).isEmpty());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка"));
    QCOMPARE(MessageBoxes::shown().first().text, QStringLiteral("Ошибка записи"));
    // The model's message connections are gone after the failure.
    QVERIFY(
        !QObject::disconnect(model(1), &AbstractTableModel::showError, window, &MainWindow::showErrorBox));
}

void TestTableOperations::writeSends128OnlyOnPlatform50()
{
    makeWindow(1);
    model(0)->writeSteps = 0;
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = false;
    window->onWriteTriggered();
    QCOMPARE(fake->callsMatching({"commit", "begin"}), QStringList{"commit_settings()"});
}

void TestTableOperations::saveWritesSectionsInOrder()
{
    makeWindow(3);
    window->serialNumber = QStringLiteral("00106");
    model(0)->section = {{"Таблица товаров. 5.1"}, {"Id", "Название"}, {"1", "Хлеб; \"Бородинский\""}};
    model(2)->section = {{"Таблица поставщиков. 5.1"}, {"Id", "Наименование"}};
    const QString path = dir.filePath("save.csv");
    FileDialogs::startScript({path});
    window->onSaveTriggered();
    QCOMPARE(FileDialogs::lastProposal(), QStringLiteral("00106_товары.csv"));
    QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("Выбрать файл для сохранения базы товаров"));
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
    QTest::addColumn<bool>("unwritable");
    QTest::addColumn<QString>("section2Value");
    QTest::addColumn<QString>("messagePart");
    QTest::addRow("character outside cp1251")
        << false << QStringLiteral("Кофе ☕")
        << QStringLiteral("в таблице «Пользователи», строка 1, столбец «Наименование» есть символ «☕»");
    QTest::addRow("directory not writable") << true << QStringLiteral("Кофе") << QStringLiteral("save.csv");
}

void TestTableOperations::saveFailuresLeaveTheOldFile()
{
    QFETCH(bool, unwritable);
    QFETCH(QString, section2Value);
    QFETCH(QString, messagePart);
    makeWindow(2);
    model(0)->section = {{"Таблица товаров. 5.1"}, {"Id"}, {"1"}};
    model(1)->section = {{"Таблица поставщиков. 5.1"}, {"Id", "Наименование"}, {"1", section2Value}};
    QTemporaryDir target;
    const QString path = target.filePath("save.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    if (unwritable) {
        if (::geteuid() == 0)
            QSKIP("root writes anywhere");
        QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::ExeOwner);
    }
    FileDialogs::startScript({path});
    window->onSaveTriggered();
    QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY2(MessageBoxes::shown().first().text.contains(messagePart),
             qPrintable(MessageBoxes::shown().first().text));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
}

void TestTableOperations::openGivesEveryModelAllRows()
{
    makeWindow(2);
    const QString path = dir.filePath("open.csv");
    QVERIFY(writeCsvFile(path, {{"Таблица товаров. 5.1"}, {"Id"}, {"1"}, {}}, false));
    FileDialogs::startScript({path});
    window->onOpenTriggered();
    QCOMPARE(log.take(), (QStringList{"Товары.clearTable", "Товары.importRows(4)", "Пользователи.clearTable",
                                      "Пользователи.importRows(4)"}));
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestTableOperations::openUnreadableFileKeepsTables()
{
    makeWindow(2);
    FileDialogs::startScript({dir.filePath("missing.csv")});
    window->onOpenTriggered();
    QVERIFY(log.take().isEmpty());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains("missing.csv"));
}

void TestTableOperations::clearSendsResetCommands()
{
    makeWindow(1);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    MessageBoxes::startScript({QMessageBox::Yes, QMessageBox::Yes});
    window->onClearTriggered();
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
    makeWindow(2);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    MessageBoxes::startScript({QMessageBox::Yes, QMessageBox::No});
    window->onClearTriggered();
    QCOMPARE(log.take(), (QStringList{"Товары.forgetSnapshot", "Пользователи.forgetSnapshot"}));

    // A failed clear keeps what the tables know, and still asks.
    fake->failAt("begin_read_records", 5, "Нет связи", 1);
    MessageBoxes::startScript({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No});
    window->onClearTriggered();
    {
        const QStringList rest = log.take();
        QVERIFY2(rest.isEmpty(), qPrintable(rest.join(",")));
    }
    QCOMPARE(MessageBoxes::shown().size(), 3);
    QCOMPARE(MessageBoxes::shown().at(1).text, QStringLiteral("Нет связи"));

    // Declining the confirmation does nothing at all.
    fake->clearCalls();
    MessageBoxes::startScript({QMessageBox::No});
    window->onClearTriggered();
    QVERIFY(fake->calls.isEmpty());
}

void TestTableOperations::clearAsksWithNoAsDefault()
{
    // Enter in the confirmation takes its default: that must not reset the device.
    makeWindow(1);
    fake->params[KDRV_PARAM_MODEL_FLAG_50] = true;
    MessageBoxes::startScript();
    window->onClearTriggered();
    QVERIFY2(fake->calls.isEmpty(), qPrintable(fake->calls.join(", ")));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    // The box says what goes and what stays.
    const QString text = MessageBoxes::shown().first().text;
    for (const QString part : {"база товаров", "единицы измерения", "поставщики", "платёжные агенты",
                               "товар по умолчанию", "Пользователи (кассиры и администраторы) останутся"})
        QVERIFY2(text.contains(part), qPrintable(part));
    QVERIFY(log.take().isEmpty());
}

QTEST_MAIN(TestTableOperations)
#include "tst_tableoperations.moc"
