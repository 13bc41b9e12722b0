#include "core/p25/korvel25modelcommodities.h"
#include "core/p50/korvel50modelcommodities.h"

#include <QVector>
#include <QtTest>

namespace {

// The `_data` columns of one column's check: column, title, shown
// (DisplayRole), held (the value in the role the column is edited in:
// CheckStateRole for a check box, else EditRole), edit (a new value in that
// role) and shownAfter.
void addColumnEditColumns()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("held");
    QTest::addColumn<QVariant>("edit");
    QTest::addColumn<QString>("shownAfter");
}

void addColumnEdit(int column, const char *title, const QString &shown, const QVariant &held,
                   const QVariant &edit, const QString &shownAfter)
{
    QTest::newRow(title) << column << QString::fromUtf8(title) << shown << held << edit << shownAfter;
}

// The goods columns both platforms have, on a row of this file line (Id,
// name, barcode, price in kopecks, tax system, tax number, department,
// flags, unit, payment subject, payment method, supplier):
// 1;Хлеб;460;4600;101;102;3;1;6;103;104;5. No list has those codes.
template <typename Model> void addGoodsColumnEdits()
{
    const QString unknown = QStringLiteral("Неизвестно");
    addColumnEdit(Model::Name, "Название", "Хлеб", QStringLiteral("Хлеб"), QStringLiteral("Батон"), "Батон");
    addColumnEdit(Model::Barcode, "Штрихкод", "460", QStringLiteral("460"), QStringLiteral("4601234"),
                  "4601234");
    addColumnEdit(Model::Price, "Цена", "46.00", 46.0, 12.5, "12.50");
    addColumnEdit(Model::TaxSystem, "Система налогообложения", unknown, Q_INT64_C(101), 2,
                  "Упрощённая СНО (Доход)");
    addColumnEdit(Model::TaxNumber, "Ставка налога", unknown, Q_INT64_C(102), 3, "НДС расч. 20/120");
    addColumnEdit(Model::Department, "Номер отдела", "3", Q_INT64_C(3), 4, "4");
    addColumnEdit(Model::PaymentSubject, "Признак предмета расчёта", unknown, Q_INT64_C(103), 4, "Услуга");
    addColumnEdit(Model::PaymentMethod, "Признак способа расчёта", unknown, Q_INT64_C(104), 5,
                  "Частичный расчет и кредит");
    addColumnEdit(Model::SupplierNumber, "Номер поставщика", "5", Q_INT64_C(5), 7, "7");
    addColumnEdit(Model::UnitNumber, "Номер единиц измерения", "6", Q_INT64_C(6), 11, "11");
    addColumnEdit(Model::AskPrice, "Запрашивать цену", "", int(Qt::Checked), int(Qt::Unchecked), "");
    addColumnEdit(Model::Used, "Использовать товар", "", int(Qt::Checked), int(Qt::Unchecked), "");
}

// Checks the current `_data` row's column on row 0: its title, what it shows
// and holds, and that an edit is taken, held as given, and leaves every other
// column as it was. A column that reads or writes another column's field, or
// shows another column's list, fails it.
void checkColumnEdit(QAbstractItemModel &model)
{
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QFETCH(QVariant, held);
    QFETCH(QVariant, edit);
    QFETCH(QString, shownAfter);

    const QModelIndex cell = model.index(0, column);
    const int role = (model.flags(cell) & Qt::ItemIsUserCheckable) ? Qt::CheckStateRole : Qt::EditRole;
    QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), title);
    QCOMPARE(cell.data().toString(), shown);
    QCOMPARE(cell.data(role), held);

    const QVector<int> roles{Qt::EditRole, Qt::CheckStateRole};
    QVector<QVariant> before;
    for (int c = 0; c < model.columnCount(); ++c) {
        for (int r : roles)
            before << model.index(0, c).data(r);
    }
    QVERIFY(model.setData(cell, edit, role));
    QCOMPARE(cell.data().toString(), shownAfter);
    QCOMPARE(cell.data(role), edit);
    for (int c = 0, i = 0; c < model.columnCount(); ++c) {
        for (int r : roles) {
            if (c != column)
                QCOMPARE(model.index(0, c).data(r), before.at(i));
            ++i;
        }
    }
}

} // namespace

// Each goods column shows, holds and takes its own field, under its own
// title: a row with a value of its own in every field, one edit per column.
class TestGridColumns : public QObject
{
    Q_OBJECT

private slots:
    void goods25_data()
    {
        using M = Korvel25ModelCommodities;
        addColumnEditColumns();
        addGoodsColumnEdits<M>();
        addColumnEdit(M::Marking, "Признак маркировки", QStringLiteral("Неизвестно"), Q_INT64_C(105), 17485,
                      "GS1");
    }

    void goods25()
    {
        Korvel25ModelCommodities model;
        // Flags 1: asks for the price, in use.
        model.importRows(
            {{QStringLiteral("Таблица товаров. 1.1")},
             {"Id", "Название", "Штрихкод", "Цена", "Система налогообложения", "Номер налога", "Секция",
              "Флаги", "Ед. изм.", "Предмет расчета", "Способ расчета", "Поставщик", "Признак маркировки"},
             {"1", "Хлеб", "460", "4600", "101", "102", "3", "1", "6", "103", "104", "5", "105"}});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 13);
        checkColumnEdit(model);
    }

    void goods50_data()
    {
        using M = Korvel50ModelCommodities;
        const QString unknown = QStringLiteral("Неизвестно");
        addColumnEditColumns();
        addGoodsColumnEdits<M>();
        addColumnEdit(M::Marking, "Тип маркировки", unknown, Q_INT64_C(105), 0, "Товар не маркированный");
        addColumnEdit(M::PlannedStatus, "Планируемый статус маркированного товара", unknown, Q_INT64_C(106),
                      2, "2 — мерный товар в стадии реализации");
        addColumnEdit(M::QuantityMeasure, "Мера количества предмета расчета", unknown, Q_INT64_C(107), 11,
                      "кг");
        addColumnEdit(M::FractionNumerator, "Числитель дробной части предмета расчета", "8", Q_INT64_C(8), 2,
                      "2");
        addColumnEdit(M::FractionDenominator, "Знаменатель дробной части предмета расчета", "9", Q_INT64_C(9),
                      12, "12");
        addColumnEdit(M::AgentNumber, "Номер агента", "10", Q_INT64_C(10), 16, "16");
    }

    void goods50()
    {
        Korvel50ModelCommodities model;
        // The 5.1 section's order; flags 1: asks for the price, in use.
        model.importRows({{QStringLiteral("Таблица товаров. 5.1")},
                          {"Id", "Название", "Штрихкод", "Цена", "Система налогообложения", "Номер налога",
                           "Секция", "Предмет расчета", "Способ расчета", "Поставщик", "Ед. изм.",
                           "Признак маркировки", "Флаги", "Планируемый статус маркированного товара",
                           "Мера количества предмета расчета", "Числитель дробной части предмета расчета",
                           "Знаменатель дробной части предмета расчета", "Номер агента"},
                          {"1", "Хлеб", "460", "4600", "101", "102", "3", "103", "104", "5", "6", "105", "1",
                           "106", "107", "8", "9", "10"}});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 18);
        checkColumnEdit(model);
    }
};

QTEST_GUILESS_MAIN(TestGridColumns)
#include "tst_gridcolumns.moc"
