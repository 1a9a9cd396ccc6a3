#!/usr/bin/python3
"""Prints an .xls workbook as JSON, as xlrd (a reader we did not write) sees it.

Usage: xls_dump.py WORKBOOK [EDGE_ROWS]
With EDGE_ROWS, only the first and last EDGE_ROWS rows of each sheet are
listed (for very long sheets); nrows still counts them all.

Output: {"codepage", "biff_version", "sheets": [{"name", "nrows", "ncols",
"widths": {column: width}, "cells": [[row, col, type, value, bold (flag and weight),
fill_pattern, fill_colour_index, fill_rgb], ...]}]}
"""
import json
import sys

import xlrd

TYPES = {
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "boolean",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}


def main():
    path = sys.argv[1]
    edge = int(sys.argv[2]) if len(sys.argv) > 2 else None
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    sheets = []
    for sheet in book.sheets():
        rows = range(sheet.nrows)
        if edge is not None and sheet.nrows > 2 * edge:
            rows = list(range(edge)) + list(range(sheet.nrows - edge, sheet.nrows))
        cells = []
        for r in rows:
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                fill = xf.background
                rgb = book.colour_map.get(fill.pattern_colour_index)
                cells.append([r, c, TYPES[cell.ctype], cell.value,
                              bool(font.bold) and font.weight >= 700,
                              fill.fill_pattern, fill.pattern_colour_index,
                              list(rgb) if rgb else None])
        widths = {str(c): info.width for c, info in sheet.colinfo_map.items()}
        sheets.append({"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols,
                       "widths": widths, "cells": cells})
    json.dump({"codepage": book.codepage, "biff_version": book.biff_version,
               "sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
