#!/usr/bin/python3
"""Turns the books that tests/formats/make_books.py wrote into seeds for
fuzz_epub_text, in each of its three modes: the archive (mode 0), its
container, package and spine documents cut apart (mode 1), and each
chapter alone (mode 2); and each web page that make_pages.py wrote, when
its folder is given, as a document of mode 2.
Usage: epub_seeds.py BOOKS_FOLDER SEEDS_FOLDER [PAGES_FOLDER]
"""
import os
import sys
import zipfile

books, seeds = sys.argv[1], sys.argv[2]
os.makedirs(seeds, exist_ok=True)
for name in sorted(os.listdir(books)):
    path = os.path.join(books, name)
    if not name.endswith(".epub") or os.path.getsize(path) > 60000:
        continue
    with open(path, "rb") as f:
        data = f.read()
    with open(os.path.join(seeds, name + ".0"), "wb") as f:
        f.write(b"\x00" + data)
    try:
        with zipfile.ZipFile(path) as z:
            names = z.namelist()
            chapters = [n for n in names if n.endswith(".xhtml")]
            opf = [n for n in names if n.endswith(".opf")]
            if "META-INF/container.xml" not in names or not opf:
                continue
            parts = [z.read("META-INF/container.xml").replace(opf[0].encode(), b"OEBPS/content.opf"),
                     z.read(opf[0])]
            for i, chapter in enumerate(chapters):
                parts[1] = parts[1].replace(os.path.basename(chapter).encode(), b"c%d.xhtml" % i)
                parts.append(z.read(chapter))
                with open(os.path.join(seeds, "%s.%d.2" % (name, i)), "wb") as f:
                    f.write(b"\x02" + z.read(chapter))
    except zipfile.BadZipFile:
        continue
    with open(os.path.join(seeds, name + ".1"), "wb") as f:
        f.write(b"\x01" + b"\n--\n".join(parts))

if len(sys.argv) > 3:
    pages = sys.argv[3]
    for name in sorted(os.listdir(pages)):
        path = os.path.join(pages, name)
        if name.endswith(".expected") or os.path.getsize(path) > 60000:
            continue
        with open(path, "rb") as f:
            data = f.read()
        with open(os.path.join(seeds, name + ".2"), "wb") as f:
            f.write(b"\x02" + data)
