// The price list readers on arbitrary input, through PriceListFile::read as
// the window and the command line call it. Byte 0, modulo 3, says what the
// rest is:
//   0: the file's bytes as they are (CSV or TSV text, or a damaged archive);
//   1: the parts of an .xlsx workbook, parted by NUL bytes, in this order:
//      xl/workbook.xml, xl/_rels/workbook.xml.rels, xl/sharedStrings.xml,
//      xl/worksheets/sheet1.xml, xl/worksheets/sheet2.xml (parts past the
//      input's last are left out of the archive);
//   2: the content.xml of an .ods spreadsheet.
// The archives are built here, their members stored, so that the XML readers
// get the fuzzer's bytes rather than a checksum failure.
//
// Checked: a refusal is one Russian sentence naming the file, short and free
// of control characters, with no rows; a list read stays within
// PriceListLimits, keeps a line for every row and no row without text; a
// spreadsheet's sheet read is one of its sheets. Text read, written as the
// program's own CSV (encodeCsv) and read again, gives the same rows.
#include "fuzzapplication.h"

#include "core/csv/csvfile.h"
#include "core/prices/pricelistfile.h"
#include "core/prices/pricelistlimits.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "Property failed: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

QTemporaryDir *folder;

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = folder->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("the input could not be written to a file", path);
    return path;
}

QByteArray zipOf(const QStringList &names, const QList<QByteArray> &parts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        fail("no archive could be made", QString());
    for (int i = 0; i < names.size() && i < parts.size(); ++i) {
        QuaZipFile member(&zip);
        // Stored (method 0): no compression to spend the fuzzer's time on.
        if (!member.open(QIODevice::WriteOnly, QuaZipNewInfo(names.at(i)), nullptr, 0, 0, 0) ||
            member.write(parts.at(i)) != parts.at(i).size())
            fail("no archive member could be made", names.at(i));
        member.close();
    }
    zip.close();
    return bytes;
}

bool hasCyrillic(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x0410 && ch.unicode() <= 0x044F)
            return true;
    }
    return false;
}

void checkRefusal(const PriceListFile::Result &result, const QString &path)
{
    const QString opening = QStringLiteral("Не удалось прочитать прайс-лист «%1»: ").arg(path);
    if (!result.error.startsWith(opening) || !result.error.endsWith(QLatin1Char('.')))
        fail("a refusal is not the sentence naming the file", result.error);
    const QString reason = result.error.mid(opening.size());
    if (reason.size() < 2 || !hasCyrillic(reason))
        fail("a refusal without a reason in Russian", result.error);
    // A reason quotes parts of the file at most briefly: it is shown in a
    // message box and printed on a terminal.
    if (reason.size() > 400)
        fail("a refusal's reason is too long", result.error);
    for (const QChar ch : reason) {
        if (ch.category() == QChar::Other_Control)
            fail("a refusal's reason holds a control character", result.error);
    }
    if (!result.sheet.rows.isEmpty() || !result.sheet.lines.isEmpty())
        fail("a refusal left rows", result.error);
}

void checkSheet(const PriceListSheet &sheet, bool linesInOrder)
{
    if (sheet.rows.size() != sheet.lines.size())
        fail("rows and their lines differ in number", QString::number(sheet.rows.size()));
    if (sheet.rows.size() > PriceListLimits::maxRows)
        fail("more rows than the limit", QString::number(sheet.rows.size()));
    qint64 cells = 0;
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const QStringList &row = sheet.rows.at(r);
        if (row.size() > PriceListLimits::maxColumns)
            fail("more cells in a row than the limit", QString::number(row.size()));
        cells += row.size();
        bool text = false;
        for (const QString &cell : row) {
            if (cell.size() > PriceListLimits::maxCellLength)
                fail("a cell longer than the limit", QString::number(cell.size()));
            text = text || !cell.trimmed().isEmpty();
        }
        if (!text)
            fail("a row without text", QString::number(sheet.lines.at(r)));
        if (linesInOrder && (sheet.lines.at(r) < 1 || (r > 0 && sheet.lines.at(r) < sheet.lines.at(r - 1))))
            fail("a row's line out of the file's order", QString::number(sheet.lines.at(r)));
    }
    if (cells > PriceListLimits::maxCells)
        fail("more cells than the limit", QString::number(cells));
}

QString rowsText(const QVector<QStringList> &rows)
{
    QString text;
    for (int i = 0; i < rows.size() && i < 20; ++i) {
        QStringList quoted;
        for (const QString &cell : rows.at(i))
            quoted << QLatin1Char('<') + cell.toHtmlEscaped() + QLatin1Char('>');
        text += QStringLiteral("  %1: %2\n").arg(i).arg(quoted.join(QLatin1Char(' ')));
    }
    return text;
}

// The rows as the program's own CSV, read back in Windows-1251 with the
// separator detected: the same rows.
void checkRoundTrip(const PriceListSheet &sheet)
{
    bool ok = false;
    const QByteArray written = encodeCsv(sheet.rows.toList(), &ok);
    if (!ok)
        return;
    const QString path = writeFile(QStringLiteral("again.csv"), written);
    PriceListFile::Options options;
    options.encoding = PriceListCsv::Encoding::Cp1251;
    const PriceListFile::Result again = PriceListFile::read(path, options);
    if (!again.ok)
        fail("the program's own CSV of the rows is refused", again.error);
    if (again.separator != QLatin1Char(';'))
        fail("the program's own CSV read with another separator", QString(again.separator));
    if (again.sheet.rows != sheet.rows)
        fail("rows written as CSV read back otherwise",
             QStringLiteral("read:\n%1again:\n%2").arg(rowsText(sheet.rows), rowsText(again.sheet.rows)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::ensure();
    folder = new QTemporaryDir;
    if (!folder->isValid())
        fail("no temporary folder", folder->errorString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QString path;
    switch (data[0] % 3) {
    case 0:
        path = writeFile(QStringLiteral("list.csv"), rest);
        break;
    case 1:
        path = writeFile(
            QStringLiteral("list.xlsx"),
            zipOf({QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                   QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/worksheets/sheet1.xml"),
                   QStringLiteral("xl/worksheets/sheet2.xml")},
                  rest.split('\0')));
        break;
    default:
        path = writeFile(QStringLiteral("list.ods"),
                         zipOf({QStringLiteral("mimetype"), QStringLiteral("content.xml")},
                               {"application/vnd.oasis.opendocument.spreadsheet", rest}));
        break;
    }
    const PriceListFile::Result result = PriceListFile::read(path);
    if (result.ok != result.error.isEmpty())
        fail("a list read with an error, or refused without one", result.error);
    if (!result.ok) {
        checkRefusal(result, path);
        return 0;
    }
    const bool text = result.kind == PriceListFile::Kind::Text;
    checkSheet(result.sheet, result.kind != PriceListFile::Kind::Xlsx);
    if (text) {
        if (result.encoding == PriceListCsv::Encoding::Auto || result.separator.isNull())
            fail("a text read without saying its encoding and separator", QString());
        checkRoundTrip(result.sheet);
    } else if (result.sheetIndex < 0 || result.sheetIndex >= result.sheetNames.size() ||
               result.sheet.name != result.sheetNames.at(result.sheetIndex)) {
        fail("the sheet read is not one of the book's sheets", result.sheet.name);
    }
    return 0;
}
