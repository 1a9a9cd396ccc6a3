#!/usr/bin/python3
"""Memory of the study deck export against the number of sound files.

Writes a text of about 5 MB drawn from the forms of the shipped lemma map,
finds its 5,000 notes with `lexmora-cli deck --limit 5000`, then fills
./mp3 with sounds for 200 and for 2,000 of those notes (hard links to one
tone of about 48 KB made by ffmpeg, named as the download job names them)
and runs the same export on each, printing each run's peak resident memory,
its time, the package's size and the ratio of the two peaks. The 200-sound
run is the anchor: sounds are read into the archive one at a time, so the
ratio should stay near 1 (holding every sound would add about 90 MB).

Run: cmake --build <build> --target bench-deck
 or: /usr/bin/python3 bench/bench_deck.py --bin-dir <build>/bin --work-dir /tmp/lexmora-bench-deck
"""

import argparse
import csv
import os
import random
import re
import shutil
import subprocess
import sys
import time

SIZES = (200, 2000)


def make_text(bin_dir, path):
    with open(os.path.join(bin_dir, "data", "lemma.en.r2a.csv"), encoding="utf-8") as f:
        forms = [r["after_word"] for r in csv.DictReader(f)
                 if re.fullmatch("[a-z]{3,}", r["after_word"])]
    rng = random.Random(5000)
    words, size, in_sentence = [], 0, 0
    while size < 5 * 1024 * 1024:
        word = forms[int(len(forms) * rng.random() ** 2)]
        if in_sentence == 0:
            word = word.capitalize()
        in_sentence += 1
        end = ". " if in_sentence > 4 + rng.randrange(20) else " "
        if end != " ":
            in_sentence = 0
        words.append(word + end)
        size += len(word) + len(end)
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(words))


def run_deck(cli, run_dir):
    start = time.perf_counter()
    with open(os.path.join(run_dir, "out.txt"), "wb") as out, \
            open(os.path.join(run_dir, "err.txt"), "wb") as err:
        proc = subprocess.Popen([cli, "deck", "--limit", "5000", "text.txt"],
                                cwd=run_dir, stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("lexmora-cli deck failed; see " + os.path.join(run_dir, "err.txt"))
    with open(os.path.join(run_dir, "out.txt"), encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f]
    return usage.ru_maxrss / 1024.0, elapsed, lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work_dir)
    bin_dir = os.path.abspath(args.bin_dir)
    cli = os.path.join(bin_dir, "lexmora-cli")
    os.makedirs(work, exist_ok=True)
    text = os.path.join(work, "text.txt")
    if not os.path.exists(text):
        make_text(bin_dir, text)
    tone = os.path.join(work, "tone.mp3")
    if not os.path.exists(tone):
        subprocess.check_call(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=3", "-c:a", "libmp3lame",
                               "-b:a", "128k", tone])

    plan_dir = os.path.join(work, "plan")
    shutil.rmtree(plan_dir, ignore_errors=True)
    os.makedirs(plan_dir)
    shutil.copy(text, os.path.join(plan_dir, "text.txt"))
    _, _, lines = run_deck(cli, plan_dir)
    notes = [fields[2] for fields in lines if fields[0] == "note"]
    if len(notes) < 5000:
        sys.exit("the text gives only %d notes" % len(notes))

    peaks = {}
    for count in SIZES:
        run_dir = os.path.join(work, "run-%d" % count)
        shutil.rmtree(run_dir, ignore_errors=True)
        os.makedirs(os.path.join(run_dir, "mp3"))
        os.link(text, os.path.join(run_dir, "text.txt"))
        step = len(notes) // count
        for i in range(count):
            os.link(tone, os.path.join(run_dir, "mp3", "%05d%s.mp3" % (i, notes[i * step])))
        peak, elapsed, lines = run_deck(cli, run_dir)
        deck = next(fields for fields in lines if fields[0] == "deck")
        size = os.path.getsize(os.path.join(run_dir, deck[1]))
        peaks[count] = peak
        print(f"deck of {deck[2]} notes, {int(deck[3]):5d} sounds: peak memory {peak:7.1f} MiB, "
              f"{elapsed:6.1f} s, package {size / 1e6:.1f} MB", flush=True)
        shutil.rmtree(run_dir)
    ratio = peaks[SIZES[1]] / peaks[SIZES[0]]
    print(f"peak memory ratio {SIZES[1]} / {SIZES[0]} sounds: {ratio:.2f} "
          f"(flat is 1.00; {SIZES[1] // SIZES[0]}x the sounds)")


if __name__ == "__main__":
    main()
