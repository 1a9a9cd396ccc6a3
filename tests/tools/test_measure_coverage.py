"""The coverage measure counts running words the way a count does."""

import unittest

import fixture  # noqa: F401  (puts tools/ on the path)

import measure_coverage as mc


class CountedWordsTest(unittest.TestCase):
    def test_pipeline(self):
        # "isn" and "was" lemmatize to stop words, which the second pass drops.
        lemma_map = {"went": "go", "cats": "cat", "isn": "a", "was": "so"}
        text = "The cats WENT home; it isn't so. Café x-ray: the cat was 3rd"
        cases = [
            (True, ["cat", "go", "home", "it", "caf", "ray", "cat", "rd"]),
            (False, ["cats", "went", "home", "it", "isn", "caf", "ray", "cat", "was", "rd"]),
        ]
        for lemmatize, expected in cases:
            with self.subTest(lemmatize=lemmatize):
                self.assertEqual(mc.counted_words(text, lemma_map, lemmatize=lemmatize), expected)

    def test_coverage_counts_running_words(self):
        total, covered, missing = mc.coverage(["go", "go", "cat", "zorp"], {"go", "cat"})
        self.assertEqual((total, covered, dict(missing)), (4, 3, {"zorp": 1}))


if __name__ == "__main__":
    unittest.main()
