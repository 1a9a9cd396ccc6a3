#!/usr/bin/python3
"""Writes a real-size document pair for the document comparison and what the
comparison must find, computed here in Python.

Usage: make_documents.py FOLDER
FOLDER gets words.docx (python-docx, 3,000 paragraphs), words.pdf (ReportLab,
40 pages) and expected.json with the lists inAnotB, inBnotA, inAinB, words_1
and words_2, each sorted by lower-case form (stable, code point order).
"""
import json
import os
import random
import re
import sys

import docx
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas


def vocabulary(rng, size):
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = set()
    while len(words) < size:
        words.add("".join(rng.choice(letters) for _ in range(rng.randint(3, 10))))
    return sorted(words)


def tokens(text):
    return re.findall("[a-z]+", text.lower())


def distinct(seq):
    seen = {}
    for t in seq:
        seen.setdefault(t, None)
    return list(seen)


def main():
    out = sys.argv[1]
    rng = random.Random(310)
    shared = vocabulary(rng, 3000)
    only_docx = [w for w in shared[:1800]]
    only_pdf = [w for w in shared[1200:]]

    paragraphs = []
    for i in range(3000):
        words = [rng.choice(only_docx) for _ in range(8)]
        words[0] = words[0].capitalize()
        paragraphs.append(" ".join(words) + ("; 中文 %d." % i if i % 50 == 0 else "."))
    document = docx.Document()
    for p in paragraphs:
        document.add_paragraph(p)
    document.save(os.path.join(out, "words.docx"))

    lines = []
    c = canvas.Canvas(os.path.join(out, "words.pdf"), pagesize=A4)
    for page in range(40):
        y = 800
        for _ in range(36):
            line = " ".join(rng.choice(only_pdf) for _ in range(7))
            lines.append(line)
            c.drawString(60, y, line)
            y -= 21
        c.showPage()
    c.save()

    words_1 = distinct(tokens(" ".join(paragraphs)))
    words_2 = distinct(tokens("\n".join(lines)))
    in_2 = set(words_2)
    in_1 = set(words_1)
    key = lambda w: w.lower()
    expected = {
        "inAnotB": sorted([w for w in words_1 if w not in in_2], key=key),
        "inBnotA": sorted([w for w in words_2 if w not in in_1], key=key),
        "inAinB": sorted([w for w in words_1 if w in in_2], key=key),
        "words_1": sorted(words_1, key=key),
        "words_2": sorted(words_2, key=key),
    }
    with open(os.path.join(out, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f)


if __name__ == "__main__":
    main()
