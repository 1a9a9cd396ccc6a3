#!/usr/bin/python3
"""Writes the zip-entry cases into the folder given as argument, with
Python's zipfile (and, for the one archive whose sizes lie, a patch of the
size fields it wrote). Each entry's true content is also written beside the
archive under the entry's name, for the test to compare with.

entries.zip
  big.txt      about 3 MB of words, deflated: many read buffers
  stored.bin   1 MiB of every byte value, stored
  empty.txt    no bytes
  lying.txt    200,000 bytes, deflated, declaring 1,000
corrupt.zip
  words.txt    deflated, its compressed bytes overwritten in the middle
declared.docx  a one-paragraph document whose main part declares 1 GiB
plain.docx     the same document as it was written
lying.docx     5,000 paragraphs (about 200 KB), the main part declaring 1,000 bytes
entities.docx  a main part of under 1 KB packed whose DTD entity, used 100,000
               times, says 400 million characters
"""
import os
import random
import struct
import sys
import zipfile

DOCUMENT_XML = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
    '<w:body><w:p><w:r><w:t>declared words</w:t></w:r></w:p></w:body></w:document>')
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/officeDocument" Target="word/document.xml"/></Relationships>')


def declare_size(path, name, size):
    """Overwrites the uncompressed size of entry `name` in its local header
    and its central directory record."""
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(name)
        local = info.header_offset
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        assert data[local:local + 4] == b"PK\x03\x04"
        struct.pack_into("<I", data, local + 22, size)
        end = data.rindex(b"PK\x05\x06")
        count, _, offset = struct.unpack_from("<HII", data, end + 10)
        for _ in range(count):
            assert data[offset:offset + 4] == b"PK\x01\x02"
            name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, offset + 28)
            if data[offset + 46:offset + 46 + name_len].decode() == name:
                struct.pack_into("<I", data, offset + 24, size)
            offset += 46 + name_len + extra_len + comment_len
        f.seek(0)
        f.write(data)


def main(out):
    rng = random.Random(7)
    vocabulary = ["word%d" % i for i in range(5000)]
    lines, total = [], 0
    while total < 3_000_000:
        line = " ".join(rng.choice(vocabulary) for _ in range(12)) + "\n"
        lines.append(line)
        total += len(line)
    contents = {
        "big.txt": "".join(lines).encode(),
        "stored.bin": bytes(range(256)) * 4096,
        "empty.txt": b"",
        "lying.txt": b"".join(b"lying line %06d\n" % i for i in range(200_000 // 17 + 1))[:200_000],
    }
    path = os.path.join(out, "entries.zip")
    with zipfile.ZipFile(path, "w") as z:
        for name, data in contents.items():
            method = zipfile.ZIP_STORED if name == "stored.bin" else zipfile.ZIP_DEFLATED
            z.writestr(name, data, compress_type=method)
    declare_size(path, "lying.txt", 1000)
    for name, data in contents.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    path = os.path.join(out, "corrupt.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("words.txt", "".join(lines[:20000]))
    with zipfile.ZipFile(path) as z:
        info = z.getinfo("words.txt")
        start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
        middle = start + info.compress_size // 2
    with open(path, "r+b") as f:
        f.seek(middle)
        f.write(bytes(rng.randrange(256) for _ in range(64)))

    many = "".join("<w:p><w:r><w:t>paragraph %d</w:t></w:r></w:p>" % i for i in range(5000))
    for name in ("plain.docx", "declared.docx", "lying.docx"):
        path = os.path.join(out, name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("[Content_Types].xml", CONTENT_TYPES)
            z.writestr("_rels/.rels", RELS)
            z.writestr("word/document.xml", DOCUMENT_XML if name != "lying.docx"
                       else DOCUMENT_XML.replace("<w:body>", "<w:body>" + many))
    with zipfile.ZipFile(os.path.join(out, "entities.docx"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/document.xml", DOCUMENT_XML.replace(
            "<w:document", '<!DOCTYPE w:document [<!ENTITY w "%s">]><w:document' % ("wide " * 800))
            .replace("declared words", "&w;" * 100000))
    declare_size(os.path.join(out, "declared.docx"), "word/document.xml", 1 << 30)
    declare_size(os.path.join(out, "lying.docx"), "word/document.xml", 1000)


if __name__ == "__main__":
    main(sys.argv[1])
