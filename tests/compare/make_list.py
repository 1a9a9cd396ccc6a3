#!/usr/bin/python3
"""Writes a word list into the first column of a workbook, with xlwt (.xls)
or openpyxl (.xlsx) chosen by the output's extension.

Usage: make_list.py OUT CELLS_JSON
CELLS_JSON is a list, one item per row: a string, null (no cell in column A),
a number, true/false, or {"date": "YYYY-MM-DD"}. {"b": "text"} puts a cell in
column B only.
"""
import datetime
import json
import sys

import openpyxl
import xlwt


def value(item):
    if isinstance(item, dict) and "date" in item:
        return datetime.date.fromisoformat(item["date"])
    return item


def main():
    out, cells = sys.argv[1], json.loads(sys.argv[2])
    if out.endswith(".xlsx"):
        wb = openpyxl.Workbook()
        ws = wb.active
        for row, item in enumerate(cells, start=1):
            if isinstance(item, dict) and "b" in item:
                ws.cell(row=row, column=2, value=item["b"])
            elif item is not None:
                ws.cell(row=row, column=1, value=value(item))
        wb.save(out)
    else:
        wb = xlwt.Workbook(encoding="utf-8")
        ws = wb.add_sheet("list")
        date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
        for row, item in enumerate(cells):
            if isinstance(item, dict) and "b" in item:
                ws.write(row, 1, item["b"])
            elif isinstance(item, dict):
                ws.write(row, 0, value(item), date_style)
            elif item is not None:
                ws.write(row, 0, item)
        wb.save(out)


if __name__ == "__main__":
    main()
