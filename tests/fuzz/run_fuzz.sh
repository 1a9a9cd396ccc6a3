#!/usr/bin/env bash
# One short run of a fuzz target, as the fuzz build's CTest runs it:
#   run_fuzz.sh TARGET SECONDS WORK-FOLDER [libFuzzer options...] -- [SEED...]
# Each SEED (a folder or a file) is copied into WORK-FOLDER/corpus, where the
# run adds what it finds; an input that fails is left in WORK-FOLDER.
set -euo pipefail
target=$1 seconds=$2 work=$3
shift 3
options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
rm -rf "$work"
mkdir -p "$work/corpus"
for seed in "$@"; do
  if [ -d "$seed" ]; then cp -r "$seed"/. "$work/corpus/"; else cp "$seed" "$work/corpus/"; fi
done
# A fixed seed: the same mutations on every run, so that a failure repeats.
"$target" -seed=1 -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
  -artifact_prefix="$work/" "${options[@]}" "$work/corpus"
