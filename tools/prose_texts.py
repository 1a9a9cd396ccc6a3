"""Long English prose for measuring dictionary coverage, available offline.

The six novels of Jane Austen (public domain) ship in Debian's package
r-cran-janeaustenr as R data. The .deb is fetched with `apt-get download`
into tools/.cache and its data read without R: a .deb is an ar archive, the
data a tarball, and the novels an R lazy-load database (Rdata.rdx index,
Rdata.rdb objects), each novel a zlib-compressed, XDR-serialized character
vector of lines.
"""

import glob
import gzip
import io
import os
import struct
import subprocess
import tarfile
import zlib

import ecdict_package as pkg

DEB_PACKAGE = "r-cran-janeaustenr"
DATA_DIR = "usr/lib/R/site-library/janeaustenr/data/"


def fetch_deb(cache_dir=pkg.CACHE_DIR):
    os.makedirs(cache_dir, exist_ok=True)
    found = sorted(glob.glob(os.path.join(cache_dir, DEB_PACKAGE + "_*.deb")))
    if not found:
        subprocess.run(["apt-get", "download", DEB_PACKAGE], cwd=cache_dir, check=True)
        found = sorted(glob.glob(os.path.join(cache_dir, DEB_PACKAGE + "_*.deb")))
    if not found:
        raise pkg.PackageError("apt-get download %s gave no .deb" % DEB_PACKAGE)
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


def austen_novels(deb_path=None):
    """name -> text of each novel, lines joined with line feeds."""
    files = deb_files(deb_path or fetch_deb(), DATA_DIR)
    # The index is a gzip file holding a plain serialization.
    index = _unserialize(gzip.decompress(files["Rdata.rdx"]))
    parts = dict(zip(index.attributes["names"], index))
    variables = parts["variables"]
    rdb = files["Rdata.rdb"]
    novels = {}
    for name, where in zip(variables.attributes["names"], variables):
        offset, length = where
        chunk = rdb[offset:offset + length]
        lines = _unserialize(zlib.decompress(chunk[4:]))
        novels[name] = "\n".join(line or "" for line in lines)
    return novels

