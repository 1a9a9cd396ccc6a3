#!/usr/bin/python3
"""Word-list comparison benchmark.

Writes two 60,000-row word lists (A as .xls with xlwt, B as .xlsx with
openpyxl; cached in --work-dir), then times `lexmora-cli compare --xls A B`
against the anchor run in the same process: the same job scripted in Python
(xlrd and openpyxl to read, the same lists and sort, xlwt to write the
workbook). Prints both times and the ratio.

Run: /usr/bin/python3 bench/compare_bench.py --bin-dir <build>/bin --work-dir /tmp/lexmora-bench
"""

import argparse
import glob
import os
import random
import resource
import subprocess
import time

import openpyxl
import xlrd
import xlwt

ROWS = 60_000
SEED = 31


def make_lists(folder):
    a_path = os.path.join(folder, "compare_a.xls")
    b_path = os.path.join(folder, "compare_b.xlsx")
    if os.path.exists(a_path) and os.path.exists(b_path):
        return a_path, b_path
    rng = random.Random(SEED)
    letters = "abcdefghijklmnopqrstuvwxyz"
    pool = ["".join(rng.choice(letters) for _ in range(rng.randint(3, 9))) for _ in range(80_000)]
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("a")
    for i in range(ROWS):
        w = rng.choice(pool)
        ws.write(i, 0, w.capitalize() + " " if i % 5 == 0 else w)
    wb.save(a_path)
    wbx = openpyxl.Workbook()
    wsx = wbx.active
    for i in range(ROWS):
        wsx.cell(row=i + 1, column=1, value=rng.choice(pool))
    wbx.save(b_path)
    return a_path, b_path


def python_job(a_path, b_path, out_path):
    book = xlrd.open_workbook(a_path)
    a = [str(v).replace(" ", "") for v in book.sheet_by_index(0).col_values(0)]
    sheet = openpyxl.load_workbook(b_path, read_only=True).worksheets[0]
    b = [("" if row[0] is None else str(row[0])).replace(" ", "")
         for row in sheet.iter_rows(min_col=1, max_col=1, values_only=True)]
    in_a, in_b = set(a), set(b)
    key = lambda w: w.lower()
    only_a = sorted([w for w in a if w not in in_b], key=key)
    only_b = sorted([w for w in b if w not in in_a], key=key)
    both = sorted([w for w in a if w in in_b], key=key)
    columns = [(a_path + "专有单词", only_a), (b_path + "专有单词", only_b),
               ("两文件交集", both), ("两文件并集", only_a + only_b + both)]
    out = xlwt.Workbook(encoding="utf-8")
    style = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour 3")
    per_sheet = 65535
    longest = max(len(entries) for _, entries in columns)
    for s in range(max(1, -(-longest // per_sheet))):
        ws = out.add_sheet("word" if s == 0 else "word%d" % (s + 1))
        for c, (header, entries) in enumerate(columns):
            ws.col(c).width = 5120
            ws.write(0, c, header, style)
            for r, entry in enumerate(entries[s * per_sheet:(s + 1) * per_sheet], start=1):
                if entry:
                    ws.write(r, c, entry)
    out.save(out_path)


def cpu_seconds():
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def best_of(runs, job):
    """Best wall time and best CPU time (this process and its children) of
    `runs` runs: on a shared machine the CPU time is the steadier figure."""
    walls, cpus = [], []
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), cpu_seconds()
        job()
        walls.append(time.perf_counter() - start)
        cpus.append(cpu_seconds() - start_cpu)
    return min(walls), min(cpus)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)
    a_path, b_path = make_lists(args.work_dir)
    run_dir = os.path.join(args.work_dir, "compare-run")
    os.makedirs(run_dir, exist_ok=True)
    cli = os.path.join(os.path.abspath(args.bin_dir), "lexmora-cli")

    def ours():
        for f in glob.glob(os.path.join(run_dir, "单词文件对比结果*.xls")):
            os.remove(f)
        subprocess.run([cli, "compare", "--xls", a_path, b_path], cwd=run_dir, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    anchor = best_of(args.runs, lambda: python_job(a_path, b_path,
                                                   os.path.join(run_dir, "anchor.xls")))
    mine = best_of(args.runs, ours)
    print("compare --xls, %d rows each, wall: lexmora-cli %.3f s, Python (xlrd/openpyxl/xlwt) "
          "%.3f s, %.1fx faster" % (ROWS, mine[0], anchor[0], anchor[0] / mine[0]))
    print("compare --xls, %d rows each, CPU:  lexmora-cli %.3f s, Python (xlrd/openpyxl/xlwt) "
          "%.3f s, %.1fx less" % (ROWS, mine[1], anchor[1], anchor[1] / mine[1]))


if __name__ == "__main__":
    main()
