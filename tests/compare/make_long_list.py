#!/usr/bin/python3
"""Writes an .xlsx word list of long texts, assembled with zipfile as Excel
lays out a shared string table (openpyxl 3.0 writes inline strings only).

Usage: make_long_list.py OUT MODE ROWS LENGTH
MODE "shared": every row uses one shared string of LENGTH characters (words
and spaces); "distinct": every row its own string of LENGTH characters.
The archive stays small: deflate finds each text in the one before it.
"""
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def main():
    out, mode, rows, length = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    base = ("lorem ipsum " * (length // 12 + 1))[:length - 8]
    if mode == "shared":
        strings = [base + "%08d" % 0]
        index = lambda r: 0
    else:
        strings = [base + "%08d" % r for r in range(rows)]
        index = lambda r: r
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>' % REL)
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="list" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, REL))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>' % (REL, REL))
        with z.open("xl/sharedStrings.xml", "w") as f:
            f.write(('<sst xmlns="%s">' % NS).encode())
            for s in strings:
                f.write(('<si><t xml:space="preserve">%s</t></si>' % s).encode())
            f.write(b"</sst>")
        with z.open("xl/worksheets/sheet1.xml", "w") as f:
            f.write(('<worksheet xmlns="%s"><sheetData>' % NS).encode())
            for r in range(rows):
                f.write(('<row r="%d"><c r="A%d" t="s"><v>%d</v></c></row>'
                         % (r + 1, r + 1, index(r))).encode())
            f.write(b"</sheetData></worksheet>")


if __name__ == "__main__":
    main()
