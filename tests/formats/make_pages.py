#!/usr/bin/python3
"""Writes the web-page cases into the folder given as argument: pages that
pandoc writes from Markdown (one small, one of several megabytes), and
pages in legacy code pages that iconv encodes. For every page,
NAME.expected holds its lines (UTF-8, one a line).
"""
import os
import random
import subprocess
import sys

OUT = sys.argv[1]


def expect(name, lines):
    with open(os.path.join(OUT, name + ".expected"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def pandoc(name, markdown):
    source = os.path.join(OUT, name + ".md")
    with open(source, "w", encoding="utf-8") as f:
        f.write(markdown)
    subprocess.run(["pandoc", "-s", source, "-o", os.path.join(OUT, name)], check=True)
    os.remove(source)


def iconv(text, code_page):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", code_page], input=text.encode("utf-8"),
                          stdout=subprocess.PIPE, check=True).stdout


SMALL = """---
title: Saved Page
---

# Reading List

Words *worth* knowing: **apple** & "pear".

1. first
2. second

> A quoted line.

| Word | Count |
|------|-------|
| book | 3     |

    code block line

Last paragraph.
"""

pandoc("pandoc.html", SMALL)
# The title block is part of the body.
expect("pandoc.html", ["Saved Page", "Reading List",
                       "Words worth knowing: apple & \u201cpear\u201d.", "first", "second",
                       "A quoted line.", "Word", "Count", "book", "3", "code block line",
                       "Last paragraph."])

rng = random.Random(17)
vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
              for _ in range(5000)]
paragraphs = []
for i in range(8000):
    paragraphs.append(" ".join(rng.choice(vocabulary) for _ in range(rng.randint(30, 70))) + ".")
pandoc("big.html", "---\ntitle: Big Page\n---\n\n" + "\n\n".join(paragraphs) + "\n")
expect("big.html", ["Big Page"] + paragraphs)

# Legacy code pages, named by the page (meta charset, a Content-Type meta,
# an XML declaration) or by nothing at all.
CHINESE = "\u5b66\u4e60\u82f1\u8bed\u5355\u8bcd"  # short: the detector may guess wrong
pages = {
    "gbk_meta.html": ('<html><head><meta charset="gbk"><title>t</title></head>'
                      '<body><p>%s apple</p></body></html>' % CHINESE, "GBK"),
    "gb2312_content_type.html": ('<html><head><meta http-equiv="Content-Type" '
                                 'content="text/html; charset=gb2312"></head>'
                                 '<body><p>%s apple</p></body></html>' % CHINESE, "GBK"),
    "big5_meta.html": ('<html><head><meta charset=big5></head><body><p>\u5b78\u7fd2 apple</p>'
                       '</body></html>', "BIG5"),
    "xml_declaration.html": ('<?xml version="1.0" encoding="GBK"?><html><body><p>%s apple</p>'
                             '</body></html>' % CHINESE, "GBK"),
}
for name, (html, code_page) in pages.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(iconv(html, code_page))
expect("gbk_meta.html", [CHINESE + " apple"])
expect("gb2312_content_type.html", [CHINESE + " apple"])
expect("big5_meta.html", ["\u5b78\u7fd2 apple"])
expect("xml_declaration.html", [CHINESE + " apple"])
with open(os.path.join(OUT, "utf16.html"), "wb") as f:
    f.write("<p>wide caf\u00e9</p>".encode("utf-16"))
with open(os.path.join(OUT, "utf16_nobom.html"), "wb") as f:
    f.write("<p>wide caf\u00e9</p>".encode("utf-16-le"))
expect("utf16.html", ["wide caf\u00e9"])
expect("utf16_nobom.html", ["wide caf\u00e9"])
