/*
 * Checks how a list of devices is turned into FleetDevice records, first from text through
 * FleetFile::parse, then from disk through FleetFile::read. Each table of cases is filled by a
 * slot ending in _data, and Qt Test runs the slot of the same base name once per row. QFETCH takes
 * a column by name and type, so both must match what addColumn declared. The error texts are part
 * of the contract here: a changed wording in the parser fails these tests.
 */
#include "cli/fleetfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestFleetFile : public QObject
{
    Q_OBJECT

private slots:
    void parsesDevices_data();
    void parsesDevices();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void readTellsWhichFileFailed_data();
    void readTellsWhichFileFailed();
    void readsAFile();
};

void TestFleetFile::parsesDevices_data()
{
    QTest::addColumn<QByteArray>("text");
    // In a list with a device a line this is the line's number in the text, counted from 1. In a
    // JSON array it is the element's position instead.
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("serials");

    QTest::newRow("a device a line") << QByteArray("{\"serialNumber\":\"1\"}\n{\"serialNumber\":\"2\"}\n")
                                     << QList<int>{1, 2} << QStringList{"1", "2"};
    QTest::newRow("blanks and comments skipped, lines counted")
        << QByteArray("# shop 1\n\n  {\"serialNumber\":\"1\",\"delayMs\":0}  \n   \n  # "
                      "closed\n{\"serialNumber\":\"2\"}")
        << QList<int>{3, 6} << QStringList{"1", "2"};
    QTest::newRow("windows line ends and a byte order mark")
        << QByteArray("\xEF\xBB\xBF{\"serialNumber\":\"1\"}\r\n\r\n{\"serialNumber\":\"2\"}\r\n")
        << QList<int>{1, 3} << QStringList{"1", "2"};
    // A missing key reads as an empty string, so the expected serial here means that none was
    // given.
    QTest::newRow("an empty object is the default connection")
        << QByteArray("{}\n") << QList<int>{1} << QStringList{""};
    QTest::newRow("one array over many lines")
        << QByteArray("# the chain\n[\n  {\"serialNumber\": \"1\"},\n# closed\n  {\"serialNumber\": "
                      "\"2\"},\n  {}\n]\n")
        << QList<int>{1, 2, 3} << QStringList{"1", "2", ""};
    // The same address is no duplicate while the ports differ; refusesBadFiles has the case where
    // both agree.
    QTest::newRow("one model, two ports")
        << QByteArray(
               "{\"IPAddress\":\"10.0.0.5\",\"IPPort\":5555}\n{\"IPAddress\":\"10.0.0.5\",\"IPPort\":5556}")
        << QList<int>{1, 2} << QStringList{"", ""};
    QTest::newRow("cyrillic values") << QByteArray("{\"serialNumber\":\"7\",\"modelName\":\"Касса №1\"}")
                                     << QList<int>{1} << QStringList{"7"};
}

void TestFleetFile::parsesDevices()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, serials);
    QVector<FleetDevice> devices;
    QString error;
    QVERIFY2(FleetFile::parse(text, &devices, &error), qPrintable(error));
    // A failed QCOMPARE returns from the slot, so the loop below can't index past either expected
    // list.
    QCOMPARE(devices.size(), lines.size());
    for (int i = 0; i < devices.size(); ++i) {
        QCOMPARE(devices.at(i).line, lines.at(i));
        QCOMPARE(devices.at(i).settings.value(QStringLiteral("serialNumber")).toString(), serials.at(i));
    }
    // Reading the value back shows that the bytes were decoded as UTF-8, which the serial number
    // alone would not.
    if (text.contains("modelName"))
        QCOMPARE(devices.first().settings.value(QStringLiteral("modelName")).toString(),
                 QStringLiteral("Касса №1"));
}

void TestFleetFile::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    // This is the start of the message, not all of it: the check uses startsWith, so the parser
    // may add details after it.
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QByteArray() << "в нём нет ни одной ККТ";
    QTest::newRow("only comments") << QByteArray("# nothing yet\n\n") << "в нём нет ни одной ККТ";
    QTest::newRow("broken line") << QByteArray("{\"serialNumber\":\"1\"}\n\n{\"serialNumber\":\"2\"\n")
                                 << "строка 3 — не объект JSON с настройками подключения";
    QTest::newRow("a number, not an object")
        << QByteArray("# x\n42\n") << "строка 2 — не объект JSON с настройками подключения";
    QTest::newRow("two objects on a line")
        << QByteArray("{} {}\n") << "строка 1 — не объект JSON с настройками подключения";
    QTest::newRow("plain text") << QByteArray("serialNumber=1\n")
                                << "строка 1 — не объект JSON с настройками подключения";
    // Text that opens with a bracket is judged as one array, so the message names no line. The
    // same holds when an object follows a complete array.
    QTest::newRow("broken array") << QByteArray("[\n{},\n") << "это не массив JSON";
    QTest::newRow("array then more") << QByteArray("[{}]\n{}\n") << "это не массив JSON";
    QTest::newRow("array of a non-object")
        << QByteArray("[{}, \"2\"]") << "элемент 2 массива — не объект JSON с настройками подключения";
    QTest::newRow("empty array") << QByteArray("[]") << "в массиве нет ни одной ККТ";
    // The rules of a single run's settings hold for every device.
    QTest::newRow("a key twice on a line")
        << QByteArray("{\"serialNumber\":\"1\"}\n{\"serialNumber\":\"2\",\"serialNumber\":\"3\"}\n")
        << "строка 2: В настройках подключения ключ «serialNumber» повторяется.";
    QTest::newRow("a key twice, one of them escaped")
        << QByteArray("{\"port\":1,\"\\u0070ort\":2}")
        << "строка 1: В настройках подключения ключ «port» повторяется.";
    // The key «a» in the first element does not count against the second; the repeat is the two
    // inside the second element.
    QTest::newRow("a key twice in an array element") << QByteArray("[{\"a\":{\"b\":1}},{\"a\":1,\"a\":2}]")
                                                     << "в настройках подключения ключ «a» повторяется";
    // The value alone fills 1048576 bytes, and the 8 characters around it push the line over the
    // limit.
    QTest::newRow("settings over 1 MiB") << QByteArray("{\"x\":\"" + QByteArray(1024 * 1024, 'a') + "\"}")
                                         << "строка 1: Настройки подключения больше 1048576 байт.";
    // One device twice: two commands at once would overwrite each other's writes.
    QTest::newRow("one serial number twice")
        << QByteArray("{\"serialNumber\":\"7\",\"dataFile\":\"/srv/a.json\"}\n# x\n"
                      "{\"serialNumber\":\"7\",\"dataFile\":\"/srv/b.json\"}\n")
        << "записи 1 и 3 называют одну ККТ: один заводской номер 7";
    // The serial numbers differ, but the second path reduces to /srv/a.json, so paths have to be
    // normalised before they are compared.
    QTest::newRow("one data file named two ways")
        << QByteArray("{\"serialNumber\":\"1\",\"dataFile\":\"/srv/a.json\"}\n"
                      "{\"serialNumber\":\"2\",\"dataFile\":\"/srv/x/../a.json\"}\n")
        << "записи 1 и 2 называют одну ККТ: одно подключение (dataFile /srv/a.json)";
    // The order of the keys differs between the elements and must not matter.
    QTest::newRow("one port twice in an array")
        << QByteArray(
               "[{\"IPAddress\":\"10.0.0.5\",\"IPPort\":5555},{\"IPPort\":5555,\"IPAddress\":\"10.0.0.5\"}]")
        << "записи 1 и 2 называют одну ККТ: одно подключение (IPAddress 10.0.0.5, IPPort 5555)";
}

void TestFleetFile::refusesBadFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    // The list starts with one stale entry, so the isEmpty check below proves that a failed parse
    // clears it.
    QVector<FleetDevice> devices{{9, {}, {}}};
    QString message;
    QVERIFY(!FleetFile::parse(text, &devices, &message));
    QVERIFY2(message.startsWith(error), qPrintable(message));
    QVERIFY(devices.isEmpty());
}

void TestFleetFile::readTellsWhichFileFailed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The %1 stands for the full path, which is known only when the test has made its temporary
    // folder.
    QTest::addColumn<QString>("error");

    QTest::newRow("missing") << "absent.txt" << QByteArray() << "Не удалось прочитать файл списка ККТ «%1»: ";
    // A path through a regular file fails for root as well.
    QTest::newRow("under a regular file")
        << "plain/fleet.txt" << QByteArray() << "Не удалось прочитать файл списка ККТ «%1»: ";
    QTest::newRow("a folder") << "folder" << QByteArray()
                              << "Не удалось прочитать файл списка ККТ «%1»: это папка.";
    // The parser's own message follows the file's name, so the line number survives the wrapping.
    QTest::newRow("bad content") << "bad.txt" << QByteArray("{\n")
                                 << "Файл списка ККТ «%1» не подходит: строка 1 — не объект JSON";
}

void TestFleetFile::readTellsWhichFileFailed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // This gives the row «plain/fleet.txt» a regular file where its path needs a folder.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Rows without content must not create a file: the name is meant to be absent, to lie under a
    // regular file, or to be the folder made above.
    if (!content.isEmpty()) {
        // Leaving this block closes the file and flushes it, so read() below sees the content.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString path = dir.filePath(name);
    QVector<FleetDevice> devices;
    QString message;
    QVERIFY(!FleetFile::read(path, &devices, &message));
    QVERIFY2(message.startsWith(error.arg(path)), qPrintable(message));
    // The start was compared above; this checks that the message also ends as a sentence,
    // whichever reason it carries.
    QVERIFY(message.endsWith(QLatin1Char('.')));
}

void TestFleetFile::readsAFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("fleet.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"serialNumber\":\"1\"}\n# off\n{\"serialNumber\":\"3\",\"platform\":\"2.5\"}\n");
    // Closing flushes the buffered bytes before read() opens the file by name.
    file.close();
    QVector<FleetDevice> devices;
    QString error;
    QVERIFY2(FleetFile::read(file.fileName(), &devices, &error), qPrintable(error));
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(1).line, 3);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(devices.at(1).settings, (QJsonObject{{QStringLiteral("serialNumber"), QStringLiteral("3")},
                                                  {QStringLiteral("platform"), QStringLiteral("2.5")}}));
}

QTEST_GUILESS_MAIN(TestFleetFile)
#include "tst_fleetfile.moc"
