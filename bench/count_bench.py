#!/usr/bin/python3
"""Count speed against its anchors, measured in one run.

For a 5.2 MB and a 50 MB prose input it times, side by side:
  - `lexmora-cli count FILE` (all the work, workbook included),
  - the Unix pipeline tr -cs A-Za-z '\\n' | tr A-Z a-z | sort | uniq -c | sort -rn
    (counting only, LC_ALL=C),
  - at 5.2 MB, the same work as the count scripted in Python (count_model.py:
    tokens, stop words, lemma map, SQLite lookups, two-sheet .xls with xlwt),
and prints the ratios and each one's peak memory (the count and the pipeline
run three times in turns, and each one's fastest run counts); then a one-word
count. Then the large-dictionary lookup rate on a generated 770,000-row
stardict file, against the LIKE query run by Python's sqlite3 module on the
same words, each in a process of its own.
Peak memory is each run's own, as GNU time (/usr/bin/time) reports it.

The prose is Jane Austen's six novels (Debian's r-cran-janeaustenr, fetched
once with apt-get download into the work folder), paragraphs shuffled and
about one word in fifty replaced by an inflected form from the shipped lemma
map, so that the vocabulary grows with the text as a real corpus's does.

Run: cmake --build <build> --target bench
 or: /usr/bin/python3 bench/count_bench.py --bin-dir <build>/bin --work-dir /tmp/lexmora-count-bench
"""

import argparse
import csv
import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)

SEED = 15
ROUNDS = 3
SIZES = (("5.2 MB", 5_200_000), ("50 MB", 50_000_000))
BIG_ROWS = 770_000
PIPELINE = "tr -cs A-Za-z '\\n' < \"$1\" | tr A-Z a-z | sort | uniq -c | sort -rn > \"$2\""


TIME = "/usr/bin/time"  # GNU time (Debian package time)


class Timing:
    """Wall time, CPU time (user + system, the whole process tree) and peak
    resident memory of one run. On a shared, busy machine wall times mostly
    measure the wait for a core; CPU times are the steadier figure."""

    def __init__(self, wall, cpu, mb):
        self.wall, self.cpu, self.mb = wall, cpu, mb

    def line(self, name, anchor=None):
        text = f"  {name:<18} {self.wall:7.2f} s wall  {self.cpu:7.2f} s CPU  {self.mb:6.0f} MB peak"
        if anchor is not None:
            text += (f"   lexmora-cli is {self.wall / anchor.wall:5.2f}x as fast (wall), "
                     f"{self.cpu / anchor.cpu:5.2f}x (CPU)")
        return text


def timed(argv, cwd=None, env=None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
    """(Timing, exit status) of one child process and the children it waited for.

    The peak memory comes from GNU time, not from this process's wait4: Linux
    gives a child the peak of the process it was forked from, so every child
    of this (large) Python process would report at least this process's own
    peak. time is small, and it reports the largest of the processes it
    waited for: the command, or for `sh -c` the largest of the shell's
    children."""
    with tempfile.NamedTemporaryFile("r", prefix="count-bench-", suffix=".time") as report:
        start = time.perf_counter()
        proc = subprocess.Popen([TIME, "-f", "%M", "-o", report.name, "--"] + list(argv),
                                cwd=cwd, env=env, stdout=stdout, stderr=stderr)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        # "Command exited with non-zero status N" may come first.
        lines = report.read().split()
    peak_kb = int(lines[-1]) if lines and lines[-1].isdigit() else float("nan")
    return (Timing(elapsed, usage.ru_utime + usage.ru_stime, peak_kb / 1024.0),
            proc.returncode)


def prose_paragraphs(work):
    import prose_texts
    cache = os.path.join(work, "deb")
    novels = prose_texts.austen_novels(prose_texts.fetch_deb(cache))
    paragraphs = []
    for name in sorted(novels):
        paragraphs += [p for p in re.split(r"\n\s*\n", novels[name]) if p.strip()]
    return paragraphs


def make_inputs(work, sizes=SIZES):
    """label -> path of a prose input of each (label, bytes) in `sizes`,
    generated once into `work`."""
    paths = {label: os.path.join(work, "prose-%d.txt" % size) for label, size in sizes}
    if all(os.path.exists(p) for p in paths.values()):
        return paths
    print("generating prose inputs in", work, flush=True)
    rng = random.Random(SEED)
    paragraphs = prose_paragraphs(work)
    with open(os.path.join(ROOT, "data", "lemma.en.r2a.csv"), encoding="utf-8") as f:
        forms = sorted({row["after_word"] for row in csv.DictReader(f)
                        if re.fullmatch(r"[a-z]+", row["after_word"] or "")})
    pool = rng.sample(forms, 20_000)
    word = re.compile(r"[A-Za-z]+")

    def enrich(paragraph):
        return word.sub(lambda m: rng.choice(pool) if rng.random() < 0.02 else m.group(0),
                        paragraph)

    for label, size in sizes:
        parts, total = [], 0
        while total < size:
            order = list(range(len(paragraphs)))
            rng.shuffle(order)
            for i in order:
                text = enrich(paragraphs[i]) + "\n\n"
                parts.append(text)
                total += len(text.encode("utf-8"))
                if total >= size:
                    break
        with open(paths[label] + ".part", "w", encoding="utf-8") as f:
            f.write("".join(parts))
        os.replace(paths[label] + ".part", paths[label])
    return paths


def make_big_dictionary(work, text_path):
    path = os.path.join(work, "stardict-770k.rsf")
    if os.path.exists(path):
        return path
    print("generating the 770,000-row large dictionary", flush=True)
    rng = random.Random(SEED)
    with open(text_path, encoding="utf-8") as f:
        known = sorted(set(re.findall(r"[a-z]+", f.read().lower())))
    words = set(rng.sample(known, len(known) * 9 // 10))
    syllables = ("ab ac ad al an ar as at be bi bo ca ce ch co de di do el em en er es ex fa "
                 "fi fo ga ge go ha he hi ho in is it la le li lo ma me mi mo na ne no ob of "
                 "on or pa pe pi po ra re ri ro sa se si so ta te ti to un up va ve vi wa we").split()
    while len(words) < BIG_ROWS:
        words.add("".join(rng.choice(syllables) for _ in range(rng.randint(2, 6))))
    tags = ["zk gk", "cet4 cet6 ky", "toefl ielts gre", "", None]
    tmp = path + ".part"
    if os.path.exists(tmp):
        os.remove(tmp)
    con = sqlite3.connect(tmp)
    con.execute("CREATE TABLE stardict (id INTEGER PRIMARY KEY, word TEXT NOT NULL COLLATE NOCASE, "
                "sw TEXT NOT NULL, phonetic TEXT, definition TEXT, translation TEXT, pos TEXT, "
                "collins INTEGER, oxford INTEGER, tag TEXT, bnc INTEGER, frq INTEGER, "
                "exchange TEXT, detail TEXT, audio TEXT)")
    con.executemany(
        "INSERT INTO stardict (word, sw, phonetic, definition, translation, pos, collins, oxford, "
        "tag, bnc, frq, exchange, detail, audio) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        ((w.capitalize() if rng.random() < 0.1 else w, w, "ˈ" + w, "a word", "n. 词\nv. 用",
          "n:60/v:40", rng.randint(0, 5), rng.randint(0, 1), rng.choice(tags),
          rng.randint(1, 50000), rng.randint(1, 50000), "", "", "") for w in sorted(words)))
    con.execute("CREATE INDEX stardict_word ON stardict (word)")
    con.commit()
    con.close()
    os.replace(tmp, path)
    return path


def fresh_dir(path):
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        full = os.path.join(path, name)
        if os.path.isfile(full) or os.path.islink(full):
            os.remove(full)
    return path


def run_count(bin_dir, run_dir, text):
    with open(os.path.join(run_dir, "rows.tsv"), "wb") as out, \
            open(os.path.join(run_dir, "stderr.txt"), "wb") as err:
        timing, rc = timed([os.path.join(bin_dir, "lexmora-cli"), "count", text],
                           cwd=run_dir, stdout=out, stderr=err)
    if rc != 0:
        sys.exit("lexmora-cli failed; see " + os.path.join(run_dir, "stderr.txt"))
    with open(os.path.join(run_dir, "rows.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t")[1:3] for line in f]
    return timing, rows


def run_pipeline(run_dir, text):
    out = os.path.join(run_dir, "pipeline.txt")
    timing, rc = timed(["sh", "-c", PIPELINE, "sh", text, out], env=dict(os.environ, LC_ALL="C"))
    if rc != 0:
        sys.exit("the pipeline failed")
    return timing


def lookup_rates(bin_dir, work, text, big, words):
    """Lookups per second and peak memory: the engine, and Python's sqlite3
    with the LIKE query on the words of the count, each in a process of its
    own. The engine's figure is the peak of the whole lexmora-bench-engine
    run (the text read and counted, then the lookups)."""
    run_dir = fresh_dir(os.path.join(work, "run-lookups"))
    with open(os.path.join(run_dir, "engine.txt"), "wb") as out:
        engine, rc = timed([os.path.join(bin_dir, "lexmora-bench-engine"), text, big],
                           cwd=run_dir, stdout=out)
    if rc != 0:
        sys.exit("lexmora-bench-engine failed")
    with open(os.path.join(run_dir, "engine.txt"), encoding="utf-8") as f:
        out = f.read()
    match = re.search(r"^large lookups\s+[\d.]+ s\s+(\d+) lookups/s\s+[\d.]+ s CPU\s+(\d+)", out,
                      re.M)
    if not match:
        sys.exit("no large-lookup figure in:\n" + out)
    engine_rates = float(match.group(1)), float(match.group(2))

    words_path = os.path.join(run_dir, "words.txt")
    with open(words_path, "w", encoding="utf-8") as f:
        f.write("\n".join(words) + "\n")
    with open(os.path.join(run_dir, "like.txt"), "wb") as out:
        like, rc = timed(["/usr/bin/python3", os.path.abspath(__file__), "--like-lookups", big,
                          words_path], cwd=run_dir, stdout=out)
    if rc != 0:
        sys.exit("the sqlite3 LIKE lookups failed")
    with open(os.path.join(run_dir, "like.txt"), encoding="utf-8") as f:
        like_rates = tuple(float(x) for x in f.read().split())
    return engine_rates, engine.mb, like_rates, like.mb


def like_lookups(big, words_path):
    """Prints the wall and CPU rates of the LIKE query, one lookup per word."""
    with open(words_path, encoding="utf-8") as f:
        words = f.read().split()
    con = sqlite3.connect("file:%s?mode=ro" % big, uri=True)
    start, cpu_start = time.perf_counter(), time.process_time()
    for w in words:
        con.execute("SELECT * FROM stardict WHERE word LIKE ?", (w,)).fetchone()
    wall_rate = len(words) / (time.perf_counter() - start)
    cpu_rate = len(words) / (time.process_time() - cpu_start)
    con.close()
    print(wall_rate, cpu_rate)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--skip-model", action="store_true", help="leave out the Python model")
    args = parser.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit(TIME + " (GNU time, Debian package time) is needed for the memory figures")
    work = os.path.abspath(args.work_dir)
    args.bin_dir = os.path.abspath(args.bin_dir)
    os.makedirs(work, exist_ok=True)
    inputs = make_inputs(work)
    counted = {}

    for label, _ in SIZES:
        text = inputs[label]
        run_dir = fresh_dir(os.path.join(work, "run-" + label.split()[0]))
        # In turns, so that a busy spell on the shared machine falls on both;
        # each one's fastest run is kept.
        counts, pipelines = [], []
        for _ in range(ROUNDS):
            timing, rows = run_count(args.bin_dir, run_dir, text)
            counts.append(timing)
            pipelines.append(run_pipeline(run_dir, text))
        count = min(counts, key=lambda t: t.wall)
        pipeline = min(pipelines, key=lambda t: t.wall)
        counted[label] = [row[1] for row in rows]
        print(f"{label} ({os.path.getsize(text) / 1e6:.1f} MB, {len(rows)} rows; "
              f"best of {ROUNDS} runs each, taken in turns)")
        print(count.line("lexmora-cli count"))
        print(pipeline.line("Unix pipeline", count))
        if label == SIZES[0][0] and not args.skip_model:
            model_dir = fresh_dir(os.path.join(work, "run-model"))
            model, rc = timed(
                ["/usr/bin/python3", os.path.join(HERE, "count_model.py"), text,
                 os.path.join(model_dir, "rows.tsv")],
                cwd=model_dir, env=dict(os.environ, LEXMORA_RESOURCE_DIR=ROOT))
            if rc != 0:
                sys.exit("count_model.py failed")
            with open(os.path.join(model_dir, "rows.tsv"), encoding="utf-8") as f:
                model_rows = [line.rstrip("\n").split("\t")[1:3] for line in f]
            print(model.line("Python model", count))
            print("  the model's rows are", "the same" if model_rows == rows else "DIFFERENT")
        sys.stdout.flush()

    one_dir = fresh_dir(os.path.join(work, "run-one-word"))
    one_text = os.path.join(one_dir, "one.txt")
    with open(one_text, "w", encoding="utf-8") as f:
        f.write("Lexicon\n")
    one = min((run_count(args.bin_dir, one_dir, one_text)[0] for _ in range(5)),
              key=lambda t: t.cpu)
    print("a one-word count (best of 5)")
    print(one.line("lexmora-cli count"))

    big = make_big_dictionary(work, inputs[SIZES[0][0]])
    (engine_rate, engine_cpu_rate), engine_mb, (like_rate, like_cpu_rate), like_mb = lookup_rates(
        args.bin_dir, work, inputs[SIZES[0][0]], big, counted[SIZES[0][0]])
    print(f"large dictionary ({BIG_ROWS} rows), lookups per second (wall / CPU), peak memory:")
    print(f"  lexmora engine     {engine_rate:10,.0f} / {engine_cpu_rate:10,.0f}  {engine_mb:6.0f} MB peak"
          " (the whole engine bench)")
    print(f"  sqlite3 LIKE ?     {like_rate:10,.0f} / {like_cpu_rate:10,.0f}  {like_mb:6.0f} MB peak"
          f"   engine is {engine_rate / like_rate:4.1f}x faster (wall), "
          f"{engine_cpu_rate / like_cpu_rate:4.1f}x (CPU)")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--like-lookups":
        like_lookups(sys.argv[2], sys.argv[3])
    else:
        main()
