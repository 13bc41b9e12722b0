#include "core/p50/goods50csv.h"

#include "core/table/controlcharacters.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Korvel50ModelCommodities", text);
}

QString sectionTitle(const char *version)
{
    return QStringLiteral("Таблица товаров. %1").arg(QLatin1String(version));
}

bool takeName(Commodity50Row &row, const QString &cell)
{
    if (hasControlCharacter(cell))
        return false;
    row.name = cell;
    return true;
}

// A spreadsheet's "4,60785E+12" must not reach the grid as a barcode.
bool takeBarcode(Commodity50Row &row, const QString &cell)
{
    int zeros = 0;
    while (zeros < cell.size() && cell.at(zeros) == QLatin1Char('0'))
        ++zeros;
    const QString barcode = cell.mid(zeros);
    if (!Commodity50Row::barcodeAllowed(barcode))
        return false;
    row.barcode = barcode;
    return true;
}

// Kopecks; "nan", "inf", a negative or a too large price is refused.
bool takePrice(Commodity50Row &row, const QString &cell)
{
    bool ok = false;
    const double price = cellToDouble(cell, &ok) / 100;
    if (!ok || !Commodity50Row::priceAllowed(price))
        return false;
    row.price = price;
    return true;
}

bool takeFlags(Commodity50Row &row, const QString &cell)
{
    bool ok = false;
    const qint64 flags = cellToLongLong(cell, &ok);
    if (ok)
        row.decodeFlags(flags);
    return ok;
}

// An import setter for one integer field.
IdKeyedImport<Commodity50Row>::Setter intSetter(qint64 Commodity50Row::*field)
{
    return [field](Commodity50Row &row, const QString &cell) {
        bool ok = false;
        const qint64 value = cellToLongLong(cell, &ok);
        if (ok)
            row.*field = value;
        return ok;
    };
}

} // namespace

QString Goods50Csv::title()
{
    return sectionTitle("5.1");
}

QStringList Goods50Csv::header()
{
    return {QStringLiteral("Id"),
            QStringLiteral("Название"),
            QStringLiteral("Штрихкод"),
            QStringLiteral("Цена"),
            QStringLiteral("Система налогообложения"),
            QStringLiteral("Номер налога"),
            QStringLiteral("Секция"),
            QStringLiteral("Предмет расчета"),
            QStringLiteral("Способ расчета"),
            QStringLiteral("Поставщик"),
            QStringLiteral("Ед. изм."),
            QStringLiteral("Признак маркировки"),
            QStringLiteral("Флаги"),
            QStringLiteral("Планируемый статус маркированного товара"),
            QStringLiteral("Мера количества предмета расчета"),
            QStringLiteral("Числитель дробной части предмета расчета"),
            QStringLiteral("Знаменатель дробной части предмета расчета"),
            QStringLiteral("Номер агента")};
}

QStringList Goods50Csv::cells(int id, const Commodity50Row &row)
{
    return {QString::number(id),
            row.name,
            row.barcode,
            QString::number(row.priceKopecks()),
            QString::number(row.taxSystem),
            QString::number(row.taxNumber),
            QString::number(row.department),
            QString::number(row.paymentSubject),
            QString::number(row.paymentMethod),
            QString::number(row.supplierNumber),
            QString::number(row.unitNumber),
            QString::number(row.marking),
            QString::number(row.encodedFlags()),
            QString::number(row.plannedStatus),
            QString::number(row.quantityMeasure),
            QString::number(row.fractionNumerator),
            QString::number(row.fractionDenominator),
            QString::number(row.agentNumber)};
}

IdKeyedImport<Commodity50Row> Goods50Csv::import(int maxId)
{
    IdKeyedImport<Commodity50Row> import;
    import.titles = QStringList{title(), sectionTitle("1.1")};
    import.maxId = maxId;
    // A record number the file skips is a place the device holds empty.
    Commodity50Row gap;
    gap.deviceFlags = Commodity50Row::emptyRecordFlags;
    import.gapRow = gap;
    auto &columns = import.columns;
    columns.insert(QStringLiteral("Название"), takeName);
    columns.insert(QStringLiteral("Штрихкод"), takeBarcode);
    columns.insert(QStringLiteral("Цена"), takePrice);
    columns.insert(QStringLiteral("Флаги"), takeFlags);
    columns.insert(QStringLiteral("Система налогообложения"), intSetter(&Commodity50Row::taxSystem));
    columns.insert(QStringLiteral("Номер налога"), intSetter(&Commodity50Row::taxNumber));
    columns.insert(QStringLiteral("Секция"), intSetter(&Commodity50Row::department));
    columns.insert(QStringLiteral("Предмет расчета"), intSetter(&Commodity50Row::paymentSubject));
    columns.insert(QStringLiteral("Способ расчета"), intSetter(&Commodity50Row::paymentMethod));
    columns.insert(QStringLiteral("Поставщик"), intSetter(&Commodity50Row::supplierNumber));
    columns.insert(QStringLiteral("Ед. изм."), intSetter(&Commodity50Row::unitNumber));
    columns.insert(QStringLiteral("Признак маркировки"), intSetter(&Commodity50Row::marking));
    columns.insert(QStringLiteral("Планируемый статус маркированного товара"),
                   intSetter(&Commodity50Row::plannedStatus));
    columns.insert(QStringLiteral("Мера количества предмета расчета"),
                   intSetter(&Commodity50Row::quantityMeasure));
    columns.insert(QStringLiteral("Числитель дробной части предмета расчета"),
                   intSetter(&Commodity50Row::fractionNumerator));
    columns.insert(QStringLiteral("Знаменатель дробной части предмета расчета"),
                   intSetter(&Commodity50Row::fractionDenominator));
    columns.insert(QStringLiteral("Номер агента"), intSetter(&Commodity50Row::agentNumber));
    import.formats.insert(QStringLiteral("Название"), tr("текст %1").arg(controlCharacterRule()));
    import.formats.insert(
        QStringLiteral("Штрихкод"),
        tr("только цифры, без пробелов, не более %1").arg(Commodity50Row::maxBarcodeLength));
    import.formats.insert(QStringLiteral("Цена"),
                          tr("цена в копейках, от 0 до %1").arg(Commodity50Row::maxKopecks));
    return import;
}
