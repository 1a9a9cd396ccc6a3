#!/usr/bin/env bash
# Starts the real lexmora window under Xvfb in an empty working directory and
# checks that it is still running after a few seconds and wrote example.log.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

xvfb-run -a -s "-screen 0 1280x800x24" \
  timeout --signal=TERM 6 "$program" >"$work/out.txt" 2>&1
status=$?
cat "$work/out.txt"
if [ "$status" -ne 124 ]; then
  echo "FAIL: lexmora exited early with status $status (expected to be stopped by timeout)"
  exit 1
fi
if [ ! -f "$work/example.log" ]; then
  echo "FAIL: example.log was not created in the working directory"
  exit 1
fi
if grep -q -E 'cannot be loaded|not found|cannot be read' "$work/example.log"; then
  echo "FAIL: start-up could not load a shipped resource:"
  cat "$work/example.log"
  exit 1
fi
echo "lexmora stayed up and wrote example.log"
