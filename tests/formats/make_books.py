#!/usr/bin/python3
"""Writes the EPUB cases into the folder given as argument.

Books that a real tool would write come from writers that are not ours:
python3-ebooklib (EPUB 3, with and without a navigation document) and
pandoc (EPUB 2 with only an NCX, and EPUB 3). The damaged and hostile books
are put together with Python's zipfile from parts written here, each to show
one fault. For every book that must read, NAME.expected holds its lines
(UTF-8, one a line).
"""
import os
import random
import subprocess
import sys
import zipfile

from ebooklib import epub

OUT = sys.argv[1]

CONTAINER = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles><rootfile full-path="%s" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')


def expect(name, lines):
    with open(os.path.join(OUT, name + ".expected"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def ebooklib_book(name, chapters, spine_of, nav=True):
    """chapters: (file name, body HTML) in manifest order; spine_of picks
    the spine from the items (the navigation document is "nav")."""
    book = epub.EpubBook()
    book.set_identifier("lexmora-" + name)
    book.set_title("Title of " + name)
    book.set_language("en")
    items = []
    for i, (file_name, body) in enumerate(chapters):
        item = epub.EpubHtml(title="Heading %d" % i, file_name=file_name, lang="en")
        item.content = body
        book.add_item(item)
        items.append(item)
    book.toc = tuple(items)
    ncx = epub.EpubNcx()
    book.add_item(ncx)
    if nav:
        book.add_item(epub.EpubNav())
    book.spine = spine_of(items, ncx)
    epub.write_epub(os.path.join(OUT, name), book, {})


def ebooklib_books():
    one = ("<h1>Chapter One</h1>"
           "<p>Fish &amp; chips, caf&#233; <b>bold</b><i>ly</i> said.</p>"
           "<ul><li>first item</li><li>second <em>item</em></li></ul>"
           "<table><tr><th>word</th><th>meaning</th></tr>"
           "<tr><td>apple</td><td>a fruit</td></tr></table>"
           "<script>var hidden = 'script words';</script>"
           "<style>p { color: red; }</style>")
    two = ("<h2>Chapter Two</h2>"
           "<blockquote><p>Quoted   words\n spread out</p></blockquote>"
           "<div>outer text<div>inner text</div>tail text</div>"
           "<p>line one<br/>line two</p>"
           "<ol><li>step <a href='#x'>linked</a></li></ol>")
    three = ("<h3>Chapter Three</h3>"
             "<pre>code line one\n  code line two</pre>"
             "<dl><dt>term</dt><dd>definition</dd></dl>"
             "<p>   </p><p>last words</p>")
    chapters = [("one.xhtml", one), ("two.xhtml", two), ("three.xhtml", three)]
    lines_one = ["Chapter One", "Fish & chips, caf\u00e9 boldly said.", "first item",
                 "second item", "word", "meaning", "apple", "a fruit"]
    lines_two = ["Chapter Two", "Quoted words spread out", "outer text", "inner text",
                 "tail text", "line one", "line two", "step linked"]
    lines_three = ["Chapter Three", "code line one", "code line two", "term", "definition",
                   "last words"]
    # Spine order differs from manifest order, the navigation document first.
    ebooklib_book("order.epub", chapters, lambda c, ncx: ["nav", c[2], c[0], c[1]])
    expect("order.epub", lines_three + lines_one + lines_two)
    # No navigation document; the NCX listed in the spine.
    ebooklib_book("ncx_in_spine.epub", chapters, lambda c, ncx: [ncx, c[1], c[0]], nav=False)
    expect("ncx_in_spine.epub", lines_two + lines_one)

    # A book of several megabytes and hundreds of chapters.
    rng = random.Random(11)
    vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz")
                          for _ in range(rng.randint(2, 11))) for _ in range(20000)]
    chapters = []
    expected = []
    for c in range(400):
        paragraphs = []
        for p in range(40):
            words = " ".join(rng.choice(vocabulary) for _ in range(rng.randint(20, 60)))
            paragraphs.append(words.capitalize() + ".")
        chapters.append(("ch%03d.xhtml" % c,
                         "<h1>Part %d</h1>" % c + "".join("<p>%s</p>" % p for p in paragraphs)))
        expected += ["Part %d" % c] + paragraphs
    ebooklib_book("big.epub", chapters, lambda c, ncx: ["nav"] + c)
    expect("big.epub", expected)


MARKDOWN = """---
title: A Small Book
author: Some Writer
---

# The First Chapter

A paragraph with *emphasis*, **strength** and "quotes".

- apples
- pears

| English | Chinese |
|---------|---------|
| book    | 书      |

# The Second Chapter

Closing paragraph.
"""


def pandoc_books():
    source = os.path.join(OUT, "book.md")
    with open(source, "w", encoding="utf-8") as f:
        f.write(MARKDOWN)
    chapters = ["The First Chapter", "A paragraph with emphasis, strength and \u201cquotes\u201d.",
                "apples", "pears", "English", "Chinese", "book", "\u4e66",
                "The Second Chapter", "Closing paragraph."]
    for version in ("epub2", "epub3"):
        name = "pandoc_%s.epub" % version
        subprocess.run(["pandoc", source, "-t", version, "-o", os.path.join(OUT, name)],
                       check=True)
        # The title page is part of the spine.
        expect(name, ["A Small Book", "Some Writer"] + chapters)
    os.remove(source)


def chapter(body, head="<title>c</title>", prolog='<?xml version="1.0" encoding="UTF-8"?>\n'):
    return (prolog + '<html xmlns="http://www.w3.org/1999/xhtml"><head>%s</head>'
            '<body>%s</body></html>' % (head, body)).encode("utf-8")


def zip_book(name, parts, manifest=None, spine=None, opf_path="OEBPS/content.opf",
             container_path=None, mimetype=b"application/epub+zip", opf=None, extra=None):
    """parts: archive name -> bytes (chapters under OEBPS/ unless named
    otherwise). manifest: (id, href, media type, properties); spine: ids."""
    with zipfile.ZipFile(os.path.join(OUT, name), "w", zipfile.ZIP_DEFLATED) as z:
        if mimetype is not None:
            z.writestr(zipfile.ZipInfo("mimetype"), mimetype, zipfile.ZIP_STORED)
        if container_path is not False:
            z.writestr("META-INF/container.xml", CONTAINER % (container_path or opf_path))
        if opf is None and manifest is not None:
            items = "".join('<item id="%s" href="%s" media-type="%s"%s/>' %
                            (i, h, m, ' properties="%s"' % p if p else "")
                            for i, h, m, p in manifest)
            refs = "".join('<itemref idref="%s"/>' % i for i in spine)
            opf = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                   '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
                   'unique-identifier="id"><metadata/><manifest>%s</manifest>'
                   '<spine>%s</spine></package>' % (items, refs))
        if opf is not None:
            z.writestr(opf_path, opf)
        for part_name, data in parts.items():
            z.writestr(part_name, data)
        for part_name, data in (extra or {}).items():
            z.writestr(part_name, data)


XHTML = "application/xhtml+xml"


def one_chapter(name, data, href="c.xhtml", **kw):
    zip_book(name, {"OEBPS/" + href: data}, [("c", href, XHTML, None)], ["c"], **kw)


def hostile_books():
    one_chapter("plain.epub", chapter("<p>plain words</p>"))
    expect("plain.epub", ["plain words"])
    # A document that leaves the archive, by ".." or by another scheme, and
    # a package document that does.
    zip_book("leaving.epub", {"OEBPS/c.xhtml": chapter("<p>in</p>")},
             [("c", "c.xhtml", XHTML, None), ("out", "../../outside.xhtml", XHTML, None)],
             ["c", "out"])
    zip_book("remote.epub", {}, [("c", "file:///etc/passwd", XHTML, None)], ["c"])
    zip_book("leaving_package.epub", {}, container_path="../content.opf", opf="<package/>",
             opf_path="content.opf")
    # Encrypted (DRM) chapters; obfuscated fonts alone change nothing.
    encryption = ('<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" '
                  'xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData>'
                  '<enc:EncryptionMethod Algorithm="%s"/><enc:CipherData>'
                  '<enc:CipherReference URI="%s"/></enc:CipherData></enc:EncryptedData>'
                  '</encryption>')
    one_chapter("encrypted.epub", random.Random(3).randbytes(2000), extra={
        "META-INF/encryption.xml": encryption % ("http://www.w3.org/2001/04/xmlenc#aes128-cbc",
                                                 "OEBPS/c.xhtml")})
    one_chapter("obfuscated_font.epub", chapter("<p>readable words</p>"), extra={
        "META-INF/encryption.xml": encryption % ("http://www.idpf.org/2008/embedding",
                                                 "OEBPS/font.otf"),
        "OEBPS/font.otf": random.Random(4).randbytes(500)})
    expect("obfuscated_font.epub", ["readable words"])
    # Entities: a billion laughs, and one wide entity used many times.
    laughs = "".join('<!ENTITY l%d "%s">' % (i + 1, "&l%d;" % i * 10) for i in range(9))
    one_chapter("laughs.epub", chapter(
        "<p>&l9;</p>", prolog='<?xml version="1.0"?>\n<!DOCTYPE html [<!ENTITY l0 "lol">%s]>\n'
        % laughs))
    one_chapter("wide_entity.epub", chapter(
        "<p>%s</p>" % ("&w;" * 20000),
        prolog='<?xml version="1.0"?>\n<!DOCTYPE html [<!ENTITY w "%s">]>\n' % ("wide " * 800)))
    # Entities in the package document too.
    zip_book("entity_package.epub", {"OEBPS/c.xhtml": chapter("<p>x</p>")}, opf=(
        '<?xml version="1.0"?>\n<!DOCTYPE package [<!ENTITY c "c.xhtml">]>\n'
        '<package xmlns="http://www.idpf.org/2007/opf"><manifest>'
        '<item id="c" href="&c;" media-type="%s"/></manifest><spine><itemref idref="c"/>'
        '</spine></package>' % XHTML))
    # A zip bomb: 300 MB of blanks in one paragraph, a few hundred KB packed.
    with zipfile.ZipFile(os.path.join(OUT, "bomb.epub"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("META-INF/container.xml", CONTAINER % "content.opf")
        z.writestr("content.opf", '<package xmlns="http://www.idpf.org/2007/opf"><manifest>'
                   '<item id="c" href="c.xhtml" media-type="%s"/></manifest>'
                   '<spine><itemref idref="c"/></spine></package>' % XHTML)
        with z.open("c.xhtml", "w", force_zip64=True) as f:
            f.write(b"<html><body><p>")
            block = b" " * (1 << 20)
            for _ in range(300):
                f.write(block)
            f.write(b"</p></body></html>")
    # Entities that XHTML's DTD declares (read by the HTML parser), and tag
    # soup that is no XML at all.
    one_chapter("dtd_entities.epub", chapter(
        "<p>long&mdash;dash&nbsp;here &amp; there</p>",
        prolog='<?xml version="1.0"?>\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" '
        '"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">\n'))
    expect("dtd_entities.epub", ["long\u2014dash\u00a0here & there"])
    one_chapter("tag_soup.epub", b"<html><body><p>first & second<p>third<br>fourth</body>")
    expect("tag_soup.epub", ["first & second", "third", "fourth"])
    # What XML reads right and an HTML parser would not: empty elements in
    # the head.
    one_chapter("self_closing.epub", chapter("<p>after an empty head</p><a id='x'/><p>next</p>",
                                             head='<title/><script src="x.js"/>'))
    expect("self_closing.epub", ["after an empty head", "next"])
    # A chapter in GBK that says so.
    one_chapter("gbk_chapter.epub", ('<?xml version="1.0" encoding="GBK"?>\n'
                                     '<html xmlns="http://www.w3.org/1999/xhtml"><body>'
                                     '<p>\u5b66\u4e60 study \u82f1\u8bed</p></body></html>')
                .encode("gbk"))
    expect("gbk_chapter.epub", ["\u5b66\u4e60 study \u82f1\u8bed"])
    # Damage: a spine document missing, an id the manifest lacks, a package
    # that is no XML.
    zip_book("missing.epub", {}, [("c", "c.xhtml", XHTML, None)], ["c"])
    zip_book("unknown_id.epub", {"OEBPS/c.xhtml": chapter("<p>x</p>")},
             [("c", "c.xhtml", XHTML, None)], ["c", "nothing"])
    zip_book("broken_package.epub", {}, opf="<package><manifest>")
    # Not a book: another mimetype, no container, no archive at all.
    one_chapter("odt.epub", chapter("<p>x</p>"), mimetype=b"application/vnd.oasis.opendocument.text")
    one_chapter("no_container.epub", chapter("<p>x</p>"), container_path=False)
    with open(os.path.join(OUT, "text.epub"), "wb") as f:
        f.write(b"This is plain text with an .epub name.\n")
    # Names with escapes and folders, a spine with an image that names its
    # stand-in, an image without one, and a chapter listed twice.
    zip_book("paths.epub", {
        "OEBPS/Text/Chapter 1.xhtml": chapter("<p>spaced name</p>"),
        "OEBPS/Text/c2.xhtml": chapter("<p>dotted path</p>"),
        "OEBPS/Text/stand_in.xhtml": chapter("<p>stand in</p>"),
        "OEBPS/cover.png": b"\x89PNG\r\n\x1a\n",
    }, [("a", "Text/Chapter%201.xhtml", XHTML, None),
        ("b", "Text/../Text/./c2.xhtml#frag", XHTML, None),
        ("s", "Text/stand_in.xhtml", XHTML, None),
        ("img", "cover.png", "image/png", None),
        ("nav", "Text/c2.xhtml", XHTML, "scripted nav")],
        ["img", "a", "b", "a", "nav"])
    # The image with a fallback: patch the manifest.
    path = os.path.join(OUT, "paths.epub")
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["OEBPS/content.opf"] = parts["OEBPS/content.opf"].replace(
        b'<itemref idref="img"/>', b'<itemref idref="img"/><itemref idref="img2"/>').replace(
        b'</manifest>', b'<item id="img2" href="cover.png" media-type="image/png" '
        b'fallback="s"/></manifest>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)
    expect("paths.epub", ["stand in", "spaced name", "dotted path", "spaced name"])


ebooklib_books()
pandoc_books()
hostile_books()
