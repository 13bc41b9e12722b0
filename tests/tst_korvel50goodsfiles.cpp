// The 5.0 goods table between the device and a file: what may go into a file,
// what a file may bring in, and what a write lets out.
#include "core/csv/csvfile.h"
#include "core/p50/korvel50modelcommodities.h"
#include "core/p50/korvel50modelmeasurementunits.h"
#include "core/table/cellstate.h"
#include "core/tasks/tabletasks.h"
#include "fakedriver.h"
#include "goodsdevice50.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

using M = Korvel50ModelCommodities;

QStringList header()
{
    return {QStringLiteral("Id"), QStringLiteral("Название"), QStringLiteral("Штрихкод"),
            QStringLiteral("Цена")};
}

// A goods section of rows (Id, name, barcode, price in kopecks).
QList<QStringList> goodsFile(const QList<QStringList> &data)
{
    QList<QStringList> file = {{QStringLiteral("Таблица товаров. 5.1")}, header()};
    file += data;
    return file;
}

} // namespace

class TestKorvel50GoodsFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<M> model;
    QTemporaryDir dir;

    // The model's rows after an import of `data`, and its import problem.
    void import(const QList<QStringList> &data)
    {
        model->clearTable();
        model->importRows(goodsFile(data));
    }

private slots:
    // As the window runs in Russia: the files keep their own form all the same.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void init()
    {
        fake = std::make_unique<FakeDriver>();
        model = std::make_unique<M>();
    }

    void cleanup()
    {
        model.reset();
        fake.reset();
    }

    // A record whose read broke off (added by the plus button) is left out
    // of the file, by number, and the save says which.
    void partReadRecordStaysOutOfFile()
    {
        // A record whose read broke off ends the read: it never reaches the
        // grid, so no save can put its unread fields in a file.
        GoodsDevice device(*fake, 4);
        model->setCommodityQuantity(M::maxRecords);
        device.breakRecord = 3;
        device.breakAfter = 10; // the flags value never arrived
        QVERIFY_EXCEPTION_THROWN(model->readFromDevice(), DriverException);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model->rowCount(), 2);

        const QString path = dir.filePath(QStringLiteral("goods.csv"));
        const OperationResult result = TableTasks::saveTask({model.get()}, path);
        QCOMPARE(result.code, 0);
        QCOMPARE(result.warnings, QStringList());
        QStringList ids;
        const QList<QStringList> file = readCsvFile(path);
        for (int i = 2; i < file.size() && file.at(i).size() > 1; ++i)
            ids << file.at(i).first();
        QCOMPARE(ids, (QStringList{"1", "2"}));

        // Read whole, every record goes to the file.
        device.breakRecord = 0;
        model->readFromDevice();
        QCOMPARE(TableTasks::saveTask({model.get()}, path).warnings, QStringList());
        QCOMPARE(readCsvFile(path).size(), 2 + 4 + 1);
    }

    // A long table is saved a part at a time: a name the file's encoding
    // lacks, far into the table, still stops the save with its row and column
    // and leaves the old file; once mended, every row reaches the file.
    void longTableSavedInParts()
    {
        QList<QStringList> data;
        for (int i = 1; i <= 9000; ++i)
            data.append({QString::number(i), QStringLiteral("Товар %1").arg(i),
                         QString::number(4600000000000 + i), QString::number(i)});
        data[8499][1] = QStringLiteral("Кофе ☕");
        // Quotes are doubled as the rows are encoded into the file's bytes.
        data[0][1] = QStringLiteral("Молоко \"Весёлое\", 1 л");
        data[1][1] = QStringLiteral("\"\"");
        import(data);
        const QString path = dir.filePath(QStringLiteral("parts.csv"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
        old.close();

        const OperationResult refused = TableTasks::saveTask({model.get()}, path);
        QVERIFY(refused.code != 0);
        QVERIFY2(refused.message.contains(QStringLiteral("строка 8500, столбец «Название» есть символ «☕»")),
                 qPrintable(refused.message));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old content"));
        old.close();
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("parts*")}, QDir::Files),
                 QStringList{QStringLiteral("parts.csv")});

        QVERIFY(model->setData(model->index(8499, M::Name), QStringLiteral("Кофе")));
        QCOMPARE(TableTasks::saveTask({model.get()}, path).code, 0);
        QList<QStringList> expected;
        model->exportRows(expected);
        expected.append(QStringList());
        QCOMPARE(readCsvFile(path), expected);
    }

    void importRefusesBarcode_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("barcode"); // empty: refused
        QTest::newRow("spreadsheet's exponent") << "4,60785E+12" << QString();
        QTest::newRow("exponent with a point") << "4.60785E+12" << QString();
        QTest::newRow("letters") << "46078a" << QString();
        QTest::newRow("spaces") << "4607 850" << QString();
        QTest::newRow("21 digits") << "460785000000000000001" << QString();
        QTest::newRow("20 digits") << "46078500000000000001"
                                   << "46078500000000000001";
        QTest::newRow("leading zeros dropped") << "000123"
                                               << "123";
    }

    // A barcode the editor would refuse stops the section at its row, with the
    // column's format; the rows before it stay.
    void importRefusesBarcode()
    {
        QFETCH(QString, cell);
        QFETCH(QString, barcode);
        import({{"1", "Хлеб", "4600000000001", "4600"}, { "2", "Молоко", cell, "8900" }});
        if (barcode.isEmpty()) {
            QCOMPARE(model->rowCount(), 1);
            const QString problem = model->importProblem();
            QVERIFY2(problem.contains(QStringLiteral("«Штрихкод»")) && problem.contains(cell) &&
                         problem.contains(QStringLiteral("только цифры, без пробелов, не более 20")),
                     qPrintable(problem));
        } else {
            QCOMPARE(model->rowCount(), 2);
            QCOMPARE(model->tableRows().at(1).barcode.toString(), barcode);
            QCOMPARE(model->importProblem(), QString());
        }
    }

    void importRefusesPrice_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("price");
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("-inf") << "-inf" << false << 0.0;
        QTest::newRow("twenty nines") << "99999999999999999999" << false << 0.0;
        QTest::newRow("negative") << "-250" << false << 0.0;
        QTest::newRow("one kopeck too many") << "1099511627776" << false << 0.0;
        QTest::newRow("largest") << "1099511627775" << true << 10995116277.75;
        QTest::newRow("zero") << "0" << true << 0.0;
        QTest::newRow("29 kopecks") << "29" << true << 0.29;
    }

    // The import refuses every price the editor would refuse.
    void importRefusesPrice()
    {
        QFETCH(QString, cell);
        QFETCH(bool, taken);
        QFETCH(double, price);
        import({{"1", "Хлеб", "4600000000001", "4600"}, { "2", "Молоко", "4600000000002", cell }});
        if (!taken) {
            QCOMPARE(model->rowCount(), 1);
            const QString problem = model->importProblem();
            QVERIFY2(problem.contains(QStringLiteral("«Цена»")) &&
                         problem.contains(QStringLiteral("в копейках")),
                     qPrintable(problem));
            return;
        }
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->tableRows().at(1).price, price);
        QCOMPARE(model->importProblem(), QString());
        QCOMPARE(model->data(model->index(1, M::Price), CellStateRole),
                 model->data(model->index(1, M::Name), CellStateRole));
    }

    void importRefusesNumberBeyondDevice_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("valid");
        QTest::newRow("in range") << "5" << true << true;
        QTest::newRow("out of range, held") << "300" << true << false;
        QTest::newRow("largest unsigned 32-bit") << "4294967295" << true << false;
        QTest::newRow("one more") << "4294967296" << false << false;
        QTest::newRow("negative") << "-1" << false << false;
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << false;
    }

    // A whole number the row can hold comes in (shown red when the device
    // would refuse it); one beyond the device's unsigned 32 bits cannot be
    // held and leaves its line out, named with its column and value.
    void importRefusesNumberBeyondDevice()
    {
        QFETCH(QString, cell);
        QFETCH(bool, taken);
        QFETCH(bool, valid);
        model->importRows({{QStringLiteral("Таблица товаров. 5.1")},
                           header() << QStringLiteral("Секция"),
                           {"1", "Хлеб", "4600000000001", "4600", "1"},
                           {"2", "Молоко", "4600000000002", "8900", cell}});
        if (!taken) {
            QCOMPARE(model->rowCount(), 1);
            const QString problem = model->importProblem();
            QVERIFY2(
                problem.contains(QStringLiteral("строка 4 файла, столбец «Секция»: значение «%1»").arg(cell)),
                qPrintable(problem));
            return;
        }
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->importProblem(), QString());
        QCOMPARE(model->data(model->index(1, M::Department), Qt::DisplayRole).toString(), cell);
        QCOMPARE(model->data(model->index(1, M::Department), Qt::EditRole), QVariant(cell.toLongLong()));
        QCOMPARE(model->data(model->index(1, M::Department), CellStateRole) == QVariant(stateValue(Invalid)),
                 !valid);
    }

    void kopeckRounding_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<qint64>("kopecks");
        QTest::addColumn<bool>("valid");
        const double inf = std::numeric_limits<double>::infinity();
        const qint64 most = std::numeric_limits<qint64>::max();
        const qint64 least = std::numeric_limits<qint64>::min();
        QTest::newRow("0.29") << 0.29 << qint64(29) << true;
        QTest::newRow("largest") << 10995116277.75 << Commodity50Row::maxKopecks << true;
        QTest::newRow("a kopeck more") << 10995116277.76 << Commodity50Row::maxKopecks + 1 << false;
        QTest::newRow("negative") << -2.5 << qint64(-250) << false;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0) << false;
        QTest::newRow("inf") << inf << most << false;
        QTest::newRow("-inf") << -inf << least << false;
        QTest::newRow("1e18 rubles") << 1e18 << most << false;
        QTest::newRow("-1e300 rubles") << -1e300 << least << false;
    }

    // Defined for any double (the sanitizer build checks the conversions).
    void kopeckRounding()
    {
        QFETCH(double, price);
        QFETCH(qint64, kopecks);
        QFETCH(bool, valid);
        Commodity50Row row;
        row.price = price;
        QCOMPARE(row.priceKopecks(), kopecks);
        QCOMPARE(row.priceValid(), valid);
        QCOMPARE(row.isValid(), valid);

        // The grid takes no price the editor would refuse.
        GoodsDevice device(*fake, 1);
        model->setCommodityQuantity(1);
        model->readFromDevice();
        QCOMPARE(model->setData(model->index(0, M::Price), price), valid);
    }

    // Over a read, a file of a few columns changes only those: the columns
    // it lacks keep the device's values, on the usual path and on the one
    // that streams a million rows. A name a spreadsheet stripped of its
    // leading zeros is named before the import and keeps the device's value
    // unless the file's is taken.
    void fewColumnsOverRead_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("takeRewrites");
        QTest::newRow("rows of the file") << false << false;
        QTest::newRow("streamed") << true << false;
        QTest::newRow("streamed, file's values taken") << true << true;
    }

    void fewColumnsOverRead()
    {
        QFETCH(bool, streamed);
        QFETCH(bool, takeRewrites);
        GoodsDevice device(*fake, 5);
        device.names[4] = QStringLiteral("007");
        model->setCommodityQuantity(M::maxRecords);
        model->readFromDevice();
        QCoreApplication::sendPostedEvents();
        // Every cell but the name and the price, as the grid holds it.
        const auto others = [this](int r) {
            QVariantList cells;
            for (int c = M::Barcode; c < M::ColumnCount; ++c) {
                if (c != M::Price)
                    cells << model->index(r, c).data(Qt::EditRole)
                          << model->index(r, c).data(Qt::CheckStateRole);
            }
            return cells;
        };
        QList<QVariantList> before;
        for (int r = 0; r < 5; ++r)
            before << others(r);
        QVERIFY(before.at(0).at(0).isValid());

        QList<QStringList> file = {
            {QStringLiteral("Таблица товаров. 5.1")},
            {QStringLiteral("Id"), QStringLiteral("Название"), QStringLiteral("Цена")}};
        for (int n = 1; n <= 5; ++n)
            file << QStringList{QString::number(n), QStringLiteral("Товар %1").arg(n),
                                QString::number(100 * n)};
        file[4][2] = QStringLiteral("999");
        file[5][1] = QStringLiteral("7");
        const QString path = dir.filePath(QStringLiteral("few.csv"));
        QVERIFY(writeCsvFile(path, file, false));

        TableTasks::TableFile loaded;
        QCOMPARE(TableTasks::loadTask({model.get()}, path, &loaded).code, 0);
        QCOMPARE(loaded.streamer == model.get(), true); // written as the program writes it
        if (!streamed) {
            loaded.streamer = nullptr;
            loaded.streamed.reset();
            loaded.rows = file;
        }
        QCOMPARE(TableTasks::rewritesTask({model.get()}, &loaded, TableTasks::OpenMode::OverRead).code, 0);
        QCOMPARE(loaded.rewrites.size(), 1);
        QCOMPARE(loaded.rewrites.at(0).record, 4);
        QCOMPARE(loaded.rewrites.at(0).column, QStringLiteral("Название"));
        QCOMPARE(loaded.rewrites.at(0).device, QStringLiteral("007"));
        QCOMPARE(loaded.rewrites.at(0).file, QStringLiteral("7"));
        loaded.takeRewrites = takeRewrites;
        QCOMPARE(TableTasks::importTask({model.get()}, &loaded, TableTasks::OpenMode::OverRead).code, 0);
        QCoreApplication::sendPostedEvents();

        QCOMPARE(model->rowCount(), 5);
        for (int r = 0; r < 5; ++r)
            QCOMPARE(others(r), before.at(r));
        QCOMPARE(model->index(2, M::Price).data(Qt::EditRole).toDouble(), 9.99);
        QCOMPARE(model->index(3, M::Name).data().toString(),
                 takeRewrites ? QStringLiteral("7") : QStringLiteral("007"));
        QCOMPARE(model->changedRowCount(), takeRewrites ? 2 : 1);
        QVERIFY(model->isRowChanged(2));
    }

    void writeChecksEveryRowFirst_data()
    {
        QTest::addColumn<int>("answer"); // record 4's answer value that is spoilt
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("barcode") << 0 << QVariant(QStringLiteral("4,60785E+12"))
                                 << "Штрихкод «4,60785E+12» должен состоять только из цифр, не более 20. "
                                    "Таблица товаров не записана. Строка № 4";
        QTest::newRow("price")
            << 1 << QVariant(-100.0)
            << "Цена -1,00 вне допустимого диапазона: от 0 до 10\u00A0995\u00A0116\u00A0277,75. "
               "Таблица товаров не записана. Строка № 4";
    }

    // A row the device would refuse is found before the first row goes out:
    // nothing is written, and the cell shows it.
    void writeChecksEveryRowFirst()
    {
        QFETCH(int, answer);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        GoodsDevice device(*fake, 5);
        device.records[3][answer] = value;
        model->setCommodityQuantity(M::maxRecords);
        model->readFromDevice();
        const int column = answer == 0 ? M::Barcode : M::Price;
        // As the device holds it, the row is the device's own.
        QVERIFY(model->data(model->index(3, column), CellStateRole) != stateValue(Invalid));
        QVERIFY(model->data(model->index(3, M::Name), CellProblemRole).isNull());

        for (int row = 0; row < 5; ++row)
            QVERIFY(model->setData(model->index(row, M::Name), QStringLiteral("Товар № %1").arg(row + 1)));
        QCOMPARE(model->data(model->index(3, column), CellStateRole), stateValue(Invalid));
        QVERIFY(!model->data(model->index(3, M::Name), CellProblemRole).isNull());
        device.requests.clear();
        QSignalSpy errors(model.get(), &M::showError);
        QVERIFY(!model->writeToDevice());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), error);
        QVERIFY(device.requests.isEmpty());
        QCOMPARE(model->writeStepCount(), 5);
    }

    void quantityCutIsSaid_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("cancelAt"); // 0: no cancel
        QTest::addColumn<bool>("said");
        QTest::newRow("cut by the quantity") << 100 << 0 << true;
        QTest::newRow("all fit") << 120 << 0 << false;
        QTest::newRow("stopped by the user") << 100 << 40 << false;
    }

    // A base larger than the goods quantity is not cut silently: the read and
    // every save of those rows say so.
    void quantityCutIsSaid()
    {
        QFETCH(int, quantity);
        QFETCH(int, cancelAt);
        QFETCH(bool, said);
        GoodsDevice device(*fake, 120);
        model->setCommodityQuantity(quantity);
        int steps = 0;
        connect(model.get(), &M::step, this, [&] {
            if (++steps == cancelAt)
                model->markReadCanceled();
        });
        const OperationResult read = TableTasks::readTask({model.get()}, ReadMode::CommoditiesOnly, nullptr);
        QCOMPARE(read.code, 0);
        const QString path = dir.filePath(QStringLiteral("goods.csv"));
        const OperationResult saved = TableTasks::saveTask({model.get()}, path);
        if (!said) {
            QCOMPARE(read.warnings, QStringList());
            QCOMPARE(saved.warnings, QStringList());
            return;
        }
        QCOMPARE(model->rowCount(), 100);
        QCOMPARE(read.warnings.size(), 1);
        QCOMPARE(saved.warnings.size(), 1);
        for (const QString &text : {read.warnings.first(), saved.warnings.first()}) {
            QVERIFY2(text.contains(QStringLiteral("— 100")) && text.contains(QStringLiteral("120")) &&
                         text.contains(QStringLiteral("«Количество товара»")) &&
                         text.contains(QStringLiteral("«Настройки»")),
                     qPrintable(text));
        }

        // Rows from a file are not the cut read any more.
        model->clearTable();
        model->importRows(goodsFile({{"1", "Хлеб", "4600000000001", "4600"}}));
        QCOMPARE(TableTasks::saveTask({model.get()}, path).warnings, QStringList());
    }

    void cancelDuringCountIsKept_data()
    {
        QTest::addColumn<bool>("goods");
        QTest::newRow("goods") << true;
        QTest::newRow("units") << false;
    }

    // The user cancels while the table asks the device for its record count:
    // not one record is read after it.
    void cancelDuringCountIsKept()
    {
        QFETCH(bool, goods);
        GoodsDevice device(*fake, 30);
        std::unique_ptr<AbstractTableModel> table;
        if (goods)
            table = std::make_unique<M>();
        else
            table = std::make_unique<Korvel50ModelMeasurementUnits>();
        table->setCommodityQuantity(M::maxRecords);
        std::atomic_bool canceled{false};
        const auto answer = fake->device;
        fake->device = [&](FakeDriver &drv, const QString &call) {
            const int result = answer(drv, call);
            if (call == QLatin1String("begin_read_records") &&
                device.requests.last().command == TableRequest::Info) {
                // What the progress dialog's cancel does, at this moment.
                canceled = true;
                table->markReadCanceled();
            }
            return result;
        };
        const OperationResult result = TableTasks::readTask({table.get()}, ReadMode::AllTables, &canceled);
        QCOMPARE(result.code, 0);
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(device.requests.size(), 1);

        // The next read starts afresh.
        canceled = false;
        fake->device = answer;
        QCOMPARE(TableTasks::readTask({table.get()}, ReadMode::AllTables, &canceled).code, 0);
        QCOMPARE(table->rowCount(), 30);
    }
};

QTEST_MAIN(TestKorvel50GoodsFiles)
#include "tst_korvel50goodsfiles.moc"
