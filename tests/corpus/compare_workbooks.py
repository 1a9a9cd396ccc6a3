#!/usr/bin/python3
"""Compares two .xlsx workbooks cell by cell, as openpyxl reads them (sheet
titles, column widths, every cell's value and font: bold, colour, name,
size) and as their raw XML holds them (xlsx_dump.py: each cell's rich-text
runs with their bold and colour). The bytes may differ; what a reader sees
may not.

Output (JSON): {"cells": N, "rich": cells with runs, "runs": runs in all,
                "differences": [the first few, as text]}
"""

import json
import os
import sys

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlsx_dump  # noqa: E402


def openpyxl_view(path):
    with open(path, "rb") as f:
        wb = openpyxl.load_workbook(f)
    view = {"titles": wb.sheetnames, "widths": {}, "cells": {}}
    ws = wb.worksheets[0]
    for key, dim in ws.column_dimensions.items():
        if dim.customWidth:
            view["widths"][key] = dim.width
    fonts = {}  # by the cell's style: reading a cell's font is slow
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            if c.style_id not in fonts:
                color = c.font.color
                rgb = color.rgb if color is not None and color.type == "rgb" else None
                fonts[c.style_id] = [bool(c.font.b), rgb, c.font.name, c.font.sz]
            view["cells"][c.coordinate] = [c.value] + fonts[c.style_id]
    return view


def differences(a, b, where, found):
    if len(found) >= 5:
        return
    if isinstance(a, dict) and isinstance(b, dict):
        for key in sorted(set(a) | set(b)):
            if key not in a or key not in b:
                found.append("%s/%s: only in %s" % (where, key, "first" if key in a else "second"))
            else:
                differences(a[key], b[key], "%s/%s" % (where, key), found)
            if len(found) >= 5:
                return
    elif a != b:
        found.append("%s: %r != %r" % (where, a, b))


def main(first, second):
    views = [(openpyxl_view(first), xlsx_dump.dump(first)),
             (openpyxl_view(second), xlsx_dump.dump(second))]
    found = []
    differences(views[0][0], views[1][0], "openpyxl", found)
    differences(views[0][1], views[1][1], "xml", found)
    cells = views[0][1]["cells"]
    rich = [c["runs"] for c in cells.values() if c["runs"]]
    json.dump({"cells": len(cells), "rich": len(rich), "runs": sum(len(r) for r in rich),
               "differences": found}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
