#!/usr/bin/python3
"""Measure how much of running English prose the built-in dictionary covers.

    /usr/bin/python3 tools/measure_coverage.py [TEXT ...]

Without TEXT files it measures the six novels of Jane Austen (see
prose_texts.py). Each text goes through the count's pipeline: lower case,
word tokens (runs of a-z), the default stop words, one-letter words dropped,
the lemma map, the stop words again. A running word is covered when
data/Qt.dll has a row for it with a non-empty phonetic and meaning.
"""

import argparse
import collections
import csv
import os
import re
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ecdict_package as pkg  # noqa: E402

DEFAULT_STOP_WORDS = "add stop words like the a and so on".split(" ")
TOKEN = re.compile(r"[a-z]+")


def tokens(text):
    return TOKEN.findall(text.lower())


def remove_stop_words(words, stop_words):
    return [w for w in words if w not in stop_words and len(w) > 1]


def load_lemma_map(path):
    with open(path, encoding="utf-8", newline="") as f:
        return {row["after_word"]: row["real_word"] for row in csv.DictReader(f)}


def counted_words(text, lemma_map, stop_words=DEFAULT_STOP_WORDS, lemmatize=True):
    words = remove_stop_words(tokens(text), set(stop_words))
    if lemmatize:
        words = remove_stop_words([lemma_map.get(w, w) for w in words], set(stop_words))
    return words


def dictionary_words(dict_path):
    """Words of the built-in dictionary that have a phonetic and a meaning."""
    con = sqlite3.connect("file:%s?mode=ro" % dict_path, uri=True)
    try:
        rows = con.execute("SELECT word, phonetic, meaning FROM englishwords").fetchall()
    finally:
        con.close()
    return {w for w, ph, mean in rows if ph and mean}


def coverage(words, known):
    counts = collections.Counter(words)
    total = sum(counts.values())
    covered = sum(n for w, n in counts.items() if w in known)
    missing = collections.Counter({w: n for w, n in counts.items() if w not in known})
    return total, covered, missing


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("texts", nargs="*", help="UTF-8 text files (default: the Austen novels)")
    ap.add_argument("--data", default=os.path.join(pkg.REPO_DIR, "data"), help="data folder")
    ap.add_argument("--missing", type=int, default=15, help="show this many uncovered words")
    args = ap.parse_args(argv)

    if args.texts:
        texts = {}
        for path in args.texts:
            with open(path, encoding="utf-8", errors="replace") as f:
                texts[os.path.basename(path)] = f.read()
    else:
        import prose_texts

        texts = prose_texts.austen_novels()

    lemma_map = load_lemma_map(os.path.join(args.data, "lemma.en.r2a.csv"))
    known = dictionary_words(os.path.join(args.data, "Qt.dll"))

    for lemmatize in (True, False):
        print("lemmatization %s" % ("on" if lemmatize else "off"))
        all_words = []
        for name, text in sorted(texts.items()):
            words = counted_words(text, lemma_map, lemmatize=lemmatize)
            all_words.extend(words)
            total, covered, _ = coverage(words, known)
            print("  %-20s %9d running words  %6.2f%% covered" % (
                name, total, 100.0 * covered / max(total, 1)))
        total, covered, missing = coverage(all_words, known)
        print("  %-20s %9d running words  %6.2f%% covered, %d distinct uncovered" % (
            "all", total, 100.0 * covered / max(total, 1), len(missing)))
        if args.missing:
            print("  most frequent uncovered: " + ", ".join(
                "%s %d" % item for item in missing.most_common(args.missing)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
