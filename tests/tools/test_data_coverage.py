"""The shipped dictionary covers running English prose that we did not write.

The texts are Debian packages (tools/prose_texts.py) that scripts/setup.sh
fetches into tools/.cache; this test reads them from there and downloads
nothing.
"""

import os
import unittest

import fixture  # noqa: F401  (puts tools/ on the path)

import ecdict_package as pkg
import measure_coverage as mc
import prose_texts

DATA = os.path.join(pkg.REPO_DIR, "data")

# Of the sample (every source weighing the same), the running words that a
# count shows a meaning for.
MIN_SAMPLE_COVERAGE = 98.0

# Running words (lemmatization on) that each source gave when the threshold
# was set: a reader that loses most of its text, or picks up markup, shows
# here before it moves the figure.
RUNNING_WORDS = {
    "austen": 635_906,
    "moby-dick": 187_017,
    "reuters": 11_526,
    "sentences": 4_587,
    "fortunes": 333_651,
    "debian-handbook": 130_492,
    "developers-reference": 40_915,
    "debian-history": 8_366,
    "doc-debian": 8_729,
}


class DataCoverageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.texts = prose_texts.prose_sources(download=False)

    def test_sources_read_whole(self):
        lemma_map = mc.load_lemma_map(os.path.join(DATA, "lemma.en.r2a.csv"))
        self.assertEqual(sorted(self.texts), sorted(RUNNING_WORDS))
        for name, expected in RUNNING_WORDS.items():
            with self.subTest(source=name):
                words = len(mc.counted_words(self.texts[name], lemma_map))
                # Another Debian 12 point release of a package may move it a little.
                self.assertGreater(words, expected * 0.95)
                self.assertLess(words, expected * 1.05)

    def test_sample_coverage(self):
        for lemmatize in (True, False):
            with self.subTest(lemmatize=lemmatize):
                result = mc.measure(self.texts, DATA, lemmatize)
                figures = ", ".join("%s %.2f%%" % (name, mc.percent(s[1], s[0]))
                                    for name, s in result.sources.items())
                self.assertGreaterEqual(result.sample(), MIN_SAMPLE_COVERAGE, figures)


if __name__ == "__main__":
    unittest.main()
