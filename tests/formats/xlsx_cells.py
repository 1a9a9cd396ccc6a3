#!/usr/bin/python3
"""Reads an .xlsx workbook two ways, for the writer's tests: as openpyxl sees
it, and from its raw XML (zipfile + ElementTree) with the _xHHHH_ escapes of
shared strings decoded as a spreadsheet program decodes them (openpyxl 3.0
leaves them as they stand).

Output (JSON):
  {"title": sheet title, "widths": {"A": width}, "dimension": ref,
   "rows": [row numbers in file order], "unique": uniqueCount,
   "cells": {"A1": {"value": openpyxl's value, "bold": ..., "color": rgb or null,
                    "text": decoded XML text, "runs": [[text, bold, color]] or null}}}
"""

import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def decode(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text or "")


def font_of(props):
    if props is None:
        return False, None
    color = props.find(M + "color")
    return props.find(M + "b") is not None, None if color is None else color.get("rgb")


def raw(path):
    z = zipfile.ZipFile(path)
    sst = ET.fromstring(z.read("xl/sharedStrings.xml"))
    items = []
    for si in sst.findall(M + "si"):
        runs = si.findall(M + "r")
        if runs:
            parts = [[decode(r.find(M + "t").text)] + list(font_of(r.find(M + "rPr")))
                     for r in runs]
            items.append(("".join(p[0] for p in parts), parts))
        else:
            t = si.find(M + "t")
            items.append((decode(t.text if t is not None else ""), None))
    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    cells = {}
    for c in sheet.iter(M + "c"):
        text, runs = items[int(c.find(M + "v").text)]
        cells[c.get("r")] = {"text": text, "runs": runs}
    rows = [int(r.get("r")) for r in sheet.iter(M + "row")]
    return (sheet.find(M + "dimension").get("ref"), rows, int(sst.get("uniqueCount")), cells)


def main(path):
    dimension, rows, unique, cells = raw(path)
    with open(path, "rb") as f:
        wb = openpyxl.load_workbook(f)
    ws = wb.worksheets[0]
    # The cells read, not iter_rows: that walks every empty cell up to the
    # sheet's last one.
    for c in ws._cells.values():
        if c.value is None:
            continue
        color = c.font.color
        cells.setdefault(c.coordinate, {}).update(
            {"value": c.value, "bold": bool(c.font.b),
             "color": color.rgb if color is not None and color.type == "rgb" else None})
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    json.dump({"title": ws.title, "widths": widths, "dimension": dimension, "rows": rows,
               "unique": unique, "cells": cells}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
