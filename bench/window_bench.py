#!/usr/bin/python3
"""The window's count against lexmora-cli's, measured in one run.

Makes 5 MB and 25 MB prose inputs (as count_bench.py makes its own: Jane
Austen's novels, shuffled, with inflected forms mixed in) and runs
lexmora-bench-window on them: for each, in turns, `lexmora-cli count FILE`
and the real MainWindow counting FILE (shown, with its style sheet, on the
offscreen platform or under xvfb-run), printing the time to the full table,
the CLI's time, their ratio and the longest gap between two turns of the
GUI thread's event loop. Targets: the window within 1.5 times the CLI, no
gap over 100 ms. With --large it then counts a 100 MB input and times what
follows on that window (a click that highlights a word, every tab, clearing
the colours, closing).

Run: /usr/bin/python3 bench/window_bench.py --bin-dir <build>/bin --work-dir /tmp/lexmora-window-bench [--xvfb] [--large]
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import count_bench  # noqa: E402

SIZES = (("5 MB", 5_000_000), ("25 MB", 25_000_000))
LARGE = (("100 MB", 100_000_000),)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--xvfb", action="store_true", help="run under xvfb-run, not offscreen")
    parser.add_argument("--large", action="store_true", help="also the 100 MB document")
    args = parser.parse_args()
    work = os.path.abspath(args.work_dir)
    os.makedirs(work, exist_ok=True)
    inputs = count_bench.make_inputs(work, SIZES)
    bench = os.path.join(os.path.abspath(args.bin_dir), "lexmora-bench-window")
    env = dict(os.environ)
    prefix = []
    if args.xvfb:
        prefix = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"]
        env.pop("QT_QPA_PLATFORM", None)
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    files = [inputs[label] for label, _ in SIZES]
    status = subprocess.call(prefix + [bench, "--rounds", str(args.rounds)] + files, env=env)
    if status == 0 and args.large:
        large = count_bench.make_inputs(work, LARGE)
        status = subprocess.call(
            prefix + [bench, "--rounds", "1", "--usable", large[LARGE[0][0]]], env=env)
    sys.exit(status)


if __name__ == "__main__":
    main()
