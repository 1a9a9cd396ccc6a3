#!/usr/bin/python3
"""Memory of the audio compilation against the number of words.

Makes a few spoken words with espeak-ng and lame, fills two pronunciation
folders with 500 and 5,000 entries (hard links to those words), runs
`lexmora-cli compile --pause 0 --repeat 1` on each and prints each run's peak
resident memory, its time and the ratio of the two peaks. The 500-word run
is the anchor: the compilation decodes one entry at a time, so the ratio
should stay near 1 (a job holding every word would need about 10 times more).

Run: cmake --build <build> --target bench-audio
 or: /usr/bin/python3 bench/bench_audio.py --bin-dir <build>/bin --work-dir /tmp/lexmora-bench-audio
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

WORDS = ["apple", "banana", "cherry", "window", "mountain", "river", "science", "yellow"]
SIZES = (500, 5000)


def make_voices(folder):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for word in WORDS:
        mp3 = os.path.join(folder, word + ".mp3")
        if not os.path.exists(mp3):
            wav = mp3 + ".wav"
            subprocess.check_call(["espeak-ng", "-w", wav, word])
            subprocess.check_call(["lame", "--quiet", wav, mp3])
            os.remove(wav)
        paths.append(mp3)
    return paths


def fill(run_dir, voices, count):
    shutil.rmtree(run_dir, ignore_errors=True)
    folder = os.path.join(run_dir, "mp3")
    os.makedirs(folder)
    for i in range(count):
        source = voices[i % len(voices)]
        os.link(source, os.path.join(folder, "%05d%s" % (i, os.path.basename(source))))


def compile_once(cli, run_dir):
    start = time.perf_counter()
    with open(os.path.join(run_dir, "out.txt"), "wb") as out, \
            open(os.path.join(run_dir, "err.txt"), "wb") as err:
        proc = subprocess.Popen([cli, "compile", "--pause", "0", "--repeat", "1"],
                                cwd=run_dir, stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("lexmora-cli compile failed; see " + os.path.join(run_dir, "err.txt"))
    with open(os.path.join(run_dir, "out.txt"), encoding="utf-8") as f:
        name = f.read().strip()
    size = os.path.getsize(os.path.join(run_dir, name))
    return usage.ru_maxrss / 1024.0, elapsed, size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work_dir)
    voices = make_voices(os.path.join(work, "voices"))
    cli = os.path.join(os.path.abspath(args.bin_dir), "lexmora-cli")
    peaks = {}
    for count in SIZES:
        run_dir = os.path.join(work, "run-%d" % count)
        fill(run_dir, voices, count)
        peak, elapsed, size = compile_once(cli, run_dir)
        peaks[count] = peak
        print(f"compile {count:5d} words: peak memory {peak:7.1f} MiB, {elapsed:6.1f} s, "
              f"output {size / 1e6:.1f} MB", flush=True)
        shutil.rmtree(os.path.join(run_dir, "mp3"))
    ratio = peaks[SIZES[1]] / peaks[SIZES[0]]
    print(f"peak memory ratio {SIZES[1]} / {SIZES[0]} words: {ratio:.2f} "
          f"(flat is 1.00; {SIZES[1] // SIZES[0]}x the words)")


if __name__ == "__main__":
    main()
