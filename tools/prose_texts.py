"""English prose of several kinds for measuring dictionary coverage.

Every text comes from a package of Debian 12 (main), fetched with `apt-get
download` into tools/.cache and read from the .deb without installing it: a
.deb is an ar archive holding a data tarball. The R packages keep their texts
as R data (a lazy-load database: Rdata.rdx index, Rdata.rdb objects, each a
zlib-compressed, XDR-serialized vector), read here without R.

    /usr/bin/python3 tools/prose_texts.py --fetch    # fetch what is missing
    /usr/bin/python3 tools/prose_texts.py --list     # the sources and sizes
"""

import argparse
import glob
import gzip
import html.parser
import io
import os
import struct
import subprocess
import sys
import tarfile
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ecdict_package as pkg  # noqa: E402

DEB_PACKAGE = "r-cran-janeaustenr"
DATA_DIR = "usr/lib/R/site-library/janeaustenr/data/"


def fetch_deb(cache_dir=pkg.CACHE_DIR, package=DEB_PACKAGE, download=True):
    """Path of the package's .deb in cache_dir, downloaded when missing (or,
    without download, an error that says how to fetch it)."""
    os.makedirs(cache_dir, exist_ok=True)
    pattern = os.path.join(cache_dir, package + "_*.deb")
    found = sorted(glob.glob(pattern))
    if not found and not download:
        raise pkg.PackageError("no %s .deb in %s: run scripts/setup.sh (or %s --fetch)"
                               % (package, cache_dir, os.path.abspath(__file__)))
    if not found:
        subprocess.run(["apt-get", "download", package], cwd=cache_dir, check=True)
        found = sorted(glob.glob(pattern))
    if not found:
        raise pkg.PackageError("apt-get download %s gave no .deb" % package)
    return found[-1]


def ar_members(data):
    """name -> bytes of a Unix ar archive (the .deb container)."""
    if not data.startswith(b"!<arch>\n"):
        raise pkg.PackageError("not an ar archive")
    members = {}
    pos = 8
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        name = header[:16].decode("ascii").strip().rstrip("/")
        size = int(header[48:58].decode("ascii").strip())
        members[name] = data[pos + 60:pos + 60 + size]
        pos += 60 + size + (size & 1)
    return members


def deb_files(deb_path, prefix):
    """path -> bytes of the files under prefix in the .deb's data tarball."""
    with open(deb_path, "rb") as f:
        members = ar_members(f.read())
    name = next((n for n in members if n.startswith("data.tar")), None)
    if name is None:
        raise pkg.PackageError("no data tarball in " + deb_path)
    out = {}
    with tarfile.open(fileobj=io.BytesIO(members[name])) as tar:
        for info in tar:
            path = info.name.lstrip("./")
            if info.isfile() and path.startswith(prefix):
                out[path[len(prefix):]] = tar.extractfile(info).read()
    return out


class _RReader:
    """Reader of R's XDR serialization, for the few types the data uses."""

    NILVALUE, SYMSXP, LISTSXP, CHARSXP, LGLSXP, INTSXP, REALSXP, STRSXP, VECSXP = (
        254, 1, 2, 9, 10, 13, 14, 16, 19)
    REFSXP = 255

    def __init__(self, data):
        if data[:2] != b"X\n":
            raise pkg.PackageError("not an XDR R serialization")
        self.data = data
        self.pos = 2
        self.refs = []
        version = self.int()
        self.int()  # writer's R version
        self.int()  # minimal reader version
        if version == 3:
            length = self.int()  # native encoding name
            self.pos += length

    def int(self):
        value = struct.unpack_from(">i", self.data, self.pos)[0]
        self.pos += 4
        return value

    def item(self):
        flags = self.int()
        kind = flags & 0xFF
        has_attr = flags & (1 << 9)
        has_tag = flags & (1 << 10)
        if kind == self.NILVALUE:
            return None
        if kind == self.REFSXP:
            return self.refs[(flags >> 8) - 1]
        if kind == self.SYMSXP:
            name = self.item()
            self.refs.append(name)
            return name
        if kind == self.LISTSXP:
            if has_attr:
                self.item()  # a pairlist cell's own attributes are not needed
            tag = self.item() if has_tag else None
            head = self.item()
            tail = self.item()
            return [(tag, head)] + (tail or [])
        if kind == self.CHARSXP:
            length = self.int()
            if length < 0:
                return None
            text = self.data[self.pos:self.pos + length].decode("utf-8", "replace")
            self.pos += length
            return text
        if kind in (self.LGLSXP, self.INTSXP):
            n = self.int()
            values = list(struct.unpack_from(">%di" % n, self.data, self.pos))
            self.pos += 4 * n
        elif kind == self.REALSXP:
            n = self.int()
            values = list(struct.unpack_from(">%dd" % n, self.data, self.pos))
            self.pos += 8 * n
        elif kind in (self.STRSXP, self.VECSXP):
            n = self.int()
            values = [self.item() for _ in range(n)]
        else:
            raise pkg.PackageError("unsupported R type %d" % kind)
        attributes = dict(self.item() or []) if has_attr else {}
        return _RValue(values, attributes)


class _RValue(list):
    def __init__(self, values, attributes):
        super().__init__(values)
        self.attributes = attributes


def _unserialize(data):
    return _RReader(data).item()


def r_data(deb_path, data_dir):
    """name -> value of each object in an R package's data folder."""
    files = deb_files(deb_path, data_dir)
    # The index is a gzip file holding a plain serialization.
    index = _unserialize(gzip.decompress(files["Rdata.rdx"]))
    parts = dict(zip(index.attributes["names"], index))
    variables = parts["variables"]
    rdb = files["Rdata.rdb"]
    values = {}
    for name, where in zip(variables.attributes["names"], variables):
        offset, length = where
        chunk = rdb[offset:offset + length]
        values[name] = _unserialize(zlib.decompress(chunk[4:]))
    return values


def _lines(vector):
    return "\n".join(line or "" for line in vector)


def austen_novels(deb_path=None):
    """name -> text of each novel, lines joined with line feeds."""
    values = r_data(deb_path or fetch_deb(), DATA_DIR)
    return {name: _lines(lines) for name, lines in values.items()}


def _moby_dick(deb_path):
    return _lines(r_data(deb_path, "usr/lib/R/site-library/tokenizers/data/")["mobydick"])


def _harvard_sentences(deb_path):
    return _lines(r_data(deb_path, "usr/lib/R/site-library/stringr/data/")["sentences"])


def reuters_bodies(files):
    """The article texts of Reuters XML files (path -> bytes): the BODY of
    each Reuters-21578 article, the paragraphs of an RCV1 newsitem's text;
    not titles, datelines or topic codes."""
    bodies = []
    for path, data in sorted(files.items()):
        if not path.endswith(".xml"):
            continue
        root = ElementTree.fromstring(data)
        bodies.extend(body.text for body in root.iter("BODY") if body.text)
        for text in root.iter("text"):
            bodies.append("\n".join("".join(p.itertext()) for p in text.iter("p")))
    return "\n\n".join(bodies)


def _reuters(deb_path):
    return reuters_bodies(deb_files(deb_path, "usr/lib/R/site-library/tm/texts/"))


class _ParagraphText(html.parser.HTMLParser):
    """The text of an HTML page's paragraphs (elements of class "para" and
    <p>), without what is code or commands: pre, code, kbd, samp, tt, and
    script and style anywhere."""

    CODE = frozenset(("pre", "code", "kbd", "samp", "tt", "script", "style"))
    # Tags that part words: block elements and line breaks.
    BREAKS = frozenset(("address", "article", "blockquote", "br", "dd", "div", "dl", "dt",
                        "figcaption", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "li", "ol", "p",
                        "pre", "section", "table", "td", "th", "tr", "ul"))
    # Elements that never have an end tag: they must not count as open.
    EMPTY = frozenset(("area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                       "source", "track", "wbr"))

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []  # (tag, starts a paragraph, is code)
        self.paragraphs = 0
        self.code = 0
        self.out = []

    def handle_starttag(self, tag, attrs):
        if tag in self.BREAKS and self.paragraphs:
            self.out.append("\n")
        if tag in self.EMPTY:
            return
        classes = (dict(attrs).get("class") or "").split()
        para = tag == "p" or "para" in classes
        code = tag in self.CODE
        self.open.append((tag, para, code))
        self.paragraphs += para
        self.code += code

    def handle_startendtag(self, tag, attrs):
        if tag in self.BREAKS and self.paragraphs:
            self.out.append("\n")

    def handle_endtag(self, tag):
        if tag in self.BREAKS and self.paragraphs:
            self.out.append("\n")
        # Close up to the matching start tag; a stray end tag closes nothing.
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i][0] == tag:
                for _, para, code in self.open[i:]:
                    self.paragraphs -= para
                    self.code -= code
                    if para:
                        self.out.append("\n\n")
                del self.open[i:]
                return

    def handle_data(self, data):
        if self.paragraphs and not self.code:
            self.out.append(data)


def paragraph_text(page):
    parser = _ParagraphText()
    parser.feed(page)
    parser.close()
    return "".join(parser.out)


def _debian_handbook(deb_path):
    files = deb_files(deb_path, "usr/share/doc/debian-handbook/html/en-US/")
    return "\n".join(paragraph_text(data.decode("utf-8"))
                     for path, data in sorted(files.items()) if path.endswith(".html"))


def _gzip_texts(deb_path, folder, names):
    files = deb_files(deb_path, folder)
    return "\n\n".join(gzip.decompress(files[name]).decode("utf-8") for name in names)


def _developers_reference(deb_path):
    return _gzip_texts(deb_path, "usr/share/developers-reference/",
                       ["developers-reference.txt.gz"])


def _debian_history(deb_path):
    return _gzip_texts(deb_path, "usr/share/doc/debian-history/docs/",
                       ["project-history.en.txt.gz"])


def _doc_debian(deb_path):
    return _gzip_texts(deb_path, "usr/share/doc/debian/",
                       ["constitution.txt.gz", "social-contract.txt.gz", "debian-manifesto.gz",
                        "bug-reporting.txt.gz"])


# Files of the fortune database that are not running text: pictures drawn
# in characters, and a log of chat lines under nicknames.
FORTUNE_FILES_LEFT_OUT = frozenset(("art", "ascii-art", "knghtbrd"))


def fortune_text(files):
    """The sayings of fortune database files (name -> bytes; the .dat
    indexes and .u8 links are skipped), the "%" lines between them dropped."""
    sayings = []
    for name, data in sorted(files.items()):
        if "." in name or "/" in name or name in FORTUNE_FILES_LEFT_OUT:
            continue
        text = data.decode("utf-8", "replace")
        sayings.extend(line for line in text.splitlines() if line.strip() != "%")
    return "\n".join(sayings)


def _fortunes(deb_path):
    return fortune_text(deb_files(deb_path, "usr/share/games/fortunes/"))


def _austen(deb_path):
    return "\n\n".join(text for _, text in sorted(austen_novels(deb_path).items()))


# The measuring texts: (name, Debian package, what it is, reader). Each
# package is one source and, in the sample's figure, weighs as much as any
# other, so that six long novels do not drown out the news or the manuals.
SOURCES = (
    ("austen", "r-cran-janeaustenr", "Jane Austen's six novels", _austen),
    ("moby-dick", "r-cran-tokenizers", "Herman Melville, Moby-Dick", _moby_dick),
    ("reuters", "r-cran-tm", "Reuters news articles (Reuters-21578 and RCV1 samples)", _reuters),
    ("sentences", "r-cran-stringr", "the Harvard sentences", _harvard_sentences),
    ("fortunes", "fortunes", "sayings, quotations and jokes of fortune(6)", _fortunes),
    ("debian-handbook", "debian-handbook",
     "The Debian Administrator's Handbook (en-US), its paragraphs without code", _debian_handbook),
    ("developers-reference", "developers-reference", "Debian Developer's Reference",
     _developers_reference),
    ("debian-history", "debian-history", "A Brief History of Debian", _debian_history),
    ("doc-debian", "doc-debian",
     "Debian's constitution, social contract, manifesto and bug-reporting guide", _doc_debian),
)


def fetch_all(cache_dir=pkg.CACHE_DIR, download=True):
    """package -> .deb path for every source, downloading what is missing."""
    return {package: fetch_deb(cache_dir, package, download) for _, package, _, _ in SOURCES}


def prose_sources(cache_dir=pkg.CACHE_DIR, download=True):
    """name -> text of every source."""
    debs = fetch_all(cache_dir, download)
    return {name: read(debs[package]) for name, package, _, read in SOURCES}


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--fetch", action="store_true", help="download the missing .deb files")
    ap.add_argument("--list", action="store_true", help="print each source's package and size")
    ap.add_argument("--cache", default=pkg.CACHE_DIR, help="folder of the .deb files")
    args = ap.parse_args(argv)
    if args.fetch:
        fetch_all(args.cache)
    if args.list:
        debs = fetch_all(args.cache)
        for name, package, what, read in SOURCES:
            print("%-22s %-52s %8d words  %s" % (
                name, os.path.basename(debs[package]), len(read(debs[package]).split()), what))
    return 0


if __name__ == "__main__":
    sys.exit(main())
