#!/usr/bin/python3
"""Anchor of lexmora-bench-xls-workbook: writes the statistics workbook's
cells (both sheets, same order) with python3-xlwt and prints
"CPU_MS WALL_MS" for building and saving it.

Usage: xlwt_anchor.py ROWS.tsv OUT.xls
"""
import os
import sys
import time

import xlwt


def main():
    rows = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            rows.append(line.rstrip("\n").split("\t"))
    cpu, wall = time.process_time(), time.perf_counter()
    book = xlwt.Workbook(encoding="utf-8")
    words = book.add_sheet("词频统计")
    classes = book.add_sheet("词汇分类")
    for row in rows:
        line = int(row[0])
        cells = row[1:]
        cells[2] = "[ " + cells[2] + " ]"
        for c, text in enumerate(cells):
            words.write(line + 1, c, text)
            classes.write(line + 14, c, text)
    book.save(sys.argv[2])
    with open(sys.argv[2], "rb") as f:
        os.fsync(f.fileno())
    print("%.1f %.1f" % ((time.process_time() - cpu) * 1000, (time.perf_counter() - wall) * 1000))


if __name__ == "__main__":
    main()
