#!/usr/bin/python3
"""The statistics count as a short Python script: the scripted anchor of
count_bench.py, and an independent second opinion on the rows.

    count_model.py TEXT_FILE ROWS_TSV

Run in a working directory like lexmora-cli count (stopword.txt,
我的大纲词汇.txt); the resource folder is $LEXMORA_RESOURCE_DIR. Writes the
rows as lexmora-cli prints them (tab-separated) and the two-sheet .xls
workbook with xlwt.
"""

import collections
import csv
import os
import re
import sqlite3
import sys
import time

import xlwt

SEPARATORS = re.compile(r"[,\s]")


def word_list(path, default=None):
    if not os.path.exists(path):
        if default is None:
            return []
        with open(path, "w") as f:
            f.write(default)
    with open(path, errors="replace") as f:
        return SEPARATORS.split(f.read())


def word_type(mean):
    text = re.sub("[\u4e00-\u9fa5]", "", mean).replace(",", "")
    for junk in (" ", "[", "]", "\\", "...", ")", "("):
        text = text.replace(junk, "")
    return text.split(".")[:-1]


def main():
    text_path, rows_path = sys.argv[1], sys.argv[2]
    res = os.environ.get("LEXMORA_RESOURCE_DIR", ".")
    with open(text_path, encoding="utf-8") as f:
        tokens = re.findall("[a-z]+", f.read().lower())
    stop = set(word_list("stopword.txt", "add stop words like the a and so on"))
    mine = set(word_list("我的大纲词汇.txt"))
    tokens = [t for t in tokens if t not in stop and len(t) > 1]
    with open(os.path.join(res, "data", "lemma.en.r2a.csv"), encoding="utf-8", newline="") as f:
        lemmas = {r["after_word"]: r["real_word"] for r in csv.DictReader(f)}
    tokens = [lemmas.get(t, t) for t in tokens]
    tokens = [t for t in tokens if t not in stop and len(t) > 1]
    words = sorted(collections.Counter(tokens).items(), key=lambda p: -p[1])

    con = sqlite3.connect(os.path.join(res, "data", "Qt.dll"))
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("词频统计")
    widths = [2560, 3840, 3840, 20480, 3840, 3840, 3840]
    for c, w in enumerate(widths):
        sheet.col(c).width = w
    for c, h in enumerate(["出现个数", "单词", "音标", "词义", "柯林斯词频", "词典标注大纲", "自定义大纲"]):
        sheet.write(0, c, h)
    rows = []
    with open(rows_path, "w", encoding="utf-8") as out:
        for i, (word, count) in enumerate(words):
            found = con.execute("SELECT * FROM englishwords WHERE word = ?", (word,)).fetchone()
            if found and isinstance(found[2], str) and (found[1] or found[2]):
                info = [str(found[1]), found[2].replace("\n", " "), "-", "-"]
            else:
                info = ["---", "牛津词典查无此词", "---", "---"]
            row = [str(count), word] + info + ["是我的大纲词汇" if word in mine else "否"]
            rows.append(row)
            out.write("\t".join([str(i)] + [re.sub("[\t\r\n]", " ", f) for f in row]) + "\n")
            cells = row[:2] + ["[ %s ]" % row[2]] + row[3:]
            for c, cell in enumerate(cells):
                sheet.write(i + 1, c, cell)

    order = ["n", "v", "vi", "vt", "a", "adj", "adv", "prep", "pron", "conj"]
    groups = collections.defaultdict(list)
    for row in rows:
        codes = word_type(row[3])
        groups[next((c for c in order if c in codes), "other")].append(row)
    second = book.add_sheet("词汇分类")
    second.write(1, 3, "总计词汇数量：%d" % len(rows))
    summary = ["n", "v", "vi", "vt", "a", "adv", "adj", "prep", "pron", "conj", "other"]
    for line, code in enumerate(summary, 2):
        second.write(line, 3, "{0:6}类词汇数量：{1:<5}".format(code, len(groups[code])))
    r = 13
    for code in order + ["other"]:
        for c, w in enumerate(widths):
            second.col(c).width = w
        for row in groups[code]:
            r += 1
            for c, cell in enumerate(row):
                second.write(r, c, cell)
        r += 1
    book.save("单词统计结果%s.xls" % time.strftime("%Y-%m-%d-%H_%M_%S"))


if __name__ == "__main__":
    main()
