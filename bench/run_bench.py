#!/usr/bin/python3
"""Counting benchmark for lexmora-cli and the engine.

Generates (once, cached in --work-dir) a 10 MB English-like text, a lemma
map and built-in dictionary for its vocabulary, and a large stardict
dictionary of about 770,000 rows with the large dictionary's schema; then
times `lexmora-cli count` end to end with each dictionary and runs
lexmora-bench-engine for the phase-by-phase figures.

Run: cmake --build <build> --target bench
 or: /usr/bin/python3 bench/run_bench.py --bin-dir <build>/bin --work-dir /tmp/lexmora-bench
"""

import argparse
import csv
import itertools
import os
import random
import re
import sqlite3
import subprocess
import sys
import time

SEED = 20240601
TEXT_BYTES = 10 * 1024 * 1024
BIG_ROWS = 770_000
STOP_WORDS = "the a and of to in is it that was he for on are with as his they be at".split()
SYLLABLES = ("ab ac ad al an ar as at be bi bo ca ce ch co cr de di do dr el em en er es ex fa fe "
             "fi fo fr ga ge gi go gr ha he hi ho in ir is it ja ka ke la le li lo lu ma me mi mo "
             "mu na ne ni no nu ob of om on op or ou pa pe ph pi pl po pr qu ra re ri ro ru sa sc "
             "se sh si sk sl so sp st su ta te th ti to tr tu un up ur va ve vi wa we wh wi wo ya "
             "yo za ze").split()


def vocabulary(rng, size):
    words = set()
    while len(words) < size:
        words.add("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4))))
    return sorted(words)


def make_resources(res_dir, lemmas, forms):
    data = os.path.join(res_dir, "data")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "lemma.en.r2a.csv"), "w", encoding="utf-8", newline="") as f:
        out = csv.writer(f)
        out.writerow(["after_word", "real_word"])
        for form, lemma in forms.items():
            out.writerow([form, lemma])
    path = os.path.join(data, "Qt.dll")
    if os.path.exists(path):
        os.remove(path)
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE englishwords (word TEXT NOT NULL, phonetic TEXT NOT NULL, "
                "meaning TEXT NOT NULL)")
    con.executemany("INSERT INTO englishwords VALUES (?, ?, ?)",
                    ((w, "ˈ" + w, "n. 词\nv. 用") for w in lemmas[: len(lemmas) * 3 // 4]))
    con.execute("CREATE UNIQUE INDEX englishwords_word ON englishwords (word)")
    con.commit()
    con.close()


def make_text(path, rng, words):
    # Zipf-like: word of rank r drawn with weight 1/(r+1).
    cum = list(itertools.accumulate(1.0 / (r + 1) for r in range(len(words))))
    drawn = iter(rng.choices(words, cum_weights=cum, k=TEXT_BYTES // 4))
    parts = []
    size = 0
    while size < TEXT_BYTES:
        sentence = [next(drawn) for _ in range(rng.randint(6, 18))]
        sentence[0] = sentence[0].capitalize()
        line = " ".join(sentence) + rng.choice([". ", ", ", "; ", "! ", "? ", ".\n"])
        parts.append(line)
        size += len(line)
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(parts)[:TEXT_BYTES])


def make_big_dictionary(path, rng, known):
    tmp = path + ".part"
    if os.path.exists(tmp):
        os.remove(tmp)
    con = sqlite3.connect(tmp)
    con.execute("""CREATE TABLE stardict (
        id INTEGER PRIMARY KEY AUTOINCREMENT, word VARCHAR(64) COLLATE NOCASE NOT NULL UNIQUE,
        sw VARCHAR(64) COLLATE NOCASE NOT NULL, phonetic VARCHAR(64), definition TEXT,
        translation TEXT, pos VARCHAR(16), collins INTEGER DEFAULT(0), oxford INTEGER DEFAULT(0),
        tag VARCHAR(64), bnc INTEGER DEFAULT(NULL), frq INTEGER DEFAULT(NULL), exchange TEXT,
        detail TEXT, audio TEXT)""")
    words = set(known)
    while len(words) < BIG_ROWS:
        words.add("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 6))))
    tags = ["zk gk", "cet4 cet6 ky", "toefl ielts gre", "", None]

    def rows():
        for w in sorted(words):
            yield (w.capitalize() if rng.random() < 0.1 else w, w, "ˈ" + w, "a word",
                   "n. 词\nv. 用", "n:60/v:40", rng.randint(0, 5), rng.randint(0, 1),
                   rng.choice(tags), rng.randint(1, 50000), rng.randint(1, 50000), "", "", "")

    con.executemany("INSERT INTO stardict (word, sw, phonetic, definition, translation, pos, "
                    "collins, oxford, tag, bnc, frq, exchange, detail, audio) "
                    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", rows())
    con.execute("CREATE INDEX stardict_word ON stardict (word)")
    con.commit()
    con.close()
    os.replace(tmp, path)


def prepare(work):
    rng = random.Random(SEED)
    res = os.path.join(work, "res")
    text = os.path.join(work, "text-10mb.txt")
    big = os.path.join(work, "stardict-770k.rsf")
    if all(os.path.exists(p) for p in (text, big, os.path.join(res, "data", "Qt.dll"))):
        return res, text, big
    print("generating benchmark data in", work, flush=True)
    lemmas = vocabulary(rng, 40_000)
    forms = {}
    for lemma in lemmas[:20_000]:
        for suffix in ("s", "ed", "ing"):
            forms.setdefault(lemma + suffix, lemma)
    text_words = STOP_WORDS + [w for pair in zip(lemmas, list(forms)) for w in pair]
    make_resources(res, lemmas, forms)
    make_text(text, rng, text_words)
    make_big_dictionary(big, rng, lemmas + list(forms))
    return res, text, big


def run_cli(bin_dir, run_dir, env, text):
    start = time.perf_counter()
    with open(os.path.join(run_dir, "rows.tsv"), "wb") as out, \
            open(os.path.join(run_dir, "progress.txt"), "wb") as err:
        rc = subprocess.call([os.path.join(bin_dir, "lexmora-cli"), "count", text],
                             cwd=run_dir, env=env, stdout=out, stderr=err)
    elapsed = time.perf_counter() - start
    if rc != 0:
        sys.exit("lexmora-cli failed; see " + os.path.join(run_dir, "progress.txt"))
    with open(os.path.join(run_dir, "rows.tsv"), "rb") as f:
        rows = sum(1 for _ in f)
    return elapsed, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work_dir)
    os.makedirs(work, exist_ok=True)
    res, text, big = prepare(work)

    with open(text, encoding="utf-8") as f:
        tokens = len(re.findall(r"[a-z]+", f.read().lower()))
    env = dict(os.environ, LEXMORA_RESOURCE_DIR=res)
    print(f"text: {os.path.getsize(text) / 1e6:.1f} MB, {tokens} tokens; "
          f"large dictionary: {BIG_ROWS} rows")

    for name, with_big in (("built-in dictionary", False), ("large dictionary", True)):
        run_dir = os.path.join(work, "run-big" if with_big else "run-small")
        os.makedirs(run_dir, exist_ok=True)
        for f in os.listdir(run_dir):
            if os.path.isfile(os.path.join(run_dir, f)) or os.path.islink(os.path.join(run_dir, f)):
                os.remove(os.path.join(run_dir, f))
        if with_big:
            os.symlink(big, os.path.join(run_dir, "big_data.rsf"))
        elapsed, rows = run_cli(args.bin_dir, run_dir, env, text)
        print(f"lexmora-cli count, {name}: {elapsed:.2f} s, {tokens / elapsed:,.0f} tokens/s, "
              f"{rows} rows, {rows / elapsed:,.0f} rows/s", flush=True)

    print("\nengine phases (lexmora-bench-engine):", flush=True)
    run_dir = os.path.join(work, "run-engine")
    os.makedirs(run_dir, exist_ok=True)
    with open(os.path.join(run_dir, "stopword.txt"), "w") as f:
        f.write(" ".join(STOP_WORDS))
    subprocess.check_call([os.path.join(args.bin_dir, "lexmora-bench-engine"), text, big],
                          cwd=run_dir, env=env)


if __name__ == "__main__":
    main()
