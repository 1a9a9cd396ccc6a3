#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy on every source file of src/ that
# a built build folder compiles (its compile_commands.json; the generated
# headers must exist), several files at once; fails listing the files that
# have findings:
#   tidy.sh BUILD-DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
tidy=${CLANG_TIDY:-clang-tidy}
jobs=${LEXMORA_TIDY_JOBS:-$(nproc)}

files=()
while read -r f; do
  case $f in "$root"/src/*.cpp) files+=("$f") ;; esac
done < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no source file of src/ in $build/compile_commands.json" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export tidy build out
start=$SECONDS
# The largest files first: the path analysis of the biggest ones takes half
# a minute, and one of them started last would leave the other cores idle.
ls -S "${files[@]}" | tr '\n' '\0' | xargs -0 -P "$jobs" -I{} bash -c '
  log=$out/$(printf %s "$1" | tr / _).log
  "$tidy" -p "$build" --quiet "$1" >"$log" 2>&1 || printf "%s\n" "$1" >>"$out/failed"' _ {}

if [ -s "$out/failed" ]; then
  while read -r f; do
    grep -v '^[0-9]* warnings\{0,1\} \(and [0-9]* errors\{0,1\} \)\{0,1\}generated\.$' \
      "$out/$(printf %s "$f" | tr / _).log" || true
  done < <(sort "$out/failed")
  echo "tidy: findings in $(wc -l <"$out/failed") of ${#files[@]} files:" >&2
  sort "$out/failed" | sed "s|^$root/|  |" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files of src/ clean ($((SECONDS - start)) s)"
