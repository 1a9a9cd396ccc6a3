"""The generated files committed in data/ keep the promises the program relies on."""

import csv
import os
import re
import sqlite3
import unittest

import fixture  # noqa: F401  (puts tools/ on the path)

import ecdict_package as pkg

DATA = os.path.join(pkg.REPO_DIR, "data")


class ShippedDataTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        path = os.path.join(DATA, "Qt.dll")
        cls.size = os.path.getsize(path)
        cls.con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)

    @classmethod
    def tearDownClass(cls):
        cls.con.close()

    def lookup(self, word):
        return self.con.execute("SELECT * FROM englishwords WHERE word = ?", (word,)).fetchone()

    def test_dictionary_size_and_keys(self):
        self.assertLessEqual(self.size, 25_000_000)
        bad = self.con.execute(
            "SELECT count(*) FROM englishwords WHERE word GLOB '*[^a-z]*' OR word = ''").fetchone()
        self.assertEqual(bad, (0,))
        literal = self.con.execute(
            "SELECT count(*) FROM englishwords WHERE instr(meaning, '\\n') > 0").fetchone()
        self.assertEqual(literal, (0,), "meanings still hold escaped line breaks")

    def test_words_of_ordinary_reading_are_found(self):
        for word in ("the", "god", "english", "mr", "american", "doesn", "didn", "wouldn",
                     "couldn", "go", "went", "child", "happy"):
            with self.subTest(word=word):
                row = self.lookup(word)
                self.assertIsNotNone(row)
                self.assertTrue(row[1] and row[2], row)

    def test_ranks(self):
        cases = [
            ("the", ("zk gk", 5, 1, 1)),
            ("an", ("", 0, 30, 0)),  # only a BNC rank
            ("god", ("zk gk cet4 ky", 4, 492, 2809)),
            ("do", ("zk gk", 5, 19, 18)),
        ]
        for word, expected in cases:
            with self.subTest(word=word):
                row = self.con.execute("SELECT tags, collins, bnc, frq FROM wordranks "
                                       "WHERE word = ?", (word,)).fetchone()
                self.assertEqual(row, expected)
        bad = self.con.execute(
            "SELECT count(*) FROM wordranks WHERE word GLOB '*[^a-z]*' OR word = ''").fetchone()
        self.assertEqual(bad, (0,))
        total = self.con.execute("SELECT count(*) FROM wordranks").fetchone()[0]
        self.assertGreater(total, 50000)

    def test_lemma_map(self):
        with open(os.path.join(DATA, "lemma.en.r2a.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
        mapping = {r["after_word"]: r["real_word"] for r in rows}
        self.assertEqual(len(mapping), len(rows))
        self.assertTrue(all(re.fullmatch("[a-z]+", w) for w in mapping))
        for form, lemma in (("went", "go"), ("took", "take"), ("cities", "city"), ("is", "be"),
                            ("are", "be"), ("had", "have"), ("children", "child"),
                            ("they", None), ("we", None), ("data", None), ("evening", None)):
            with self.subTest(form=form):
                self.assertEqual(mapping.get(form), lemma)

    def test_lemma_binary_is_made_from_the_shipped_csv(self):
        # The program ignores a ready-made table that does not match the CSV:
        # a stale one would cost every count the CSV parse again.
        import build_data
        with open(os.path.join(DATA, "lemma.en.r2a.csv"), "rb") as f:
            csv_bytes = f.read()
        with open(os.path.join(DATA, "lemma.en.r2a.bin"), "rb") as f:
            shipped = f.read()
        self.assertEqual(shipped, build_data.lemma_binary(csv_bytes))

    def test_ranks_binary_is_made_from_the_shipped_dictionary(self):
        # A table made from another Qt.dll is ignored by the program, which
        # then reads wordranks through SQLite for every profile.
        import build_data
        with open(os.path.join(DATA, "Qt.ranks.bin"), "rb") as f:
            shipped = f.read()
        self.assertEqual(shipped, build_data.ranks_binary(os.path.join(DATA, "Qt.dll")))


if __name__ == "__main__":
    unittest.main()
