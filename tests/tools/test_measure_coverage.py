"""The coverage measure counts running words the way a count does."""

import os
import sqlite3
import tempfile
import unittest

import fixture  # noqa: F401  (puts tools/ on the path)

import measure_coverage as mc
import prose_texts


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


class DictionaryWordsTest(unittest.TestCase):
    def test_found_as_the_lookup_finds(self):
        rows = [
            ("go", "gəʊ", "v. 去"),
            ("went", "", "go的过去式"),  # shown without a phonetic
            ("ipa", "aɪ", ""),  # a phonetic alone is shown too
            ("blank", "", ""),  # nothing to show: not found
            ("number", "n", 5),  # a meaning that is not text: not found
            ("null", None, "空"),  # NULL phonetic is shown as "None"
            ("twice", "", ""),  # the first row decides
            ("twice", "tw", "两次"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Qt.dll")
            con = sqlite3.connect(path)
            con.execute("CREATE TABLE englishwords (word TEXT, phonetic TEXT, meaning)")
            con.executemany("INSERT INTO englishwords VALUES (?, ?, ?)", rows)
            con.commit()
            con.close()
            found, with_phonetic = mc.dictionary_words(path)
        self.assertEqual(found, {"go", "went", "ipa", "null"})
        self.assertEqual(with_phonetic, {"go", "null"})


class MeasureTest(unittest.TestCase):
    def test_sample_weighs_each_source_the_same(self):
        texts = {"long": "cat cat cat cat cat cat dog zorp", "short": "dog zorp"}
        found = {"cat", "dog"}
        result = mc.Measure(texts, {}, found, {"cat"})
        self.assertEqual(result.sources, {"long": (8, 7, 6), "short": (2, 1, 0)})
        self.assertAlmostEqual(result.pooled(), 80.0)
        self.assertAlmostEqual(result.sample(), (87.5 + 50.0) / 2)
        self.assertAlmostEqual(result.sample(2), (75.0 + 0.0) / 2)
        self.assertEqual(dict(result.missing), {"zorp": 2})


class ProseReadersTest(unittest.TestCase):
    def test_paragraph_text(self):
        page = (
            "<html><head><title>Skip me</title><style>p { x }</style></head><body>"
            "<ul class='docnav'><li>Prev</li></ul>"
            "<div class=\"para\">Run <code class=\"command\">apt-get</code> to fetch &amp; "
            "install<br>packages.<div class='para'>Nested <em>prose</em>.</div> Tail.</div>"
            "<pre class='screen'>$ not prose</pre>"
            "<p>Second <kbd>ls</kbd> paragraph</p>"
            "<div>Outside</div></body></html>")
        words = prose_texts.paragraph_text(page).split()
        self.assertEqual(words, ["Run", "to", "fetch", "&", "install", "packages.", "Nested",
                                 "prose.", "Tail.", "Second", "paragraph"])

    def test_fortune_text(self):
        files = {
            "wisdom": b"A penny saved.\n%\nIs a penny earned.\n%\n",
            "wisdom.dat": b"\x00\x00\x00\x02binary index",
            "wisdom.u8": b"link",
            "art": b"  /\\_/\\ \n ( o.o )\n%\n",
            "knghtbrd": b"<nick> chat line\n%\n",
            "zippy": b"Are we having fun yet?\n%\n",
        }
        self.assertEqual(prose_texts.fortune_text(files),
                         "A penny saved.\nIs a penny earned.\nAre we having fun yet?")

    def test_reuters_bodies(self):
        articles = (
            '<?xml version="1.0"?>\n<LEWIS><REUTERS NEWID="1"><DATE>26-FEB-1987</DATE>'
            "<TEXT><TITLE>OIL CUTS</TITLE><DATELINE>NEW YORK -</DATELINE>"
            "<BODY>Prices fell &quot;sharply&quot; &lt;today&gt;.\n Reuter</BODY></TEXT></REUTERS>"
            '<REUTERS NEWID="2"><TEXT><BODY>Second article.</BODY></TEXT></REUTERS>'
            "</LEWIS>").encode("ascii")
        no_body = b'<?xml version="1.0"?>\n<REUTERS><TEXT><TITLE>ONLY A TITLE</TITLE></TEXT></REUTERS>'
        newsitem = (
            '<?xml version="1.0" encoding="iso-8859-1" ?>\n<newsitem><title>USA: Up.</title>'
            "<headline>Up.</headline><text><p>Shares rose \xe9l\xe8ve.</p><p>Then <b>fell</b>.</p>"
            "</text><metadata><codes><code code='C15'/></codes></metadata></newsitem>"
        ).encode("latin-1")
        files = {"crude/reut-00002.xml": articles, "acq/reut-00001.xml": no_body,
                 "rcv1_2330.xml": newsitem, "crude/README": b"not an article"}
        self.assertEqual(prose_texts.reuters_bodies(files).split("\n\n"),
                         ["Prices fell \"sharply\" <today>.\n Reuter", "Second article.",
                          "Shares rose \xe9l\xe8ve.\nThen fell."])

if __name__ == "__main__":
    unittest.main()
