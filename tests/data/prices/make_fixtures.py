#!/usr/bin/python3
"""Writes the price list fixtures of tst_pricelist* into this folder.

The same small list in every form a shop sends: CSV in UTF-8 and
Windows-1251 with «;», «,» and tabs, a header below a title, an .xlsx
(openpyxl: shared strings, numbers) and hand-written .xlsx and .ods parts
(inline strings, numbers in exponent form, repeated rows and cells).
Needs python3-openpyxl.
"""
import os
import zipfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

HEADER = ["Наименование", "Штрихкод", "Цена"]
ROWS = [
    ["Товар 1", "4600000000001", "1.00"],
    ["Товар 2 новый", "4600000000002", "2.50"],
    ["Молоко 3,2%", "4600000000099", "7.00"],
]


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def csv(rows, sep, quote_commas=False):
    lines = []
    for row in rows:
        cells = []
        for cell in row:
            if sep == "," and "," in cell or quote_commas and "," in cell:
                cell = '"' + cell.replace('"', '""') + '"'
            cells.append(cell)
        lines.append(sep.join(cells))
    return "\r\n".join(lines) + "\r\n"


def decimal_comma(rows):
    return [[r[0], r[1], r[2].replace(".", ",")] for r in rows]


write("utf8-bom-semicolon.csv", b"\xef\xbb\xbf" + csv([HEADER] + ROWS, ";").encode("utf-8"))
write("utf8-comma.csv", csv([HEADER] + decimal_comma(ROWS), ",").encode("utf-8"))
write("cp1251-tab.txt", csv([HEADER] + ROWS, "\t").encode("cp1251"))
write("cp1251-semicolon-title.csv",
      ("Прайс-лист ООО «Ромашка» на 01.12.2026;;\r\n;;\r\n"
       + csv([HEADER] + decimal_comma(ROWS), ";")).encode("cp1251"))

# As openpyxl saves a book: numbers as numbers, the list on the second sheet
# below a title.
book = openpyxl.Workbook()
about = book.active
about.title = "Описание"
about["A1"] = "Цены действуют с 1 декабря"
sheet = book.create_sheet("Цены")
sheet["A1"] = "Прайс-лист поставщика"
sheet.append([])
sheet.append(["Наименование", "Штрихкод", "Розничная цена", "Закупочная цена"])
sheet.append(["Товар 1", 4600000000001, 1, 0.5])
sheet.append(["Товар 2 новый", 4600000000002.0, 2.5, 1.2])
sheet.append(["Молоко 3,2%", "4600000000099", 7, 5])
book.save(os.path.join(HERE, "openpyxl-numbers.xlsx"))


def zip_parts(name, parts):
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts:
            z.writestr(part, text)


# Inline strings, a barcode in exponent form, a price with binary noise.
zip_parts("inline-strings.xlsx", [
    ("[Content_Types].xml",
     '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
     '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
     '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
     '</Types>'),
    ("xl/workbook.xml",
     '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
     '<sheets><sheet name="Прайс" sheetId="1" r:id="rId1"/></sheets></workbook>'),
    ("xl/_rels/workbook.xml.rels",
     '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
     '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
     'Target="/xl/worksheets/sheet1.xml"/></Relationships>'),
    ("xl/worksheets/sheet1.xml",
     '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
     '<row r="1"><c r="A1" t="inlineStr"><is><t>Наименование</t></is></c>'
     '<c r="B1" t="inlineStr"><is><t>ШК</t></is></c><c r="C1" t="inlineStr"><is><r><t>Це</t></r><r><t>на</t></r></is></c></row>'
     '<row r="2"><c r="A2" t="inlineStr"><is><t>Товар 1</t></is></c><c r="B2"><v>4600000000001</v></c><c r="C2"><v>1</v></c></row>'
     '<row r="4"><c r="A4" t="inlineStr"><is><t>Товар 2 новый</t></is></c><c r="B4" t="n"><v>4.600000000002E+12</v></c>'
     '<c r="C4"><f>1+1.5</f><v>2.5000000000000004</v></c></row>'
     '<row r="5"><c r="A5" t="str"><f>"Молоко"</f><v>Молоко 3,2%</v></c><c r="C5"><v>7</v></c>'
     '<c r="B5" t="inlineStr"><is><t>4600000000099</t></is></c></row>'
     '</sheetData></worksheet>'),
])

# Shared strings (one in rich text runs, one with a phonetic run), relative
# targets, a string stored as a shared index.
zip_parts("shared-strings.xlsx", [
    ("xl/workbook.xml",
     '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
     '<sheets><sheet name="Прайс" sheetId="1" r:id="rId7"/></sheets></workbook>'),
    ("xl/_rels/workbook.xml.rels",
     '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
     '<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
     'Target="worksheets/../worksheets/list.xml"/>'
     '<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
     'Target="strings.xml"/></Relationships>'),
    ("xl/strings.xml",
     '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
     '<si><t>Наименование</t></si><si><t>EAN-13</t></si><si><r><t>Цена </t></r><r><t>розн.</t></r></si>'
     '<si><t>Товар 1</t><rPh><t>トウ</t></rPh></si><si><t>Товар 2 новый</t></si><si><t>Молоко 3,2%</t></si>'
     '<si><t>4600000000099</t></si></sst>'),
    ("xl/worksheets/list.xml",
     '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
     '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>'
     '<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2"><v>4600000000001</v></c><c r="C2"><v>1</v></c></row>'
     '<row r="3"><c r="A3" t="s"><v>4</v></c><c r="B3"><v>4600000000002</v></c><c r="C3"><v>2.5</v></c></row>'
     '<row r="4"><c r="A4" t="s"><v>5</v></c><c r="B4" t="s"><v>6</v></c><c r="C4"><v>7</v></c></row>'
     '</sheetData></worksheet>'),
])

ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def ods_text(text):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % text


def ods_float(value, shown):
    return ('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>'
            % (value, shown))


zip_parts("list.ods", [
    ("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
    ("META-INF/manifest.xml",
     '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
     'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
     '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
     '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>'),
    ("content.xml",
     '<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body><office:spreadsheet>'
     '<table:table table:name="Описание"><table:table-row>%s</table:table-row></table:table>'
     '<table:table table:name="Цены">'
     '<table:table-row>%s<table:table-cell table:number-columns-repeated="2"/></table:table-row>'
     '<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>'
     '<table:table-header-rows><table:table-row>%s%s%s</table:table-row></table:table-header-rows>'
     '<table:table-row>%s%s%s</table:table-row>'
     '<table:table-row>%s%s%s</table:table-row>'
     '<table:table-row><table:table-cell office:value-type="string"><text:p>Молоко<text:s/>3,2%%</text:p>'
     '</table:table-cell>%s<table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="7">'
     '<text:p>7,00</text:p></table:table-cell></table:table-row>'
     '<table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="16384"/>'
     '</table:table-row>'
     '</table:table></office:spreadsheet></office:body></office:document-content>'
     % (ODS_NS, ods_text("Цены с 1 декабря"), ods_text("Прайс-лист поставщика"),
        ods_text("Наименование"), ods_text("Штрих-код"), ods_text("Цена, руб."),
        ods_text("Товар 1"), ods_float("4600000000001", "4,6E+12"), ods_float("1", "1,00"),
        ods_text("Товар 2 новый"), ods_float("4600000000002", "4,6E+12"), ods_float("2.5", "2,50"),
        ods_text("4600000000099"))),
])
