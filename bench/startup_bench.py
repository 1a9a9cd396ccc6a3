#!/usr/bin/python3
"""Start-up cost of lexmora-cli against a bare Qt Core program, in one run.

Runs, interleaved, N times each:
  - lexmora-startup-anchor (links Qt Core only, creates the application
    object and ends): the floor every Qt program pays,
  - lexmora-cli --help,
  - lexmora-cli count of a one-word text (workbook included),
and prints each one's mean CPU time (user + system of the child, steadier
than wall time on shared machines), mean wall time, the number of shared
objects the dynamic loader maps at start (ldd), and the ratio to the anchor.

Run: cmake --build <build> --target bench_startup
 or: /usr/bin/python3 bench/startup_bench.py --bin-dir <build>/bin [--runs 50]
"""

import argparse
import os
import resource
import subprocess
import tempfile
import time


def run_once(argv, cwd, status=0):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != status:
        raise SystemExit(f"{' '.join(argv)} ended with status {done.returncode}")
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall


def loaded_objects(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    return sum(1 for line in out.splitlines() if line.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--runs", type=int, default=50)
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)
    cli = os.path.join(bin_dir, "lexmora-cli")
    anchor = os.path.join(bin_dir, "lexmora-startup-anchor")

    with tempfile.TemporaryDirectory(prefix="lexmora-startup-") as work:
        with open(os.path.join(work, "one.txt"), "w", encoding="utf-8") as f:
            f.write("Apple\n")
        # name, command, program, exit status (--help ends with 1, as usage does)
        cases = [
            ("bare Qt Core program", [anchor], anchor, 0),
            ("lexmora-cli --help", [cli, "--help"], cli, 1),
            ("lexmora-cli count (one word)", [cli, "count", "one.txt"], cli, 0),
        ]
        totals = {c[0]: [0.0, 0.0] for c in cases}
        for _, argv, _, status in cases:  # warm the page cache
            run_once(argv, work, status)
        for _ in range(args.runs):
            for name, argv, _, status in cases:
                cpu, wall = run_once(argv, work, status)
                totals[name][0] += cpu
                totals[name][1] += wall
                for entry in os.listdir(work):  # keep the folder as it was
                    if entry != "one.txt":
                        path = os.path.join(work, entry)
                        if os.path.isfile(path):
                            os.remove(path)

    base_cpu = totals[cases[0][0]][0] / args.runs
    print(f"start-up, mean of {args.runs} interleaved runs (CPU = user + system)")
    for name, _, program, _ in cases:
        cpu = totals[name][0] / args.runs
        wall = totals[name][1] / args.runs
        print(f"  {name:30s} {cpu * 1000:6.1f} ms CPU  {wall * 1000:6.1f} ms wall  "
              f"{loaded_objects(program):3d} objects at start  "
              f"{cpu / base_cpu:5.2f}x the anchor's CPU")


if __name__ == "__main__":
    main()
