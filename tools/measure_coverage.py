#!/usr/bin/python3
"""Measure how much of running English prose the built-in dictionary covers.

    /usr/bin/python3 tools/measure_coverage.py [TEXT ...]

Without TEXT files it measures the Debian-packaged texts of prose_texts.py,
each package one source; with them, each file is a source. Each text goes
through the count's pipeline: lower case, word tokens (runs of a-z), the
default stop words, one-letter words dropped, the lemma map, the stop words
again. A running word is covered when a count shows a meaning for it: the
first row of data/Qt.dll for the word has its meaning stored as text, and a
phonetic or a meaning that is not empty (else the count says it is not
found). The share that also has a phonetic is printed beside it.

The sample's figure is the mean of the sources' figures: every source weighs
the same, whatever its length.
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
    """(words a count finds, words it finds with a phonetic) in Qt.dll.

    As the lookup does: the first row of a word decides; a meaning that is
    not text is not found; a phonetic is shown as SQLite's text of it (NULL
    as "None"); a row whose phonetic and meaning both show empty is not
    found.
    """
    con = sqlite3.connect("file:%s?mode=ro" % dict_path, uri=True)
    try:
        rows = con.execute("SELECT word, phonetic, typeof(meaning), meaning FROM englishwords "
                           "ORDER BY rowid").fetchall()
    finally:
        con.close()
    found, with_phonetic, seen = set(), set(), set()
    for word, phonetic, meaning_type, meaning in rows:
        if word in seen or not isinstance(word, str):
            continue
        seen.add(word)
        if meaning_type != "text":
            continue
        shown = "None" if phonetic is None else str(phonetic)
        if shown or meaning:
            found.add(word)
        if shown and meaning:
            with_phonetic.add(word)
    return found, with_phonetic


def coverage(words, known):
    counts = collections.Counter(words)
    total = sum(counts.values())
    covered = sum(n for w, n in counts.items() if w in known)
    missing = collections.Counter({w: n for w, n in counts.items() if w not in known})
    return total, covered, missing


def percent(part, whole):
    return 100.0 * part / max(whole, 1)


class Measure:
    """Coverage of each source, the pooled figure and the sample's."""

    def __init__(self, texts, lemma_map, found, with_phonetic, lemmatize=True):
        self.sources = {}  # name -> (running words, found, found with a phonetic)
        self.missing = collections.Counter()
        for name, text in sorted(texts.items()):
            words = counted_words(text, lemma_map, lemmatize=lemmatize)
            total, covered, missing = coverage(words, found)
            phonetic = coverage(words, with_phonetic)[1]
            self.sources[name] = (total, covered, phonetic)
            self.missing.update(missing)

    def pooled(self, column=1):
        return percent(sum(s[column] for s in self.sources.values()),
                       sum(s[0] for s in self.sources.values()))

    def sample(self, column=1):
        """The mean of the sources' figures."""
        figures = [percent(s[column], s[0]) for s in self.sources.values()]
        return sum(figures) / max(len(figures), 1)


def measure(texts, data_dir, lemmatize=True):
    lemma_map = load_lemma_map(os.path.join(data_dir, "lemma.en.r2a.csv"))
    found, with_phonetic = dictionary_words(os.path.join(data_dir, "Qt.dll"))
    return Measure(texts, lemma_map, found, with_phonetic, lemmatize)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("texts", nargs="*", help="UTF-8 text files (default: the Debian texts)")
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

        texts = prose_texts.prose_sources()

    lemma_map = load_lemma_map(os.path.join(args.data, "lemma.en.r2a.csv"))
    found, with_phonetic = dictionary_words(os.path.join(args.data, "Qt.dll"))
    print("covered: a meaning shown (and with a phonetic too)")
    for lemmatize in (True, False):
        print("lemmatization %s" % ("on" if lemmatize else "off"))
        result = Measure(texts, lemma_map, found, with_phonetic, lemmatize)
        for name, (total, covered, phonetic) in result.sources.items():
            print("  %-22s %9d running words  %6.2f%% covered (%6.2f%%)" % (
                name, total, percent(covered, total), percent(phonetic, total)))
        print("  %-22s %9d running words  %6.2f%% covered (%6.2f%%), %d distinct uncovered" % (
            "all, pooled", sum(s[0] for s in result.sources.values()), result.pooled(),
            result.pooled(2), len(result.missing)))
        print("  %-22s %9s                %6.2f%% covered (%6.2f%%)" % (
            "sample, mean", "", result.sample(), result.sample(2)))
        if args.missing:
            print("  most frequent uncovered: " + ", ".join(
                "%s %d" % item for item in result.missing.most_common(args.missing)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
