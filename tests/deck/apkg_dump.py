#!/usr/bin/python3
"""Reads an .apkg with Python's zipfile and sqlite3 (readers we did not
write) and prints what it holds as JSON, for the deck suites to check.

  apkg_dump.py [--relative-times] PACKAGE [SOURCE_FOLDER...]

Prints: the archive's entries (name, compression, size), the media map, the
SHA-1 of every media entry, the collection's tables with their columns and
its indexes, the integrity check, the col row with its JSON columns parsed,
the notes in card order (fields split, tags, the checksum Anki would
compute for the first field) and the cards. Every SOURCE_FOLDER's files are
hashed too ("sources": name -> SHA-1), to compare the media with.

--relative-times: every number that is the time of writing (the col row's
mod, in milliseconds) is shown relative to it: "MS+k" for that time plus k
milliseconds (the note and card ids), "S" for it in seconds (the mod of
notes, cards, note types and decks), so that two packages of the same words
written at different times compare equal.
"""

import hashlib
import html
import json
import os
import re
import sqlite3
import sys
import tempfile
import zipfile


def anki_checksum(field):
    text = html.unescape(re.sub(r"<[^>]*>", "", field)).strip()
    return int(hashlib.sha1(text.encode("utf-8")).hexdigest()[:8], 16)


def relative_times(value, ms, limit):
    """`value` with the times of writing (ms, and ms + k below limit) named."""
    if isinstance(value, dict):
        return {k: relative_times(v, ms, limit) for k, v in value.items()}
    if isinstance(value, list):
        return [relative_times(v, ms, limit) for v in value]
    if isinstance(value, int) and not isinstance(value, bool):
        if ms <= value < ms + limit:
            return "MS+%d" % (value - ms)
        if value == ms // 1000:
            return "S"
    return value


def main():
    args = sys.argv[1:]
    relative = args[:1] == ["--relative-times"]
    if relative:
        args = args[1:]
    package = args[0]
    out = {}
    with zipfile.ZipFile(package) as z:
        out["zip_test"] = z.testzip()
        out["entries"] = [
            {"name": i.filename, "compress": i.compress_type, "size": i.file_size}
            for i in z.infolist()
        ]
        media = json.loads(z.read("media").decode("utf-8"))
        out["media"] = media
        out["media_sha1"] = {
            name: hashlib.sha1(z.read(name)).hexdigest() for name in media
        }
        with tempfile.TemporaryDirectory() as scratch:
            path = z.extract("collection.anki2", scratch)
            con = sqlite3.connect(path)
            out["integrity"] = con.execute("PRAGMA integrity_check").fetchone()[0]
            tables = {}
            for (name,) in con.execute(
                    "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"):
                tables[name] = [
                    [r[1], r[2], r[3]] for r in con.execute("PRAGMA table_info(%s)" % name)
                ]
            out["tables"] = tables
            out["indexes"] = sorted(
                r[0] for r in con.execute(
                    "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
            rows = con.execute("SELECT * FROM col").fetchall()
            out["col_rows"] = len(rows)
            names = [d[0] for d in con.execute("SELECT * FROM col").description]
            col = dict(zip(names, rows[0]))
            for key in ("conf", "models", "decks", "dconf", "tags"):
                col[key] = json.loads(col[key])
            out["col"] = col
            notes = []
            for r in con.execute(
                    "SELECT n.id, n.guid, n.mid, n.tags, n.flds, n.sfld, n.csum, n.flags,"
                    " n.data, typeof(n.sfld) FROM notes n JOIN cards c ON c.nid = n.id"
                    " ORDER BY c.due"):
                notes.append({
                    "id": r[0], "guid": r[1], "mid": r[2], "tags": r[3],
                    "fields": r[4].split("\x1f"), "sfld": r[5], "csum": r[6],
                    "csum_expected": anki_checksum(r[4].split("\x1f")[0]),
                    "flags": r[7], "data": r[8],
                })
            out["notes"] = notes
            out["note_rows"] = con.execute("SELECT count(*) FROM notes").fetchone()[0]
            names = [d[0] for d in con.execute("SELECT * FROM cards").description]
            out["cards"] = [dict(zip(names, r))
                            for r in con.execute("SELECT * FROM cards ORDER BY due")]
            con.close()
    sources = {}
    for folder in args[1:]:
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                sources[name] = hashlib.sha1(f.read()).hexdigest()
    out["sources"] = sources
    if relative:
        # Ids run from the time on, one per note (its card has the same).
        out = relative_times(out, out["col"]["mod"], max(1, out["note_rows"]))
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
