#!/usr/bin/env bash
# Checks every C++ file of src, tests, bench and tools against the root
# .clang-format and fails listing the files that differ:
#   check_format.sh            check
#   check_format.sh --report   list the files that differ, but succeed
#   check_format.sh --fix      format them in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-check}
case $mode in check | --report | --fix) ;; *) echo "usage: $0 [--report|--fix]" >&2; exit 2 ;; esac
format=${CLANG_FORMAT:-clang-format}

# The files git knows or would add (not build folders, not node_modules).
list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- src tests bench tools
  else
    find src tests bench tools -path tests/deck/anki_reader/node_modules -prune -o -type f -print
  fi | grep -E '\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$' | sort -u
}
files=()
while read -r f; do
  [ -f "$f" ] && files+=("$f")
done < <(list)

if [ "$mode" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$format" -i --style=file
  exit 0
fi

# --dry-run reports each line that differs as "FILE:LINE:COL: error: ...".
status=0
# One process: parallel ones would interleave their lines.
report=$("$format" --style=file --dry-run --Werror "${files[@]}" 2>&1) || status=$?
differ=$(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ $status -ne 0 ] && [ -z "$differ" ]; then
  printf '%s\n' "$report" >&2
  echo "format: $format failed" >&2
  exit 1
fi
if [ -z "$differ" ]; then
  echo "format: ${#files[@]} files match .clang-format"
  exit 0
fi
echo "format: $(printf '%s\n' "$differ" | wc -l) of ${#files[@]} files differ from .clang-format ($("$format" --version)):" >&2
printf '%s\n' "$differ" | sed 's/^/  /' >&2
echo "format: 'bash scripts/check_format.sh --fix' formats them" >&2
[ "$mode" = --report ]
