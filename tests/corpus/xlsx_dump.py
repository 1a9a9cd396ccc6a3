#!/usr/bin/python3
"""Dumps an .xlsx workbook as JSON from its raw XML (zipfile + ElementTree),
so that the tests read our workbooks with a reader we did not write.

Output: {"sheets": [names], "cols": [[min, max, width]],
         "cells": {"C3": {"text": ..., "runs": [[text, bold, color]] or null,
                          "bold": bool, "color": str or null}}}
A cell's "runs" lists the rich-text runs; "bold"/"color" are its cell font.
"""

import json
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
M = "{%s}" % NS["m"]


def run_font(rpr):
    if rpr is None:
        return False, None
    color = rpr.find("m:color", NS)
    return rpr.find("m:b", NS) is not None, None if color is None else color.get("rgb")


def string_item(si):
    runs = si.findall("m:r", NS)
    if not runs:
        t = si.find("m:t", NS)
        return (t.text or "") if t is not None else "", None
    out = []
    for r in runs:
        bold, color = run_font(r.find("m:rPr", NS))
        out.append([r.find("m:t", NS).text or "", bold, color])
    return "".join(x[0] for x in out), out


def dump(path):
    z = zipfile.ZipFile(path)
    wb = ET.fromstring(z.read("xl/workbook.xml"))
    sheets = [s.get("name") for s in wb.find("m:sheets", NS)]
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
            shared.append(string_item(si))
    styles = ET.fromstring(z.read("xl/styles.xml"))
    fonts = [run_font(f) for f in styles.find("m:fonts", NS)]
    xfs = [int(x.get("fontId", "0")) for x in styles.find("m:cellXfs", NS)]
    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    cols = []
    cols_el = sheet.find("m:cols", NS)
    if cols_el is not None:
        cols = [[int(c.get("min")), int(c.get("max")), float(c.get("width"))] for c in cols_el]
    cells = {}
    for c in sheet.iter(M + "c"):
        kind = c.get("t")
        if kind == "s":
            text, runs = shared[int(c.find("m:v", NS).text)]
        elif kind == "inlineStr":
            text, runs = string_item(c.find("m:is", NS))
        else:
            v = c.find("m:v", NS)
            text, runs = (v.text if v is not None else None), None
        bold, color = fonts[xfs[int(c.get("s", "0"))]]
        cells[c.get("r")] = {"text": text, "runs": runs, "bold": bold, "color": color}
    return {"sheets": sheets, "cols": cols, "cells": cells}


if __name__ == "__main__":
    json.dump(dump(sys.argv[1]), sys.stdout, ensure_ascii=False)
